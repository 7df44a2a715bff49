/*
 * Turns C++ calls into named backend requests. Most wrappers take their arguments by value and
 * move them into rpc::call with the method name and a list of field specs. Site export, SEO save
 * and group add or update go through rpc::sendWhole instead, which takes a whole map. Apart from
 * gid in the group wrapper, no value is examined here. None of the functions is a coroutine: the
 * brace lists are built in a plain function that hands back the call's task, which avoids the GCC
 * 12 trouble noted in SystemRpc.cpp.
 */
#include "core/SiteRpc.h"

#include "core/Rpc.h"

using rpc::call;

QCoro::Task<Json> rpcWebGroupSearch() { return call("web.group.search", {}, {}); }
QCoro::Task<Json> rpcWebSearch(Json a)
{
    return call("web.search", std::move(a),
                {"page(1)", "limit", "tap()", "ids[]", "status[]", "gid(null)", "host_id(null)", "keywords~",
                 "order_by(null)"});
}
// Uses the same backend method as rpcWebSearch with a shorter list, which names no page, limit or
// order_by.
QCoro::Task<Json> rpcWebSearchByStatus(Json a)
{
    return call("web.search", std::move(a), {"status[]", "gid=null", "host_id=null", "keyword=\"\""});
}
QCoro::Task<Json> rpcWebGet(Json a) { return call("web.get", std::move(a), {"web_id(0)", "host_id(0)", "domain()"}); }
QCoro::Task<Json> rpcWebAdd(Json a)
{
    return call("web.add", std::move(a),
                {"gid", "host_id", "domain", "app_base", "app_pack", "title()", "image()", "a_user()", "a_pwd()",
                 "a_email()", "ssl=false", "ssl_auto"});
}
QCoro::Task<Json> rpcWebEdit(Json a) { return call("web.edit", std::move(a), {"web_id", "title()", "domain()", "gid(0)"}); }
QCoro::Task<Json> rpcWebAdminReset(Json a) { return call("web.admin.reset", std::move(a), {"web_id", "a_user", "a_pwd"}); }
QCoro::Task<Json> rpcWebImport(Json a)
{
    return call("web.import", std::move(a), {"host_id", "bt_sid", "bt_web_name", "path"});
}
QCoro::Task<Json> rpcWebExport(Json& form) { return rpc::sendWhole("web.export", form); }

QCoro::Task<Json> rpcWebTipClear(Json a)
{
    return call("web.tip.clear", std::move(a),
                {"gid", "host_id", "keywords~", "check_all(false)", "check_ids[]", "uncheck_ids[]"});
}
QCoro::Task<Json> rpcWebSslApply(Json a)
{
    return call("web.ssl.apply", std::move(a),
                {"tap", "gid", "host_id", "keywords~", "check_all(false)", "check_ids[]", "uncheck_ids[]", "ssl_auto"});
}
// The column is spelled out here as gid, so value holds a group id; changing another column would
// need another spec.
QCoro::Task<Json> rpcWebUpdate(Json a)
{
    return call("web.update", std::move(a),
                {"tap", "gid", "host_id", "keywords~", "check_all(false)", "check_ids[]", "uncheck_ids[]",
                 "column=\"gid\"", "value"});
}
QCoro::Task<Json> rpcWebDelete(Json a)
{
    return call("web.delete", std::move(a),
                {"tap", "gid", "host_id", "keywords~", "check_all(false)", "check_ids[]", "uncheck_ids[]", "del_web",
                 "del_db"});
}
// Unlike the other bulk lists, this one names no check_all or uncheck_ids, so a caller selects by
// filter or by check_ids.
QCoro::Task<Json> rpcWebTaskStop(Json a)
{
    return call("web.task.stop", std::move(a), {"gid", "host_id", "keywords~", "check_ids[]"});
}
QCoro::Task<Json> rpcWebSslGet(Json a) { return call("web.ssl.get", std::move(a), {"web_id"}); }
QCoro::Task<Json> rpcWebSslClose(Json a) { return call("web.ssl.close", std::move(a), {"web_id"}); }

QCoro::Task<Json> rpcWebGroupAddOrUpdate(Json a)
{
    // The one request whose map does not start with "method": the name comes first.
    Json request = Json{{"name", json::find(a, "name") ? *json::find(a, "name") : Json()}};
    if (json::intOf(a, "gid") < 1)
        return rpc::sendWhole("web.group.add", request);
    // gid was at least 1 above, so it is present and the lookup can be dereferenced. It is passed
    // on as found in the arguments, not as the converted integer.
    return rpc::sendWhole("web.group.update", request, Json{{"gid", *json::find(a, "gid")}});
}
QCoro::Task<Json> rpcWebGroupDelete(Json a) { return call("web.group.delete", std::move(a), {"gid"}); }

QCoro::Task<Json> rpcWebSqlMake(Json a)
{
    return call("web.sql.make", std::move(a),
                {"tap", "script", "gid", "host_id", "keywords~", "check_all(false)", "check_ids[]", "uncheck_ids[]"});
}
QCoro::Task<Json> rpcWebSqlExcelDemo(Json a) { return call("web.sql.excel.demo", std::move(a), {"domain_list[]"}); }
QCoro::Task<Json> rpcWebSqlExcelMake(Json a) { return call("web.sql.excel.make", std::move(a), {"excel_path"}); }
// Same script and selection fields as rpcWebSqlMake, plus all_same; a change to the selection
// belongs in both lists.
QCoro::Task<Json> rpcWebSqlRun(Json a)
{
    return call("web.sql.run", std::move(a),
                {"tap", "script", "gid", "host_id", "keywords~", "check_all(false)", "check_ids[]", "uncheck_ids[]",
                 "all_same(false)"});
}
QCoro::Task<Json> rpcWebTdkMake(Json a)
{
    return call("web.tdk.make", std::move(a),
                {"tap", "gid", "host_id", "keywords~", "check_all(false)", "check_ids[]", "uncheck_ids[]"});
}
QCoro::Task<Json> rpcWebTdkRun(Json a) { return call("web.tdk.run", std::move(a), {"tdk_list[]"}); }

QCoro::Task<Json> rpcSeoSearch() { return call("seo.search", {}, {}); }
QCoro::Task<Json> rpcSeoSave(Json& map, std::int64_t id) { return rpc::sendWhole("seo.save", map, Json{{"id", id}}); }
QCoro::Task<Json> rpcSeoDelete(Json a) { return call("seo.delete", std::move(a), {"id"}); }
QCoro::Task<Json> rpcSeoAccountGet(Json a) { return call("seo.account.get", std::move(a), {"id"}); }
QCoro::Task<Json> rpcSeoLogSearch(Json a) { return call("seo.log.search", std::move(a), {"seo_id", "base", "page"}); }
