/*
 * Maps each AI, translation and upload call to a backend method name and the list of argument keys
 * it takes, then leaves the sending to rpc::call. Marks after a key tell how it travels: {json} as
 * JSON text, @ as a file part. The translation wrapper can answer by itself.
 */
#include "core/AiFileRpc.h"

#include "core/Rpc.h"

using rpc::call;

QCoro::Task<Json> rpcApiAccountSearch(Json a) { return call("api.account.search", std::move(a), {"type()"}); }
QCoro::Task<Json> rpcApiAccountSave(Json a)
{
    return call("api.account.save", std::move(a), {"id(0)", "name", "type", "alias", "sort=null", "api{json}"});
}
QCoro::Task<Json> rpcApiAccountDelete(Json a) { return call("api.account.delete", std::move(a), {"id"}); }
QCoro::Task<Json> rpcAiCheck(Json a) { return call("ai.check", std::move(a), {"prompt"}); }
QCoro::Task<Json> rpcAiTitleMake(Json a) { return call("ai.title.make", std::move(a), {"api_id", "ask[]"}); }
QCoro::Task<Json> rpcAiTrans(Json a)
{
    // Only an empty text has nothing to translate; an absent or null query goes to the backend like any other.
    if (const Json* q = json::find(a, "query"); q && q->is_string() && q->get_ref<const std::string&>().empty())
        return rpc::ready(Json{{"code", 0}, {"res", ""}});
    return call("ai.trans", std::move(a), {"trans_name", "query", "from", "to"});
}
QCoro::Task<Json> rpcAiTransLan(Json a) { return call("ai.trans.lan", std::move(a), {"name", "is_from"}); }
QCoro::Task<Json> rpcLanSearch(Json a)
{
    // This text must match the model picker's placeholder exactly, or the placeholder would be
    // sent as a model name. Only the wrapper's own copy of the arguments is changed.
    if (textOf(a, "g_name") == "请选择GPT模型")
        a["g_name"] = "";
    return call("lan.search", std::move(a), {"g_name"});
}
QCoro::Task<Json> rpcFileUpload(Json a) { return call("file.upload", std::move(a), {"is_cache=true", "file@"}); }
QCoro::Task<Json> rpcFileExcelHead(Json a) { return call("file.excel.head", std::move(a), {"file"}); }
