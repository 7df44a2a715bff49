#pragma once
// Wrappers of the site package, package group, advertisement, AI site build and prompt history methods.
#include "core/Json.h"

#include <qcoro/qcorotask.h>

QCoro::Task<Json> rpcAppBasicSearch();
QCoro::Task<Json> rpcAppAgentSearch(Json args = {}); // page, re_index (sent only when true), cid_list
QCoro::Task<Json> rpcAppAgentCateSearch();
QCoro::Task<Json> rpcAppPackSearch();
QCoro::Task<Json> rpcAppPackAdd(Json args);          // pack_path (local path of a ".zvt.gz" file)
QCoro::Task<Json> rpcAppPackDelete(Json args);       // md5
QCoro::Task<Json> rpcAppPackPathGet(Json args);      // md5, is_basic, is_agent
QCoro::Task<Json> rpcAppGroupSearch();
QCoro::Task<Json> rpcAppGroupGet(Json args);         // id
QCoro::Task<Json> rpcAppGroupSave(Json args);        // name, md5s, id (0: new)
QCoro::Task<Json> rpcAppGroupDelete(Json args);      // id
QCoro::Task<Json> rpcAppGroupPackSearch(Json args);  // g_ids
QCoro::Task<Json> rpcAdSearch();

// args["site"] is the planned site row (gid, host_id, domain and title are taken from it); the others are
// lang, style, color, layout, script, script_link, account_id, rebuild.
QCoro::Task<Json> rpcWebAiBuild(Json args);
QCoro::Task<Json> rpcScriptHistoryAdd(Json args);    // name, script (the settings map, sent as JSON text)
QCoro::Task<Json> rpcScriptHistorySearch(Json args); // name
QCoro::Task<Json> rpcScriptHistoryDelete(Json args); // id
