#pragma once
// Wrappers of the article, category, editor helper, writing task, import/export and publishing methods. The
// article selection is status, check_all, check_ids, uncheck_ids, cate_id, keyword_id, keywords (search text).
#include "core/Json.h"

#include <qcoro/qcorotask.h>
#include <string>

QCoro::Task<Json> rpcArticleSearch(Json args);     // page, limit, keyword_id, cate_id, status, keywords, ids
QCoro::Task<Json> rpcArticleGet(Json args);        // article_id
QCoro::Task<Json> rpcArticleSave(Json article);    // a copy of the article record, "method" added; caller's untouched
QCoro::Task<Json> rpcArticleDelete(Json args);     // selection (always split search text)
QCoro::Task<Json> rpcArticleCateSearch(Json args = {}); // keywords
QCoro::Task<Json> rpcArticleCateSave(Json args);   // id (0: new), name, parent_id
QCoro::Task<Json> rpcArticleCateDelete(Json args); // cate_id
QCoro::Task<Json> rpcArticleCateSet(Json args);    // reset, cate_keys, selection

QCoro::Task<Json> rpcArticleTitleTake(Json args);    // api_id, content
QCoro::Task<Json> rpcArticleDescTake(Json args);     // api_id, content
QCoro::Task<Json> rpcArticleKeywordsTake(Json args); // api_id, content
QCoro::Task<Json> rpcArticleKeywordTake(Json args);  // content
QCoro::Task<Json> rpcArticleWrite(Json args);        // api_id, title, keywords (list), script
QCoro::Task<Json> rpcArticleImgInsert(Json args);    // content, album_ids, keywords (list), every, replace, align
QCoro::Task<Json> rpcArticleCodeInsert(Json args);   // content, gid_list, every, max

QCoro::Task<Json> rpcArticleWriteAdd(Json task);     // a copy of the task map, "method" added
QCoro::Task<Json> rpcArticleTaskAdd(Json args);      // name, arg (map, sent as JSON text), selection
QCoro::Task<Json> rpcArticleTaskSearch();
QCoro::Task<Json> rpcArticleTaskStop(Json args);     // check_all, check_ids, uncheck_ids
QCoro::Task<Json> rpcArticleCodeInsertAll(Json args); // selection, gid_list, every, max

QCoro::Task<Json> rpcArticleExcelDemo();
QCoro::Task<Json> rpcArticleImportExcel(Json args);  // file (backend path from "file.upload"), mark
QCoro::Task<Json> rpcArticleImportTxt(Json args);    // txt_list, cate_keys
// "article.export.txt" or "article.export.excel"; any other file type is refused without a request.
QCoro::Task<Json> rpcArticleExport(const std::string& fileType, Json args); // field, clear_html, prefix, selection

QCoro::Task<Json> rpcArticlePublishAdd(Json args);    // selection, publish (JSON text made by the caller)
QCoro::Task<Json> rpcArticlePublishStart(Json args);  // min_id, max_id, exclude_ids, publish (JSON text)
QCoro::Task<Json> rpcArticlePublishSearch(Json args); // page, gid, status, keywords
QCoro::Task<Json> rpcArticlePublishLog();
QCoro::Task<Json> rpcArticlePublishRetry(Json args);  // publish_id (0: every failed entry)
QCoro::Task<Json> rpcArticlePublishDelete(Json args); // check_all, check_ids, uncheck_ids, gid, keywords, status, draft
