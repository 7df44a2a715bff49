/*
 * Turns each backend method into one typed function that passes a method name, the caller's
 * arguments and a list of field descriptions to rpc::call. The wrappers are plain functions, not
 * coroutines: they move the arguments on and return the task that call() made, so the caller
 * awaits that task directly. A field a caller sets under a name missing from the list has no
 * description here, so a new parameter has to be added to the list as well.
 */
#include "core/PackageRpc.h"

#include "core/Rpc.h"

using rpc::call;

QCoro::Task<Json> rpcAppBasicSearch() { return call("app.basic.search", {}, {}); }
QCoro::Task<Json> rpcAppAgentSearch(Json a)
{
    // The page size is fixed at 50 here, while the page comes from the caller and falls back to 1,
    // which lets the function be called with no arguments.
    return call("app.agent.search", std::move(a), {"page(1)", "page_size=50", "re_index?", "cid_list[]"});
}
QCoro::Task<Json> rpcAppAgentCateSearch() { return call("app.agent.cate.search", {}, {}); }
QCoro::Task<Json> rpcAppPackSearch() { return call("app.pack.search", {}, {}); }
QCoro::Task<Json> rpcAppPackAdd(Json a) { return call("app.pack.add", std::move(a), {"pack_path"}); }
QCoro::Task<Json> rpcAppPackDelete(Json a) { return call("app.pack.delete", std::move(a), {"md5"}); }
QCoro::Task<Json> rpcAppPackPathGet(Json a)
{
    return call("app.pack.path.get", std::move(a), {"md5", "is_basic(false)", "is_agent(false)"});
}
QCoro::Task<Json> rpcAppGroupSearch() { return call("app.group.search", {}, {}); }
QCoro::Task<Json> rpcAppGroupGet(Json a) { return call("app.group.get", std::move(a), {"id"}); }
// Creating and renaming share this method: leaving id out gives 0, a new group.
QCoro::Task<Json> rpcAppGroupSave(Json a) { return call("app.group.save", std::move(a), {"name", "md5s[]", "id(0)"}); }
QCoro::Task<Json> rpcAppGroupDelete(Json a) { return call("app.group.delete", std::move(a), {"id"}); }
QCoro::Task<Json> rpcAppGroupPackSearch(Json a) { return call("app.group.pack.search", std::move(a), {"g_ids[]"}); }
// Takes nothing from the caller; the position is a constant of the request.
QCoro::Task<Json> rpcAdSearch() { return call("ad.search", {}, {"position=\"host_1\""}); }

QCoro::Task<Json> rpcWebAiBuild(Json a)
{
    // The arrow entries lift values out of the nested site row to the top level: a site with gid 7
    // and host_id 3 gives gid 7 and host_id 3 in the request. The row itself is not listed as a
    // field.
    return call("web.ai.build", std::move(a),
                {"gid<-site.gid", "host_id<-site.host_id", "domain<-site.domain", "lang", "title<-site.title",
                 "style(null)", "color(null)", "layout(null)", "script", "script_link()", "account_id",
                 "rebuild(false)"});
}
QCoro::Task<Json> rpcScriptHistoryAdd(Json a) { return call("script.history.add", std::move(a), {"name", "script{json}"}); }
QCoro::Task<Json> rpcScriptHistorySearch(Json a) { return call("script.history.search", std::move(a), {"name"}); }
QCoro::Task<Json> rpcScriptHistoryDelete(Json a) { return call("script.history.delete", std::move(a), {"id"}); }
