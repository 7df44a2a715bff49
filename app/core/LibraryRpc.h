#pragma once
// Wrappers of the content library methods: keyword libraries and keywords, image albums and images, code
// groups and codes, link groups and ad codes. The keyword selection is check_all, check_ids, uncheck_ids, gid,
// keywords (search text, always split).
#include "core/Json.h"

#include <qcoro/qcorotask.h>

QCoro::Task<Json> rpcArticleKeywordGroupSearch();
QCoro::Task<Json> rpcArticleKeywordGroupTask();
QCoro::Task<Json> rpcArticleKeywordGroupSave(Json& record); // the library record, sent whole with "method" added
QCoro::Task<Json> rpcArticleKeywordGroupDelete(Json args);  // id
QCoro::Task<Json> rpcArticleKeywordSearch(Json args);       // gid, page, keywords
QCoro::Task<Json> rpcArticleKeywordAdd(Json args);          // gid, keywords (list, sent in reverse order)
QCoro::Task<Json> rpcArticleKeywordDelete(Json args);       // selection
QCoro::Task<Json> rpcArticleKeywordArticles(Json args);     // selection
QCoro::Task<Json> rpcArticleKeywordWrite(Json args); // check_all, check_ids, uncheck_ids, api_id, script, gid,
                                                     // keywords, cate_keys, publish

QCoro::Task<Json> rpcImageAlbumSearch();
QCoro::Task<Json> rpcImageAlbumSave(Json args);   // name, album_id (0: new)
QCoro::Task<Json> rpcImageAlbumDelete(Json args); // album_id
QCoro::Task<Json> rpcImageSearch(Json args);      // page, album_id (none: all albums), keywords
QCoro::Task<Json> rpcImageUpload(Json args);      // album_id, file: the local path, sent as a file part
QCoro::Task<Json> rpcImageKeywordSet(Json args);  // image_id, keywords (list)
QCoro::Task<Json> rpcImageDelete(Json args);      // image_id
QCoro::Task<Json> rpcImageUrlGet(Json args);      // image_path (local path)
QCoro::Task<Json> rpcImageBase64Get(Json args);   // image_path (local path)

QCoro::Task<Json> rpcCodeGroupSearch();
QCoro::Task<Json> rpcCodeGroupSave(Json args);    // id (0: new), name
QCoro::Task<Json> rpcCodeGroupDelete(Json args);  // id
QCoro::Task<Json> rpcCodeSearch(Json args);       // gid, page, keyword (one field, not split)
QCoro::Task<Json> rpcCodeAdd(Json args);          // gid, content_list
QCoro::Task<Json> rpcCodeUpdate(Json args);       // id, content, sort (9999: insert first)
QCoro::Task<Json> rpcCodeDelete(Json args);       // id
QCoro::Task<Json> rpcCodeLinkSearch(Json args = {}); // gid (0: one entry per link group), keywords
QCoro::Task<Json> rpcCodeLinkSave(Json args);     // id (0: new), gid, txt, href
QCoro::Task<Json> rpcCodeLinkDelete(Json args);   // link_gid, link_ids, web_id
QCoro::Task<Json> rpcCodeLinkRelation(Json args); // link_gid, keywords, page
QCoro::Task<Json> rpcCodeLinkInsert(Json args);   // site selection, link_gid
QCoro::Task<Json> rpcCodeWebSearch(Json args = {}); // keywords
QCoro::Task<Json> rpcCodeWebGet(Json args);       // id
QCoro::Task<Json> rpcCodeWebSave(Json args);      // id, base, setup (map, sent as JSON text), script
QCoro::Task<Json> rpcCodeWebDelete(Json args);    // id
QCoro::Task<Json> rpcCodeWebRelation(Json args);  // code_id, keywords, page
QCoro::Task<Json> rpcCodeWebRemove(Json args);    // code_id, web_id
QCoro::Task<Json> rpcCodeWebInsert(Json args);    // site selection, code_id
