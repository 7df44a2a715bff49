#pragma once
// Wrappers of the site, site group, batch SQL/TDK and SEO push methods. The site selection of the bulk
// methods is tap, gid, host_id, keywords (the list's search text), check_all, check_ids, uncheck_ids.
#include "core/Json.h"

#include <cstdint>
#include <qcoro/qcorotask.h>

QCoro::Task<Json> rpcWebGroupSearch();
QCoro::Task<Json> rpcWebSearch(Json args);         // page, limit, tap, ids, status, gid, host_id, keywords, order_by
QCoro::Task<Json> rpcWebSearchByStatus(Json args); // status (every group and server, no search text)
QCoro::Task<Json> rpcWebGet(Json args);            // web_id, or host_id with one domain
QCoro::Task<Json> rpcWebAdd(Json args);
QCoro::Task<Json> rpcWebEdit(Json args);           // web_id, title, domain (";"-separated), gid
QCoro::Task<Json> rpcWebAdminReset(Json args);     // web_id, a_user, a_pwd
QCoro::Task<Json> rpcWebImport(Json args);         // host_id, bt_sid, bt_web_name, path
QCoro::Task<Json> rpcWebExport(Json& form);        // the export form, sent whole with "method" added

QCoro::Task<Json> rpcWebTipClear(Json args);       // selection without tap
QCoro::Task<Json> rpcWebSslApply(Json args);       // selection, ssl_auto
QCoro::Task<Json> rpcWebUpdate(Json args);         // selection, value (the new group id)
QCoro::Task<Json> rpcWebDelete(Json args);         // selection, del_web, del_db
QCoro::Task<Json> rpcWebTaskStop(Json args);       // gid, host_id, keywords, check_ids (none: the whole filter)
QCoro::Task<Json> rpcWebSslGet(Json args);         // web_id
QCoro::Task<Json> rpcWebSslClose(Json args);       // web_id

// "web.group.add" when gid is below 1 or absent, else "web.group.update"; "name" goes before "method".
QCoro::Task<Json> rpcWebGroupAddOrUpdate(Json args); // name, gid
QCoro::Task<Json> rpcWebGroupDelete(Json args);      // gid

QCoro::Task<Json> rpcWebSqlMake(Json args);        // tap, script, selection
QCoro::Task<Json> rpcWebSqlExcelDemo(Json args);   // domain_list
QCoro::Task<Json> rpcWebSqlExcelMake(Json args);   // excel_path
QCoro::Task<Json> rpcWebSqlRun(Json args);         // tap, script, selection, all_same
QCoro::Task<Json> rpcWebTdkMake(Json args);        // selection
QCoro::Task<Json> rpcWebTdkRun(Json args);         // tdk_list

QCoro::Task<Json> rpcSeoSearch();
// Writes "method" and "id" (the given task id, 0 for a new task) into the caller's map and sends it whole.
QCoro::Task<Json> rpcSeoSave(Json& map, std::int64_t id = 0);
QCoro::Task<Json> rpcSeoDelete(Json args);         // id
QCoro::Task<Json> rpcSeoAccountGet(Json args);     // id (the task's bing_id)
QCoro::Task<Json> rpcSeoLogSearch(Json args);      // seo_id, base, page
