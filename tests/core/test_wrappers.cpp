// The request wrappers on the wire: every wrapper names its method, and each form of the parameter notation
// (plain, constant, default, list, JSON text, search text splitting) reaches the backend as the tables say.
#include "core/AiFileRpc.h"
#include "core/AppGlobals.h"
#include "core/ArticleRpc.h"
#include "core/LibraryRpc.h"
#include "core/PackageRpc.h"
#include "core/ProductRpc.h"
#include "core/ServerRpc.h"
#include "core/SiteRpc.h"
#include "core/SystemRpc.h"
#include "core/Transport.h"
#include "support/TestBackend.h"
#include "support/TestEnv.h"

#include <QtTest>

#include <functional>
#include <map>
#include <set>
#include "support/TestMain.h"

namespace {

using Wrapper = std::function<QCoro::Task<Json>(Json)>;

// One wrapper call and what it must send. The name is the key that ties the tables together:
// leftOut() and the data rows look entries up by the full text, suffix included. A part in
// brackets, as in "rpcHostAddOrUpdate(update)", marks a second form of the same wrapper, and two
// tests act on that bracket, so a plain wrapper name must not contain one.
struct Entry {
    const char* name;
    Wrapper fn;
    // The method this form must send. It also serves as the prefix that the wire checks strip or
    // prepend, so a wrong value here fails in several tests.
    const char* method;
    // Used in full by everyWrapperSendsItsMethodFirst, which also swaps "@temp" for a real path.
    // everyParameterLeftOut passes these args for bracketed variants alone, and checkWire ignores
    // them in favour of the data row's own JSON.
    Json args = Json::object(); // enough to reach the backend; "@temp" stands for a readable local file
    // Differs from "method" where the caller's map goes out ahead of the method, as with {"id":5}
    // giving "id=5&method=host.update", and for the site group save, which sends its name first.
    const char* first = "method"; // the first field sent
};

// Wrappers whose first parameter is not the caller's args map get a small adapter.
template <QCoro::Task<Json> (*F)()> Wrapper none()
{
    // The map is dropped here, so args given in a data row cannot influence such a wrapper. The
    // "publish tasks" row relies on this: it passes type "import" and still expects type=publish.
    return [](Json) { return F(); };
}
// For wrappers that take a non-const reference. Such a reference cannot bind to a temporary, so
// the adapter has to hold the map in a named parameter.
template <QCoro::Task<Json> (*F)(Json&)> Wrapper whole()
{
    // The lambda is not a coroutine itself: its parameter ends with this call, while the returned
    // task may still be running. A wrapper that read the reference after its first suspension
    // would read a dead object.
    return [](Json a) { return F(a); }; // the wrapper copies the map before it first waits
}

// The central list that the tests walk or search. It is built on first use and is const
// afterwards, so references to its entries stay valid for the whole run. A new wrapper needs a row
// here, a row in leftOut() and a higher count in everyWrapperSendsItsMethodFirst.
const std::vector<Entry>& wrappers()
{
    // Trailing members may be left off a row and then take their defaults: no args, and "method"
    // first. Two rows may share a function when its args choose the method, as rpcSshAddOrUpdate
    // sends "ssh.add" for an empty map and "ssh.update" once an id is present.
    static const std::vector<Entry> table = {
        // system, sign-in, users
        {"rpcApiPidGet", none<rpcApiPidGet>(), "api.pid.get"},
        {"rpcApiInit", none<rpcApiInit>(), "api.init"},
        {"rpcApiExit", none<rpcApiExit>(), "api.exit"},
        {"rpcAdminAuth", none<rpcAdminAuth>(), "admin.auth"},
        {"rpcAdminLogin", rpcAdminLogin, "admin.login"},
        {"rpcAdminGet", none<rpcAdminGet>(), "admin.get"},
        {"rpcCaptchaForgetSend", rpcCaptchaForgetSend, "captcha.forget.send"},
        {"rpcAdminForget", rpcAdminForget, "admin.forget"},
        {"rpcAdminSearch", none<rpcAdminSearch>(), "admin.search"},
        {"rpcAdminAdd", rpcAdminAdd, "admin.add"},
        {"rpcAdminUpdate", rpcAdminUpdate, "admin.update"},
        // servers, panels, SSH keys, CDN accounts
        {"rpcHostSearch", rpcHostSearch, "host.search"},
        {"rpcHostGet", rpcHostGet, "host.get"},
        {"rpcHostAddOrUpdate", whole<rpcHostAddOrUpdate>(), "host.add"},
        {"rpcHostAddOrUpdate(update)", whole<rpcHostAddOrUpdate>(), "host.update", Json{{"id", 5}}, "id"},
        {"rpcHostDelete", rpcHostDelete, "host.delete"},
        {"rpcHostConfigSet", rpcHostConfigSet, "host.config.set"},
        {"rpcHostBtDefaultGet", rpcHostBtDefaultGet, "host.bt.default.get"},
        {"rpcHostBtDefaultSet", rpcHostBtDefaultSet, "host.bt.default.set"},
        {"rpcBtAccountSave", rpcBtAccountSave, "bt.account.save"},
        {"rpcBtAccountCheck", rpcBtAccountCheck, "bt.account.check"},
        {"rpcHostBtBind", rpcHostBtBind, "host.bt.bind"},
        {"rpcHostWebSearch", rpcHostWebSearch, "host.web.search"},
        {"rpcHostFileSearch", rpcHostFileSearch, "host.file.search"},
        {"rpcSshSearch", none<rpcSshSearch>(), "ssh.search"},
        {"rpcSshAddOrUpdate", whole<rpcSshAddOrUpdate>(), "ssh.add"},
        {"rpcSshAddOrUpdate(update)", whole<rpcSshAddOrUpdate>(), "ssh.update", Json{{"id", 7}}, "id"},
        {"rpcSshDelete", rpcSshDelete, "ssh.delete"},
        {"rpcRsaMake", none<rpcRsaMake>(), "rsa.make"},
        {"rpcCdnAccountSearch", none<rpcCdnAccountSearch>(), "cdn.account.search"},
        {"rpcCdnAccountGet", rpcCdnAccountGet, "cdn.account.get"},
        {"rpcCdnAccountSave", rpcCdnAccountSave, "cdn.account.save"},
        {"rpcCdnAccountDelete", rpcCdnAccountDelete, "cdn.account.delete"},
        // sites and SEO push
        {"rpcWebGroupSearch", none<rpcWebGroupSearch>(), "web.group.search"},
        {"rpcWebSearch", rpcWebSearch, "web.search"},
        {"rpcWebSearchByStatus", rpcWebSearchByStatus, "web.search"},
        {"rpcWebGet", rpcWebGet, "web.get"},
        {"rpcWebAdd", rpcWebAdd, "web.add"},
        {"rpcWebEdit", rpcWebEdit, "web.edit"},
        {"rpcWebAdminReset", rpcWebAdminReset, "web.admin.reset"},
        {"rpcWebImport", rpcWebImport, "web.import"},
        {"rpcWebExport", whole<rpcWebExport>(), "web.export"},
        {"rpcWebTipClear", rpcWebTipClear, "web.tip.clear"},
        {"rpcWebSslApply", rpcWebSslApply, "web.ssl.apply"},
        {"rpcWebUpdate", rpcWebUpdate, "web.update"},
        {"rpcWebDelete", rpcWebDelete, "web.delete"},
        {"rpcWebTaskStop", rpcWebTaskStop, "web.task.stop"},
        {"rpcWebSslGet", rpcWebSslGet, "web.ssl.get"},
        {"rpcWebSslClose", rpcWebSslClose, "web.ssl.close"},
        {"rpcWebGroupAddOrUpdate", rpcWebGroupAddOrUpdate, "web.group.add", Json::object(), "name"},
        {"rpcWebGroupAddOrUpdate(update)", rpcWebGroupAddOrUpdate, "web.group.update", Json{{"gid", 2}}, "name"},
        {"rpcWebGroupDelete", rpcWebGroupDelete, "web.group.delete"},
        {"rpcWebSqlMake", rpcWebSqlMake, "web.sql.make"},
        {"rpcWebSqlExcelDemo", rpcWebSqlExcelDemo, "web.sql.excel.demo"},
        {"rpcWebSqlExcelMake", rpcWebSqlExcelMake, "web.sql.excel.make"},
        {"rpcWebSqlRun", rpcWebSqlRun, "web.sql.run"},
        {"rpcWebTdkMake", rpcWebTdkMake, "web.tdk.make"},
        {"rpcWebTdkRun", rpcWebTdkRun, "web.tdk.run"},
        {"rpcSeoSearch", none<rpcSeoSearch>(), "seo.search"},
        {"rpcSeoSave", [](Json a) { return rpcSeoSave(a); }, "seo.save"},
        {"rpcSeoDelete", rpcSeoDelete, "seo.delete"},
        {"rpcSeoAccountGet", rpcSeoAccountGet, "seo.account.get"},
        {"rpcSeoLogSearch", rpcSeoLogSearch, "seo.log.search"},
        // site packages and AI site building
        {"rpcAppBasicSearch", none<rpcAppBasicSearch>(), "app.basic.search"},
        {"rpcAppAgentSearch", rpcAppAgentSearch, "app.agent.search"},
        {"rpcAppAgentCateSearch", none<rpcAppAgentCateSearch>(), "app.agent.cate.search"},
        {"rpcAppPackSearch", none<rpcAppPackSearch>(), "app.pack.search"},
        {"rpcAppPackAdd", rpcAppPackAdd, "app.pack.add"},
        {"rpcAppPackDelete", rpcAppPackDelete, "app.pack.delete"},
        {"rpcAppPackPathGet", rpcAppPackPathGet, "app.pack.path.get"},
        {"rpcAppGroupSearch", none<rpcAppGroupSearch>(), "app.group.search"},
        {"rpcAppGroupGet", rpcAppGroupGet, "app.group.get"},
        {"rpcAppGroupSave", rpcAppGroupSave, "app.group.save"},
        {"rpcAppGroupDelete", rpcAppGroupDelete, "app.group.delete"},
        {"rpcAppGroupPackSearch", rpcAppGroupPackSearch, "app.group.pack.search"},
        {"rpcAdSearch", none<rpcAdSearch>(), "ad.search"},
        {"rpcWebAiBuild", rpcWebAiBuild, "web.ai.build"},
        {"rpcScriptHistoryAdd", rpcScriptHistoryAdd, "script.history.add"},
        {"rpcScriptHistorySearch", rpcScriptHistorySearch, "script.history.search"},
        {"rpcScriptHistoryDelete", rpcScriptHistoryDelete, "script.history.delete"},
        // articles
        {"rpcArticleSearch", rpcArticleSearch, "article.search"},
        {"rpcArticleGet", rpcArticleGet, "article.get"},
        {"rpcArticleSave", rpcArticleSave, "article.save"},
        {"rpcArticleDelete", rpcArticleDelete, "article.delete"},
        {"rpcArticleCateSearch", rpcArticleCateSearch, "article.cate.search"},
        {"rpcArticleCateSave", rpcArticleCateSave, "article.cate.save"},
        {"rpcArticleCateDelete", rpcArticleCateDelete, "article.cate.delete"},
        {"rpcArticleCateSet", rpcArticleCateSet, "article.cate.set"},
        {"rpcArticleTitleTake", rpcArticleTitleTake, "article.title.take"},
        {"rpcArticleDescTake", rpcArticleDescTake, "article.desc.take"},
        {"rpcArticleKeywordsTake", rpcArticleKeywordsTake, "article.keywords.take"},
        {"rpcArticleKeywordTake", rpcArticleKeywordTake, "article.keyword.take"},
        {"rpcArticleWrite", rpcArticleWrite, "article.write"},
        {"rpcArticleImgInsert", rpcArticleImgInsert, "article.img.insert"},
        {"rpcArticleCodeInsert", rpcArticleCodeInsert, "article.code.insert"},
        {"rpcArticleWriteAdd", rpcArticleWriteAdd, "article.write.add"},
        {"rpcArticleTaskAdd", rpcArticleTaskAdd, "article.task.add"},
        {"rpcArticleTaskSearch", none<rpcArticleTaskSearch>(), "article.task.search"},
        {"rpcArticleTaskStop", rpcArticleTaskStop, "article.task.stop"},
        {"rpcArticleCodeInsertAll", rpcArticleCodeInsertAll, "article.code.insert.all"},
        {"rpcArticleExcelDemo", none<rpcArticleExcelDemo>(), "article.excel.demo"},
        {"rpcArticleImportExcel", rpcArticleImportExcel, "article.import.excel"},
        {"rpcArticleImportTxt", rpcArticleImportTxt, "article.import.txt"},
        {"rpcArticleExport(txt)", [](Json a) { return rpcArticleExport("txt", std::move(a)); }, "article.export.txt"},
        {"rpcArticleExport(excel)", [](Json a) { return rpcArticleExport("excel", std::move(a)); },
         "article.export.excel"},
        {"rpcArticlePublishAdd", rpcArticlePublishAdd, "article.publish.add"},
        {"rpcArticlePublishStart", rpcArticlePublishStart, "article.publish.start"},
        {"rpcArticlePublishSearch", rpcArticlePublishSearch, "article.publish.search"},
        {"rpcArticlePublishLog", none<rpcArticlePublishLog>(), "article.publish.log"},
        {"rpcArticlePublishRetry", rpcArticlePublishRetry, "article.publish.retry"},
        {"rpcArticlePublishDelete", rpcArticlePublishDelete, "article.publish.delete"},
        // AI service accounts, translation, files
        {"rpcApiAccountSearch", rpcApiAccountSearch, "api.account.search"},
        {"rpcApiAccountSave", rpcApiAccountSave, "api.account.save"},
        {"rpcApiAccountDelete", rpcApiAccountDelete, "api.account.delete"},
        {"rpcAiCheck", rpcAiCheck, "ai.check"},
        {"rpcAiTitleMake", rpcAiTitleMake, "ai.title.make"},
        {"rpcAiTrans", rpcAiTrans, "ai.trans", Json{{"query", "你好"}}},
        {"rpcAiTransLan", rpcAiTransLan, "ai.trans.lan"},
        {"rpcLanSearch", rpcLanSearch, "lan.search"},
        {"rpcFileUpload", rpcFileUpload, "file.upload", Json{{"file", "@temp"}}},
        {"rpcFileExcelHead", rpcFileExcelHead, "file.excel.head"},
        // content libraries
        {"rpcArticleKeywordGroupSearch", none<rpcArticleKeywordGroupSearch>(), "article.keyword.group.search"},
        {"rpcArticleKeywordGroupTask", none<rpcArticleKeywordGroupTask>(), "article.keyword.group.task"},
        {"rpcArticleKeywordGroupSave", whole<rpcArticleKeywordGroupSave>(), "article.keyword.group.save"},
        {"rpcArticleKeywordGroupDelete", rpcArticleKeywordGroupDelete, "article.keyword.group.delete"},
        {"rpcArticleKeywordSearch", rpcArticleKeywordSearch, "article.keyword.search"},
        {"rpcArticleKeywordAdd", rpcArticleKeywordAdd, "article.keyword.add"},
        {"rpcArticleKeywordDelete", rpcArticleKeywordDelete, "article.keyword.delete"},
        {"rpcArticleKeywordArticles", rpcArticleKeywordArticles, "article.keyword.articles"},
        {"rpcArticleKeywordWrite", rpcArticleKeywordWrite, "article.keyword.write"},
        {"rpcImageAlbumSearch", none<rpcImageAlbumSearch>(), "image.album.search"},
        {"rpcImageAlbumSave", rpcImageAlbumSave, "image.album.save"},
        {"rpcImageAlbumDelete", rpcImageAlbumDelete, "image.album.delete"},
        {"rpcImageSearch", rpcImageSearch, "image.search"},
        {"rpcImageUpload", rpcImageUpload, "image.upload", Json{{"file", "@temp"}}},
        {"rpcImageKeywordSet", rpcImageKeywordSet, "image.keyword.set"},
        {"rpcImageDelete", rpcImageDelete, "image.delete"},
        {"rpcImageUrlGet", rpcImageUrlGet, "image.url.get"},
        {"rpcImageBase64Get", rpcImageBase64Get, "image.base64.get"},
        {"rpcCodeGroupSearch", none<rpcCodeGroupSearch>(), "code.group.search"},
        {"rpcCodeGroupSave", rpcCodeGroupSave, "code.group.save"},
        {"rpcCodeGroupDelete", rpcCodeGroupDelete, "code.group.delete"},
        {"rpcCodeSearch", rpcCodeSearch, "code.search"},
        {"rpcCodeAdd", rpcCodeAdd, "code.add"},
        {"rpcCodeUpdate", rpcCodeUpdate, "code.update"},
        {"rpcCodeDelete", rpcCodeDelete, "code.delete"},
        {"rpcCodeLinkSearch", rpcCodeLinkSearch, "code.link.search"},
        {"rpcCodeLinkSave", rpcCodeLinkSave, "code.link.save"},
        {"rpcCodeLinkDelete", rpcCodeLinkDelete, "code.link.delete"},
        {"rpcCodeLinkRelation", rpcCodeLinkRelation, "code.link.relation"},
        {"rpcCodeLinkInsert", rpcCodeLinkInsert, "code.link.insert"},
        {"rpcCodeWebSearch", rpcCodeWebSearch, "code.web.search"},
        {"rpcCodeWebGet", rpcCodeWebGet, "code.web.get"},
        {"rpcCodeWebSave", rpcCodeWebSave, "code.web.save"},
        {"rpcCodeWebDelete", rpcCodeWebDelete, "code.web.delete"},
        {"rpcCodeWebRelation", rpcCodeWebRelation, "code.web.relation"},
        {"rpcCodeWebRemove", rpcCodeWebRemove, "code.web.remove"},
        {"rpcCodeWebInsert", rpcCodeWebInsert, "code.web.insert"},
        // products
        {"rpcProductSearch", rpcProductSearch, "product.search"},
        {"rpcProductCateSearch", rpcProductCateSearch, "product.cate.search"},
        {"rpcProductTagSearch", none<rpcProductTagSearch>(), "product.tag.search"},
        {"rpcProductDelete", rpcProductDelete, "product.delete"},
        {"rpcProductImportCsv", rpcProductImportCsv, "product.import.csv", Json{{"file", "@temp"}}},
        {"rpcProductCronAdd", rpcProductCronAdd, "product.cron.add"},
        {"rpcProductCronSearch", none<rpcProductCronSearch>(), "product.cron.search"},
        {"rpcProductCronLogSearch", none<rpcProductCronLogSearch>(), "product.cron.log.search"},
        {"rpcProductCronClose", rpcProductCronClose, "product.cron.close"},
    };
    return table;
}

// The whole request of each wrapper called with nothing: every parameter of its row goes as an empty field
// except the forms whose rule sends nothing (an empty list, an empty search text, "name?"). A variant keeps
// the one key that picks it. "-": nothing is sent at all.
const std::map<std::string, const char*>& leftOut()
{
    // Values are written in sending order, without the leading method pair. Requests that do not
    // begin with the method keep it in the text, such as "name=&method=web.group.add". Being a
    // map, the table would silently swallow a repeated key; the size comparison with wrappers() is
    // what would bring that to light.
    static const std::map<std::string, const char*> table = {
        {"rpcApiPidGet", ""},
        {"rpcApiInit", "agent_id=1000"},
        {"rpcApiExit", ""},
        {"rpcAdminAuth", "version=26.06.03"},
        {"rpcAdminLogin", "username=&password=&version=26.06.03"},
        {"rpcAdminGet", ""},
        {"rpcCaptchaForgetSend", "username="},
        {"rpcAdminForget", "username=&password=&code="},
        {"rpcAdminSearch", ""},
        {"rpcAdminAdd", "username=&password=&email="},
        {"rpcAdminUpdate", "admin_id=&username=&password=&email="},
        {"rpcHostSearch", "keyword="},
        {"rpcHostGet", "host_id="},
        {"rpcHostAddOrUpdate", "fail2ban_status=false"},
        {"rpcHostAddOrUpdate(update)", "id=5&method=host.update"},
        {"rpcHostDelete", "host_id="},
        {"rpcHostConfigSet", "host_id=&fail2ban="},
        {"rpcHostBtDefaultGet", "host_id=&type="},
        {"rpcHostBtDefaultSet", "host_id=&panel_url=&username=&password="},
        {"rpcBtAccountSave", "username=&password="},
        {"rpcBtAccountCheck", "username=&password="},
        {"rpcHostBtBind", "host_id=&username=&password="},
        {"rpcHostWebSearch", "host_id=&page=&keyword="},
        {"rpcHostFileSearch", "host_id=&path=&refresh="},
        {"rpcSshSearch", ""},
        {"rpcSshAddOrUpdate", ""},
        {"rpcSshAddOrUpdate(update)", "id=7&method=ssh.update&ssh_id=7"},
        {"rpcSshDelete", "ssh_id="},
        {"rpcRsaMake", ""},
        {"rpcCdnAccountSearch", "base="},
        {"rpcCdnAccountGet", "id="},
        {"rpcCdnAccountSave", "id=0&base=&name=&api="},
        {"rpcCdnAccountDelete", "id="},
        {"rpcWebGroupSearch", ""},
        {"rpcWebSearch", "page=1&limit=&tap=&gid=&host_id=&order_by="},
        {"rpcWebSearchByStatus", "gid=&host_id=&keyword="},
        {"rpcWebGet", "web_id=0&host_id=0&domain="},
        {"rpcWebAdd",
         "gid=&host_id=&domain=&app_base=&app_pack=&title=&image=&a_user=&a_pwd=&a_email=&ssl=false"
         "&ssl_auto="},
        {"rpcWebEdit", "web_id=&title=&domain=&gid=0"},
        {"rpcWebAdminReset", "web_id=&a_user=&a_pwd="},
        {"rpcWebImport", "host_id=&bt_sid=&bt_web_name=&path="},
        {"rpcWebExport", ""},
        {"rpcWebTipClear", "gid=&host_id=&check_all=false"},
        {"rpcWebSslApply", "tap=&gid=&host_id=&check_all=false&ssl_auto="},
        {"rpcWebUpdate", "tap=&gid=&host_id=&check_all=false&column=gid&value="},
        {"rpcWebDelete", "tap=&gid=&host_id=&check_all=false&del_web=&del_db="},
        {"rpcWebTaskStop", "gid=&host_id="},
        {"rpcWebSslGet", "web_id="},
        {"rpcWebSslClose", "web_id="},
        {"rpcWebGroupAddOrUpdate", "name=&method=web.group.add"},
        {"rpcWebGroupAddOrUpdate(update)", "name=&method=web.group.update&gid=2"},
        {"rpcWebGroupDelete", "gid="},
        {"rpcWebSqlMake", "tap=&script=&gid=&host_id=&check_all=false"},
        {"rpcWebSqlExcelDemo", ""},
        {"rpcWebSqlExcelMake", "excel_path="},
        {"rpcWebSqlRun", "tap=&script=&gid=&host_id=&check_all=false&all_same=false"},
        {"rpcWebTdkMake", "tap=&gid=&host_id=&check_all=false"},
        {"rpcWebTdkRun", ""},
        {"rpcSeoSearch", ""},
        {"rpcSeoSave", "id=0"},
        {"rpcSeoDelete", "id="},
        {"rpcSeoAccountGet", "id="},
        {"rpcSeoLogSearch", "seo_id=&base=&page="},
        {"rpcAppBasicSearch", ""},
        {"rpcAppAgentSearch", "page=1&page_size=50"},
        {"rpcAppAgentCateSearch", ""},
        {"rpcAppPackSearch", ""},
        {"rpcAppPackAdd", "pack_path="},
        {"rpcAppPackDelete", "md5="},
        {"rpcAppPackPathGet", "md5=&is_basic=false&is_agent=false"},
        {"rpcAppGroupSearch", ""},
        {"rpcAppGroupGet", "id="},
        {"rpcAppGroupSave", "name=&id=0"},
        {"rpcAppGroupDelete", "id="},
        {"rpcAppGroupPackSearch", ""},
        {"rpcAdSearch", "position=host_1"},
        {"rpcWebAiBuild",
         "gid=&host_id=&domain=&lang=&title=&style=&color=&layout=&script=&script_link=&account_id="
         "&rebuild=false"},
        {"rpcScriptHistoryAdd", "name=&script="},
        {"rpcScriptHistorySearch", "name="},
        {"rpcScriptHistoryDelete", "id="},
        {"rpcArticleSearch", "page=1&limit=&keyword_id=0&cate_id=0&status=0&status=1&status=2"},
        {"rpcArticleGet", "article_id="},
        {"rpcArticleSave", ""},
        {"rpcArticleDelete", "status=0&check_all=false&cate_id=0&keyword_id=0&keywords="},
        {"rpcArticleCateSearch", ""},
        {"rpcArticleCateSave", "id=0&name=&parent_id="},
        {"rpcArticleCateDelete", "cate_id="},
        {"rpcArticleCateSet", "reset=&status=&check_all=false&cate_id=&keyword_id=&keywords="},
        {"rpcArticleTitleTake", "api_id=&content="},
        {"rpcArticleDescTake", "api_id=&content="},
        {"rpcArticleKeywordsTake", "api_id=&content="},
        {"rpcArticleKeywordTake", "content="},
        {"rpcArticleWrite", "api_id=&title=&script="},
        {"rpcArticleImgInsert", "content=&every=0&replace=false&align="},
        {"rpcArticleCodeInsert", "content=&every=100&max=1"},
        {"rpcArticleWriteAdd", ""},
        {"rpcArticleTaskAdd", "name=&arg=&status=&check_all=false&cate_id=&keyword_id=&keywords="},
        {"rpcArticleTaskSearch", ""},
        {"rpcArticleTaskStop", "check_all=false"},
        {"rpcArticleCodeInsertAll", "status=&check_all=false&keyword_id=&cate_id=&every=100&max=1"},
        {"rpcArticleExcelDemo", ""},
        {"rpcArticleImportExcel", "file="},
        {"rpcArticleImportTxt", ""},
        {"rpcArticleExport(txt)",
         "field=title&field=keywords&field=description&field=content&clear_html=false"
         "&prefix=true&status=&check_all=false&cate_id=&keyword_id=&keywords="},
        {"rpcArticleExport(excel)",
         "field=title&field=keywords&field=description&field=content&clear_html=false"
         "&prefix=true&status=&check_all=false&cate_id=&keyword_id=&keywords="},
        {"rpcArticlePublishAdd", "check_all=false&status=&cate_id=&keyword_id=0&keywords=&publish="},
        {"rpcArticlePublishStart", "min_id=&max_id=&publish="},
        {"rpcArticlePublishSearch", "limit=20&page=&gid=&keywords="},
        {"rpcArticlePublishLog", ""},
        {"rpcArticlePublishRetry", "publish_id="},
        {"rpcArticlePublishDelete", "check_all=false&gid=0&keywords=&status=&draft=false"},
        {"rpcApiAccountSearch", "type="},
        {"rpcApiAccountSave", "id=0&name=&type=&alias=&sort=&api="},
        {"rpcApiAccountDelete", "id="},
        {"rpcAiCheck", "prompt="},
        {"rpcAiTitleMake", "api_id="},
        {"rpcAiTrans", "trans_name=&query=&from=&to="},
        {"rpcAiTransLan", "name=&is_from="},
        {"rpcLanSearch", "g_name="},
        {"rpcFileUpload", "-"},
        {"rpcFileExcelHead", "file="},
        {"rpcArticleKeywordGroupSearch", ""},
        {"rpcArticleKeywordGroupTask", ""},
        {"rpcArticleKeywordGroupSave", ""},
        {"rpcArticleKeywordGroupDelete", "id="},
        {"rpcArticleKeywordSearch", "gid=&page=&limit=100&keywords="},
        {"rpcArticleKeywordAdd", "gid=0"},
        {"rpcArticleKeywordDelete", "check_all=false&gid=0&keywords="},
        {"rpcArticleKeywordArticles", "check_all=false&gid=0&keywords="},
        {"rpcArticleKeywordWrite", "check_all=false&api_id=&script=&gid=0&keywords=&publish="},
        {"rpcImageAlbumSearch", ""},
        {"rpcImageAlbumSave", "name=&album_id=0"},
        {"rpcImageAlbumDelete", "album_id="},
        {"rpcImageSearch", "page="},
        {"rpcImageUpload", "-"},
        {"rpcImageKeywordSet", "image_id="},
        {"rpcImageDelete", "image_id="},
        {"rpcImageUrlGet", "image_path="},
        {"rpcImageBase64Get", "image_path="},
        {"rpcCodeGroupSearch", ""},
        {"rpcCodeGroupSave", "id=0&name="},
        {"rpcCodeGroupDelete", "id="},
        {"rpcCodeSearch", "gid=&page=&keyword="},
        {"rpcCodeAdd", "gid="},
        {"rpcCodeUpdate", "id=&content=&sort=0"},
        {"rpcCodeDelete", "id="},
        {"rpcCodeLinkSearch", "gid=0"},
        {"rpcCodeLinkSave", "id=0&gid=&txt=&href="},
        {"rpcCodeLinkDelete", "link_gid=&web_id=0"},
        {"rpcCodeLinkRelation", "link_gid=&page="},
        {"rpcCodeLinkInsert", "tap=&gid=&host_id=&check_all=false&link_gid="},
        {"rpcCodeWebSearch", ""},
        {"rpcCodeWebGet", "id="},
        {"rpcCodeWebSave", "id=&base=&setup=&script="},
        {"rpcCodeWebDelete", "id="},
        {"rpcCodeWebRelation", "code_id=&page="},
        {"rpcCodeWebRemove", "code_id=&web_id="},
        {"rpcCodeWebInsert", "tap=&gid=&host_id=&check_all=false&code_id="},
        {"rpcProductSearch", "page=&limit=10&cate_id=&tag_id="},
        {"rpcProductCateSearch", "parent_key="},
        {"rpcProductTagSearch", ""},
        {"rpcProductDelete", "product_cate=&product_tag="},
        {"rpcProductImportCsv", "-"},
        {"rpcProductCronAdd", "type=&product_cate=0&product_tag=0"},
        {"rpcProductCronSearch", "type=publish"},
        {"rpcProductCronLogSearch", "type=import"},
        {"rpcProductCronClose", "cron_id="},
    };
    return table;
}

// Finds a row by its exact name, bracket suffix included, and returns a reference into the static
// table, which callers may keep without copying.
const Entry& wrapper(const QString& name)
{
    // A linear scan returning the first match, so a repeated name would hide the later entry from
    // the data-driven tests.
    for (const auto& e : wrappers())
        if (name == QLatin1String(e.name))
            return e;
    // qFatal ends the process, which is why no return follows. A misspelt wrapper name in a data
    // row therefore stops the run at once instead of failing as a single row.
    qFatal("no wrapper %s in the table", qPrintable(name));
}

// name=value pairs joined by "&" in the order received; file parts as name=<file:filename>.
QByteArray wrappersWire(const TestBackend::Request& r)
{
    // One pair is written for each received part, so a list shows as repeated names: ids [1,2]
    // becomes "ids=1&ids=2". An empty field leaves "name=" while an unsent one leaves no trace,
    // and many expected texts hinge on that difference. Values are not escaped, which is why
    // expected texts hold plain spaces, slashes and JSON.
    QByteArrayList pairs;
    for (const auto& p : r.parts)
        pairs << p.name + "=" + (p.isFile ? "<file:" + p.filename + ">" : p.value);
    // A request without parts gives an empty text, since join adds separators between pairs and
    // nowhere else.
    return pairs.join('&');
}

} // namespace

// Apart from the first test, which loops over the table itself, the tests are data-driven: QtTest
// calls the slot ending in _data once, then runs init, the matching test slot and cleanup for each
// row it added. Each row thus gets its own backend and session, and no request recorded for one
// row is visible to the next.
class WrappersTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestBackend> backend;
    // Declared after the backend so that implicit destruction, which runs in reverse order, also
    // ends the session first, just as cleanup() does.
    std::unique_ptr<testenv::Session> session;

    // Defines the table layout shared by the six wire groups. It has to run before any row is
    // added, and the names must match the QFETCH names in checkWire().
    void addColumns()
    {
        // The column types matter as well as the names: QtTest checks the type of each value
        // streamed into a row and of each fetch against the declaration.
        QTest::addColumn<QString>("wrapper");
        QTest::addColumn<QByteArray>("args");     // JSON
        QTest::addColumn<QByteArray>("expected"); // the whole request after "method", as name=value&...
    }
    // Adds one wire case. The tag appears in the test output, the wrapper is a name from
    // wrappers(), and args must be a complete JSON text.
    static void row(const char* tag, const char* wrapper, const char* args, const char* expected)
    {
        // The stream order has to follow addColumns(). The explicit QString and QByteArray
        // conversions give the declared column types, which bare character pointers would not.
        QTest::newRow(tag) << QString(wrapper) << QByteArray(args) << QByteArray(expected);
    }
    // The common body of the six wire tests. A failed check inside returns from this helper alone,
    // so each slot calls it as its last and sole statement.
    void checkWire();

private slots:
    // QtTest runs this once, ahead of the first init(), so the isolation is in place before a
    // backend or session exists.
    void initTestCase() { testenv::isolate(); }
    // Runs before each data row, and once for the test that has no data slot.
    void init();
    // QtTest calls this after a failed row too, so the objects of a failing case do not leak into
    // the next one.
    void cleanup();

    // Has no data slot: one run covers the whole table, because the count of distinct names has to
    // be taken across all entries.
    void everyWrapperSendsItsMethodFirst();
    // The _data suffix is how QtTest pairs this with the test slot of the same name; renaming one
    // without the other would leave the test without rows.
    void everyParameterLeftOut_data();
    void everyParameterLeftOut();
    // Columns first, then rows: QtTest needs the layout before it accepts a row. The five pairs
    // below follow the same pattern.
    void plainFields_data() { addColumns(); addPlainRows(); }
    void plainFields() { checkWire(); }
    // These cases hand in values that the wrapper must override with its own fixed ones.
    void constants_data() { addColumns(); addConstantRows(); }
    void constants() { checkWire(); }
    // These cases leave values out or pass null, to show which parameters have a fallback other
    // than an empty field.
    void defaults_data() { addColumns(); addDefaultRows(); }
    void defaults() { checkWire(); }
    // These cases cover repeated fields, their order, and empty lists that leave no field behind.
    void lists_data() { addColumns(); addListRows(); }
    void lists() { checkWire(); }
    // These cases cover parameters whose object or array value travels as one field of JSON text.
    void jsonText_data() { addColumns(); addJsonRows(); }
    void jsonText() { checkWire(); }
    // These cases separate the two splitting rules: one drops the field for empty text, the other
    // still sends a single empty field.
    void searchText_data() { addColumns(); addSearchTextRows(); }
    void searchText() { checkWire(); }

private:
    // The row builders stand outside the slots section on purpose. QtTest runs private slots as
    // tests, and these must be called from a data slot while its table is being built.
    void addPlainRows();
    void addConstantRows();
    void addDefaultRows();
    void addListRows();
    void addJsonRows();
    void addSearchTextRows();
};

// Builds a fresh world for each row. The order is fixed: the session takes its address from the
// backend, so the backend has to exist first.
void WrappersTest::init()
{
    // A new instance starts with no recorded requests and without the custom handler that
    // everyWrapperSendsItsMethodFirst installs.
    backend = std::make_unique<TestBackend>();
    session = std::make_unique<testenv::Session>(backend->baseUrl());
    // The tests demand exactly one recorded request, so an extra one sent ahead of the call would
    // break the count and put the wrong request at index 0. The whole config is replaced, so keys
    // changed by an earlier row do not survive.
    AppGlobals::appConfig = Json{{"site_url", "x"}}; // no "api.init" before the call under test
}

// Takes things down in the reverse order of init(), so the session never outlives the backend it
// was pointed at.
void WrappersTest::cleanup()
{
    session.reset();
    backend.reset();
}

// Sends every table entry once through one backend and checks both directions: the request carries
// the right method in the right position, and the reply comes back to the caller unchanged. Then
// the table itself is checked for completeness.
void WrappersTest::everyWrapperSendsItsMethodFirst()
{
    // Each reply names its method, so a wrapper that handed back another reply would show.
    backend->handler = [](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
        // The text is made from the method the backend actually received. For host.get the caller
        // must see "reply of host.get" with code 3, so a wrapper that replaced the reply with one
        // of its own would fail on the text or the code.
        return TestBackend::json(Json{{"code", 3}, {"msg", "reply of " + r.method().toStdString()}});
    };
    // The object has to outlive the loop, because QTemporaryFile deletes its file on destruction.
    QTemporaryFile file; // for the three file part wrappers
    // Opening is what creates the file and fixes its name; before that, fileName() gives no usable
    // path for the uploads.
    QVERIFY(file.open());
    std::set<std::string> names;
    for (const auto& e : wrappers()) {
        const std::string name = e.name;
        // Cuts the variant suffix, so "rpcHostAddOrUpdate(update)" and "rpcHostAddOrUpdate" fall
        // together in the set. Without a bracket, find returns npos and substr keeps the whole
        // name.
        names.insert(name.substr(0, name.find('(')));
        // A copy, because the table is const and shared with the other tests, which rely on the
        // "@temp" marker staying in place.
        Json args = e.args;
        if (textOf(args, "file") == "@temp")
            args["file"] = file.fileName().toStdString();
        // The backend lives through the whole loop, so earlier requests must go before the call;
        // otherwise the size check fails from the second entry on.
        backend->requests.clear();
        // Runs the wrapper's task to its reply before going on, so the request is already recorded
        // when the checks below read it.
        Json reply = testenv::run(e.fn(args));
        // The loop has no data tag to say which wrapper failed, so the name is passed as the
        // failure message. This check also guards the index access that follows.
        QVERIFY2(backend->requests.size() == 1, e.name);
        // Refers into the recorded list, so it must not be used past the clear() of the next
        // round.
        const auto& r = backend->requests[0];
        QVERIFY2(r.formOk, e.name);
        // The maps sent whole carry the caller's keys first, and the group save starts with its name.
        QVERIFY2(r.names().value(0) == e.first, e.name);
        // The message shows the method that was really sent, which points straight at a mixed-up
        // table row or wrapper.
        QVERIFY2(r.method() == e.method, qPrintable(QString("%1 sent %2").arg(e.name, QString(r.method()))));
        QVERIFY2(textOf(reply, "msg") == "reply of " + std::string(e.method), e.name);
        QCOMPARE(json::codeOf(reply), 3);
    }
    // 163 wrappers, "rpcApiInit" among them; the add-or-update and export variants count once.
    QCOMPARE(names.size(), size_t(163));
    // Equal sizes alone do not prove that the names agree. A key that matches no wrapper shows up
    // in everyParameterLeftOut, where the wrapper it should have served finds no entry.
    QCOMPARE(leftOut().size(), wrappers().size()); // no stale rows in the left-out table
}

// Turns each table entry into a row tagged with the wrapper's name, so a new entry in wrappers()
// is tested without further work here.
void WrappersTest::everyParameterLeftOut_data()
{
    QTest::addColumn<QString>("wrapper");
    QTest::addColumn<QByteArray>("expected");
    for (const auto& e : wrappers()) {
        auto it = leftOut().find(e.name);
        // The placeholder is neither "-" nor a text that a request would produce, so a wrapper
        // without a left-out entry fails its comparison with a readable message instead of being
        // skipped.
        QTest::newRow(e.name) << QString(e.name) << QByteArray(it == leftOut().end() ? "(not in the table)" : it->second);
    }
}

// Calls each wrapper with an empty map and compares the entire request, so an added, dropped or
// reordered field is noticed, as well as a wrong default.
void WrappersTest::everyParameterLeftOut()
{
    QFETCH(QString, wrapper);
    QFETCH(QByteArray, expected);
    // The leading :: is required: QFETCH has just declared a local variable called wrapper, which
    // hides the lookup function.
    const auto& e = ::wrapper(wrapper);
    // Variants need their args because a key in them may choose the method: {"gid":2} turns
    // web.group.add into web.group.update. Other entries lose theirs, so rpcAiTrans is called here
    // without its query and must send "query=".
    const bool variant = wrapper.contains('(');
    Json reply = testenv::run(e.fn(variant ? e.args : Json::object()));
    // Applies to the three file part wrappers, which get no "file" key here. Without a file they
    // must give up before contacting the backend.
    if (expected == "-") {
        // Read as text, so this holds the reply to the code -1 that the caller sees when nothing
        // was sent.
        QCOMPARE(textOf(reply, "code"), std::string("-1"));
        QCOMPARE(backend->requests.size(), 0);
        // Needed because the list of requests is empty here, and the code below reads its first
        // element.
        return;
    }
    QCOMPARE(backend->requests.size(), 1);
    const QByteArray all = wrappersWire(backend->requests[0]);
    // Traced on two cases: "method=host.get&host_id=" loses the head and then the "&", leaving
    // "host_id="; "method=api.pid.get" leaves an empty text, and mid(1) of an empty array is still
    // empty. A request such as "id=5&method=host.update" does not start with the head and is
    // compared in full.
    const QByteArray head = "method=" + QByteArray(e.method);
    // The maps sent whole and the group save do not start with "method".
    QCOMPARE(all.startsWith(head) ? all.mid(head.size()).mid(1) : all, expected);
}

// Runs one data row: parse the args, call the wrapper, then compare the one recorded request as
// text. Order, repetition and emptiness of fields are therefore all part of the comparison.
void WrappersTest::checkWire()
{
    QFETCH(QString, wrapper);
    QFETCH(QByteArray, args);
    QFETCH(QByteArray, expected);
    // Qualified because the fetched column of the same name hides the function.
    const auto& e = ::wrapper(wrapper);
    // The args are parsed rather than built in C++, so a row can state null, an empty list and a
    // missing key as three distinct inputs.
    auto parsed = json::parse(args.toStdString());
    // Checked before the dereference below, so a typing error in a row's JSON is reported as such
    // and not taken for a wrapper failure.
    QVERIFY2(parsed, "args are not JSON");
    Json reply = testenv::run(e.fn(*parsed));
    // No handler is installed in these tests, so this relies on the backend's own default answer
    // counting as a success.
    QVERIFY(isOk(reply));
    QCOMPARE(backend->requests.size(), 1);
    // Unlike in everyParameterLeftOut, the method is always expected in front here, so a wrapper
    // that sends other keys first cannot be described by these rows.
    const QByteArray head = "method=" + QByteArray(e.method);
    // With nothing expected the "&" must go as well: an empty g_ids list has to give exactly
    // "method=app.group.pack.search".
    QCOMPARE(wrappersWire(backend->requests[0]), expected.isEmpty() ? head : head + "&" + expected);
}

// Rows for values that pass through without a default or conversion of their own. The request
// follows the wrapper's parameter order and is limited to the parameters it knows.
void WrappersTest::addPlainRows()
{
    row("caller's value", "rpcHostGet", R"({"host_id":7})", "host_id=7");
    // The caller names host_id last and it still goes first, so callers need not care about the
    // order of keys in their map.
    row("row order, not the caller's", "rpcHostBtDefaultSet",
        R"({"password":"p","username":"u","panel_url":"http://1.2.3.4:8888/x","host_id":1})",
        "host_id=1&panel_url=http://1.2.3.4:8888/x&username=u&password=p");
    // A JSON boolean travels as the word "true" or "false", not as 1 or 0.
    row("boolean", "rpcHostFileSearch", R"({"host_id":1,"path":"/www","refresh":true})",
        "host_id=1&path=/www&refresh=true");
    // A null is not sent as the word "null": bt_sid appears with nothing after the equals sign,
    // the same as if it had been missing.
    row("null sends an empty field", "rpcWebImport", R"({"host_id":2,"bt_sid":null,"bt_web_name":"a","path":"/p"})",
        "host_id=2&bt_sid=&bt_web_name=a&path=/p");
    // Changed on purpose: a parameter of the row that the caller leaves out goes as an empty field.
    row("absent sends an empty field", "rpcCodeWebRemove", R"({"code_id":3})", "code_id=3&web_id=");
    // The cookies key is given but must not reach the backend, which shows that the map is
    // filtered rather than forwarded whole.
    row("keys the row does not name stay home", "rpcSeoDelete", R"({"id":4,"cookies":"c"})", "id=4");
    // The publish value is already a string, so it is not encoded again: no outer quotes or
    // backslashes appear. The one-element list beside it gives a single plain field.
    row("JSON text made by the caller goes as is", "rpcArticlePublishStart",
        R"({"min_id":1,"max_id":9,"exclude_ids":[3],"publish":"{\"gid\":1}"})",
        R"(min_id=1&max_id=9&exclude_ids=3&publish={"gid":1})");
    // Both spaces survive in one field. The same text under the splitting rule would become three
    // fields, as the rpcWebDelete row among the search text cases shows.
    row("whole keyword: host sites", "rpcHostWebSearch", R"({"host_id":1,"page":2,"keyword":"a  b"})",
        "host_id=1&page=2&keyword=a  b");
    // The leading space has to survive too, so the text is neither trimmed nor split.
    row("whole keyword: codes", "rpcCodeSearch", R"({"gid":1,"page":1,"keyword":" x y"})", "gid=1&page=1&keyword= x y");
    row("site admin reset", "rpcWebAdminReset", R"({"web_id":3,"a_user":"admin","a_pwd":"pw"})",
        "web_id=3&a_user=admin&a_pwd=pw");
    // The Chinese name must come back as the same bytes, since the comparison works on the raw
    // UTF-8 text.
    row("translation languages", "rpcAiTransLan", R"({"name":"百度翻译","is_from":false})", "name=百度翻译&is_from=false");
    row("backend path of an upload", "rpcFileExcelHead", R"({"file":"/data/up/x.xlsx"})", "file=/data/up/x.xlsx");
    // The empty keywords text leaves no field at all, in contrast to the row below, where an empty
    // parent_key is still sent.
    row("ad code relation", "rpcCodeWebRelation", R"({"code_id":2,"keywords":"","page":3})", "code_id=2&page=3");
    row("product category", "rpcProductCateSearch", R"({"parent_key":""})", "parent_key=");
}

// Rows where the wrapper fixes a value itself. Where the caller supplies a conflicting value, the
// expected text shows it being replaced.
void WrappersTest::addConstantRows()
{
    row("cdn accounts of every provider", "rpcCdnAccountSearch", "{}", "base=");
    // The caller's ssl true must come out as false, while the separate ssl_auto keeps its own
    // value, minus sign included. The site fields not given here still go as empty ones.
    row("web.add: ssl always false", "rpcWebAdd",
        R"({"ssl":true,"gid":1,"host_id":2,"domain":"a.com","app_base":"AiBuild","app_pack":"12","ssl_auto":-1})",
        "gid=1&host_id=2&domain=a.com&app_base=AiBuild&app_pack=12&title=&image=&a_user=&a_pwd=&a_email=&ssl=false"
        "&ssl_auto=-1");
    // The caller asks for column "title", but the request must say gid, so the value 3 is always
    // applied to the group.
    row("web.update: column gid", "rpcWebUpdate", R"({"column":"title","tap":"installed","check_ids":[4],"value":3})",
        "tap=installed&gid=&host_id=&check_all=false&check_ids=4&column=gid&value=3");
    // The caller's 10 is ignored and 50 goes out. The page is a default instead, so it is 1 here
    // because it was left out.
    row("page_size 50", "rpcAppAgentSearch", R"({"page_size":10})", "page=1&page_size=50");
    row("ad position", "rpcAdSearch", "{}", "position=host_1");
    // The limit of 50 is overridden, but page, gid and the status list still come from the caller.
    row("publish entries 20 per page", "rpcArticlePublishSearch", R"({"limit":50,"page":2,"gid":1,"status":[1]})",
        "limit=20&page=2&gid=1&status=1&keywords=");
    // The limit is placed between page and keywords although the caller never mentions it.
    row("keywords 100 per page", "rpcArticleKeywordSearch", R"({"gid":3,"page":1,"keywords":"x"})",
        "gid=3&page=1&limit=100&keywords=x");
    // The caller's 99 gives way to 10. The cate_id of 0 is a real value and must go as "0", not as
    // an empty field.
    row("products 10 per page", "rpcProductSearch", R"({"page":1,"limit":99,"cate_id":0,"tag_id":2})",
        "page=1&limit=10&cate_id=0&tag_id=2");
    row("publish tasks", "rpcProductCronSearch", R"({"type":"import"})", "type=publish");
    row("running imports", "rpcProductCronLogSearch", "{}", "type=import");
    // The caller's sort of 5 is dropped and an empty field is sent in its place. A missing id
    // becomes 0, and the api object becomes one field of JSON text.
    row("api account: sort always empty", "rpcApiAccountSave",
        R"({"name":"OpenApi","type":"text","alias":"","sort":5,"api":{"key":"k"}})",
        R"(id=0&name=OpenApi&type=text&alias=&sort=&api={"key":"k"})");
    // The caller's group, server and search texts must not narrow the result: gid, host_id and
    // keyword go empty whatever was passed, and keywords is not sent. The statuses alone come
    // through.
    row("sites by status: no filter, one empty keyword", "rpcWebSearchByStatus",
        R"({"status":[1,2],"gid":3,"host_id":4,"keyword":"x","keywords":"y"})",
        "status=1&status=2&gid=&host_id=&keyword=");
}

// Rows for parameters that fall back to a set value. Null and a missing key both lead to the
// fallback, while a value the caller gives, 0 and false included, replaces it.
void WrappersTest::addDefaultRows()
{
    row("host search without text", "rpcHostSearch", "{}", "keyword=");
    // The text stays in one field despite the space, so this search does not follow the splitting
    // rule.
    row("host search text is one field", "rpcHostSearch", R"({"keyword":"a b"})", "keyword=a b");
    // The two ways to find a site fill each other's gaps: looking up by id sends server 0 and an
    // empty domain, and the next row sends web_id 0 instead.
    row("web.get by id", "rpcWebGet", R"({"web_id":5})", "web_id=5&host_id=0&domain=");
    row("web.get by server and domain", "rpcWebGet", R"({"host_id":3,"domain":"a.com"})",
        "web_id=0&host_id=3&domain=a.com");
    // Null has two outcomes in one request: title and domain have no fallback and go empty,
    // whereas gid falls back to 0.
    row("web.edit nulls", "rpcWebEdit", R"({"web_id":4,"title":null,"domain":null,"gid":null})",
        "web_id=4&title=&domain=&gid=0");
    // The lists and keywords of this wrapper are left out entirely, while its plain parameters
    // such as tap and order_by still go as empty fields.
    row("web.search defaults", "rpcWebSearch", R"({"limit":20})", "page=1&limit=20&tap=&gid=&host_id=&order_by=");
    row("new cdn account", "rpcCdnAccountSave", R"({"base":"Cloudflare","name":"n","api":{"token":"t"}})",
        R"(id=0&base=Cloudflare&name=n&api={"token":"t"})");
    row("package path from md5 alone", "rpcAppPackPathGet", R"({"md5":"m"})", "md5=m&is_basic=false&is_agent=false");
    // The id comes after the repeated md5s, and a group without an id is sent with 0.
    row("new package group", "rpcAppGroupSave", R"({"name":"g","md5s":["a","b"]})", "name=g&md5s=a&md5s=b&id=0");
    // Explicit nulls must act like missing keys: every becomes 0 and replace becomes false, but
    // align has no fallback and goes empty. The negative album id is passed on untouched.
    row("image insertion nulls", "rpcArticleImgInsert",
        R"({"content":"c","album_ids":[-2,5],"keywords":["k"],"every":null,"replace":null,"align":null})",
        "content=c&album_ids=-2&album_ids=5&keywords=k&every=0&replace=false&align=");
    // The same parameter name has another fallback here: every is 100 for code insertion and 0 for
    // image insertion, so the two must not be merged.
    row("code insertion nulls", "rpcArticleCodeInsert", R"({"content":"c","gid_list":[1],"every":null,"max":null})",
        "content=c&gid_list=1&every=100&max=1");
    row("code sort", "rpcCodeUpdate", R"({"id":1,"content":"x"})", "id=1&content=x&sort=0");
    row("code inserted first", "rpcCodeUpdate", R"({"id":1,"content":"x","sort":9999})", "id=1&content=x&sort=9999");
    // Without link_ids no such field is sent, and web_id falls back to 0. The row below shows the
    // ids taking their place between the two.
    row("link group delete alone", "rpcCodeLinkDelete", R"({"link_gid":2})", "link_gid=2&web_id=0");
    row("link rows delete", "rpcCodeLinkDelete", R"({"link_gid":2,"link_ids":[5,6]})",
        "link_gid=2&link_ids=5&link_ids=6&web_id=0");
    // The title, domain, server and group are read from the nested site object and go out as
    // top-level fields. The site's own id of 9 does not appear in the request.
    row("ai build from the site row", "rpcWebAiBuild",
        R"({"site":{"title":"T","domain":"a.com","host_id":2,"gid":1,"id":9},"lang":"中文","script":"s","account_id":3})",
        "gid=1&host_id=2&domain=a.com&lang=中文&title=T&style=&color=&layout=&script=s&script_link=&account_id=3"
        "&rebuild=false");
    // The two raw strings are joined by the compiler into one JSON text. With every choice given,
    // each value replaces its empty field or fallback, and rebuild changes from false to true.
    row("ai build rebuild", "rpcWebAiBuild",
        R"({"site":{"gid":1,"host_id":2,"domain":"a.com","title":"T"},"lang":"English","style":"flat","color":"red",)"
        R"("layout":"grid","script":"s","script_link":"底部增加友情链接","account_id":3,"rebuild":true})",
        "gid=1&host_id=2&domain=a.com&lang=English&title=T&style=flat&color=red&layout=grid&script=s"
        "&script_link=底部增加友情链接&account_id=3&rebuild=true");
    // With no status given, the three values 0, 1 and 2 are sent as a repeated field rather than
    // one empty field.
    row("article search default statuses", "rpcArticleSearch", R"({"limit":20})",
        "page=1&limit=20&keyword_id=0&cate_id=0&status=0&status=1&status=2");
    // A list can have a fallback as well: without a field choice, four column names go out in this
    // order. The format in brackets affects the method alone, so the rest matches the txt form.
    row("article export defaults", "rpcArticleExport(excel)", "{}",
        "field=title&field=keywords&field=description&field=content&clear_html=false&prefix=true&status=&check_all=false"
        "&cate_id=&keyword_id=&keywords=");
    // The given list replaces the four default columns instead of adding to them, and false for
    // prefix must win over its fallback of true.
    row("article export choices", "rpcArticleExport(txt)",
        R"({"field":["content"],"clear_html":true,"prefix":false,"status":2,"check_all":true,"uncheck_ids":[3],)"
        R"("cate_id":0,"keyword_id":0,"keywords":"a"})",
        "field=content&clear_html=true&prefix=false&status=2&check_all=true&uncheck_ids=3&cate_id=0&keyword_id=0"
        "&keywords=a");
    row("api accounts of every type", "rpcApiAccountSearch", "{}", "type=");
    // The 0 for parent_id comes from the caller and the 0 for id is the fallback; without a
    // parent_id the field would be empty.
    row("new article category", "rpcArticleCateSave", R"({"name":"c","parent_id":0})", "id=0&name=c&parent_id=0");
    row("album", "rpcImageAlbumSave", R"({"name":"a"})", "name=a&album_id=0");
    row("code group", "rpcCodeGroupSave", R"({"name":"g"})", "id=0&name=g");
    row("new link", "rpcCodeLinkSave", R"({"gid":1,"txt":"t","href":"http://a"})", "id=0&gid=1&txt=t&href=http://a");
    // Three kinds of absence meet here: gid falls back to 0, keywords gives one empty field, and
    // publish goes empty because no publishing was asked for.
    row("keyword writing without publishing", "rpcArticleKeywordWrite",
        R"({"check_all":false,"check_ids":[1],"api_id":2,"script":"s","cate_keys":["k"]})",
        "check_all=false&check_ids=1&api_id=2&script=s&gid=0&keywords=&cate_keys=k&publish=");
    // Without keywords no such field is sent, and all_same is stated as false even though the
    // caller did not mention it.
    row("sql run all_same", "rpcWebSqlRun", R"({"tap":"installed","script":"x;","check_ids":[1]})",
        "tap=installed&script=x;&gid=&host_id=&check_all=false&check_ids=1&all_same=false");
}

// Rows for list parameters. Each element becomes a field of its own under the same name, with no
// index or brackets, and an empty list becomes nothing.
void WrappersTest::addListRows()
{
    // Null for host_id leaves an empty field, yet the empty keywords text leaves none, since it
    // follows the list rule after splitting. The space inside order_by is not a split point.
    row("site ids and statuses", "rpcWebSearch",
        R"({"page":1,"limit":100,"tap":"task","ids":[1,2],"status":[1],"gid":3,"host_id":null,"keywords":"","order_by":"web.up_time desc"})",
        "page=1&limit=100&tap=task&ids=1&ids=2&status=1&gid=3&host_id=&order_by=web.up_time desc");
    // An empty expected text stands for the bare method pair; see the end of checkWire().
    row("empty list sends nothing", "rpcAppGroupPackSearch", R"({"g_ids":[]})", "");
    row("group ids", "rpcAppGroupPackSearch", R"({"g_ids":[4,5]})", "g_ids=4&g_ids=5");
    row("stop one site's task", "rpcWebTaskStop", R"({"gid":null,"host_id":null,"check_ids":[9]})",
        "gid=&host_id=&check_ids=9");
    // The same wrapper as above without check_ids: the stop is then described by the filter alone,
    // and no empty check_ids field may be sent.
    row("stop every task of the filter", "rpcWebTaskStop", R"({"gid":1,"host_id":2,"keywords":"a"})",
        "gid=1&host_id=2&keywords=a");
    // Both id lists vanish, but check_all is still stated as false, so an empty selection cannot
    // be read as a request for all sites.
    row("selection with empty lists keeps check_all", "rpcWebSslApply",
        R"({"tap":"task","gid":null,"host_id":null,"check_ids":[],"uncheck_ids":[],"ssl_auto":-3})",
        "tap=task&gid=&host_id=&check_all=false&ssl_auto=-3");
    // With check_all true, the exceptions go in uncheck_ids, one field for each.
    row("all but some", "rpcWebTipClear", R"({"gid":1,"host_id":null,"check_all":true,"uncheck_ids":[3,4]})",
        "gid=1&host_id=&check_all=true&uncheck_ids=3&uncheck_ids=4");
    // The wrapper turns the list round before sending: a, b, c goes out as c, b, a. This is the
    // one row here where element order is not kept.
    row("keywords added in reverse", "rpcArticleKeywordAdd", R"({"gid":null,"keywords":["a","b","c"]})",
        "gid=0&keywords=c&keywords=b&keywords=a");
    // "k 1" stays one element despite its space. The name keywords therefore does not tell whether
    // a wrapper splits text; that is settled for each wrapper.
    row("article keywords are a list, not split", "rpcArticleWrite",
        R"({"api_id":1,"title":"t","keywords":["k 1","k2"],"script":"s"})", "api_id=1&title=t&keywords=k 1&keywords=k2&script=s");
    // An empty list sends no keywords field, so clearing the tags is expressed by the image id on
    // its own.
    row("tags cleared", "rpcImageKeywordSet", R"({"image_id":1,"keywords":[]})", "image_id=1");
    // album_id is left out altogether rather than sent empty, in contrast to most plain
    // parameters; the next row shows it once given.
    row("images of all albums", "rpcImageSearch", R"({"page":1})", "page=1");
    row("images of one album", "rpcImageSearch", R"({"page":1,"album_id":4,"keywords":"x"})",
        "page=1&album_id=4&keywords=x");
    // No prices are given, so price_list is absent, while category and tag are stated with their
    // fallback of 0.
    row("product import task", "rpcProductCronAdd", R"({"type":"import","web_list":[5]})",
        "type=import&web_list=5&product_cate=0&product_tag=0");
    // The price entries are opaque texts and pass unchanged. The null tag becomes 0, and the empty
    // product_un_check list leaves no field.
    row("product publish task", "rpcProductCronAdd",
        R"({"type":"publish","web_list":[1,2],"price_list":["1-0-1","2-1-1.2"],"product_cate":3,"product_tag":null,"product_check":[7],"product_un_check":[]})",
        "type=publish&web_list=1&web_list=2&price_list=1-0-1&price_list=2-1-1.2&product_cate=3&product_tag=0"
        "&product_check=7");
    // The empty list of checked products disappears and the list of exceptions stays, so the two
    // must not be mixed up.
    row("product delete", "rpcProductDelete",
        R"({"product_cate":0,"product_tag":2,"product_check":[],"product_un_check":[8]})",
        "product_cate=0&product_tag=2&product_un_check=8");
    // Given statuses replace the default three: value 2 must not appear. Compare the row without a
    // status among the defaults.
    row("article statuses given", "rpcArticleSearch", R"({"limit":20,"status":[0,1],"ids":[3]})",
        "page=1&limit=20&keyword_id=0&cate_id=0&status=0&status=1&ids=3");
    row("prompt lines", "rpcAiTitleMake", R"({"api_id":2,"ask":["a","b"]})", "api_id=2&ask=a&ask=b");
    // The "||" separators belong to the text and must not be taken apart on the way.
    row("tdk lines", "rpcWebTdkRun", R"({"tdk_list":["a.com||t||s||k||d"]})", "tdk_list=a.com||t||s||k||d");
    row("sql template domains", "rpcWebSqlExcelDemo", R"({"domain_list":["a.com","b.com"]})",
        "domain_list=a.com&domain_list=b.com");
    // These local paths travel as plain text, not as file parts, so the file named here need not
    // exist for the test.
    row("text imports", "rpcArticleImportTxt", R"({"txt_list":["/home/u/a.txt"],"cate_keys":["k1","k2"]})",
        "txt_list=/home/u/a.txt&cate_keys=k1&cate_keys=k2");
    row("sheet marks", "rpcArticleImportExcel", R"({"file":"/up/a.xlsx","mark":["title","content"]})",
        "file=/up/a.xlsx&mark=title&mark=content");
    // Angle brackets must arrive unescaped, since the content is code.
    row("new codes", "rpcCodeAdd", R"({"gid":1,"content_list":["<a>","<b>"]})", "gid=1&content_list=<a>&content_list=<b>");
    // re_index is sent when true and left out when false, as the next row shows. It does not
    // follow the usual rule of writing "false".
    row("catalogue re-index", "rpcAppAgentSearch", R"({"re_index":true})", "page=1&page_size=50&re_index=true");
    row("catalogue categories, no re-index", "rpcAppAgentSearch", R"({"page":2,"re_index":false,"cid_list":[3,4]})",
        "page=2&page_size=50&cid_list=3&cid_list=4");
    // cate_keys holds texts and is repeated like an id list. The missing keywords still leaves one
    // empty field at the end.
    row("categories set", "rpcArticleCateSet",
        R"({"reset":true,"cate_keys":["u1"],"status":1,"check_all":false,"check_ids":[2],"cate_id":0,"keyword_id":0})",
        "reset=true&cate_keys=u1&status=1&check_all=false&check_ids=2&cate_id=0&keyword_id=0&keywords=");
    row("writing tasks stopped", "rpcArticleTaskStop", R"({"check_all":true,"uncheck_ids":[1]})",
        "check_all=true&uncheck_ids=1");
}

// Rows for structured values. An object or array becomes a single field of compact JSON, and text
// that is already a string is left alone.
void WrappersTest::addJsonRows()
{
    // The keys keep the caller's order, status before max, so the expected text is not sorted by
    // name.
    row("fail2ban settings", "rpcHostConfigSet", R"({"host_id":1,"fail2ban":{"status":true,"max":5}})",
        R"(host_id=1&fail2ban={"status":true,"max":5})");
    row("prompt settings, compact", "rpcScriptHistoryAdd", R"({"name":"ai_web_setup5","script":{"a":"中 文","b":[1, 2]}})",
        R"(name=ai_web_setup5&script={"a":"中 文","b":[1,2]})");
    // Only arg is encoded as JSON here; the check_ids list in the same request still goes as a
    // plain repeated field.
    row("task settings", "rpcArticleTaskAdd",
        R"({"name":"配图","arg":{"every":2},"status":1,"check_all":false,"check_ids":[5],"cate_id":0,"keyword_id":0})",
        R"(name=配图&arg={"every":2}&status=1&check_all=false&check_ids=5&cate_id=0&keyword_id=0&keywords=)");
    row("ad code settings", "rpcCodeWebSave", R"({"id":1,"base":"替换文件","setup":{"file":"a.js"},"script":"x"})",
        R"(id=1&base=替换文件&setup={"file":"a.js"}&script=x)");
    // The api value is a string whose content happens to be JSON, so {"k":1} must arrive without a
    // second layer of quotes. An object with the same content would give the same field.
    row("text given by the caller goes as is", "rpcCdnAccountSave",
        R"({"id":3,"base":"Cloudflare","name":"n","api":"{\"k\":1}"})", R"(id=3&base=Cloudflare&name=n&api={"k":1})");
    // An array in a JSON parameter becomes "[1]" in one field, unlike a list parameter, which
    // would give "api=1". The null id falls back to 0.
    row("list as JSON", "rpcApiAccountSave", R"({"id":null,"name":"n","type":"web","alias":"a","api":[1]})",
        "id=0&name=n&type=web&alias=a&sort=&api=[1]");
}

// Rows for search text cut at each single space. The rules differ for empty input: the first group
// then sends no keywords field, the second sends exactly one empty field.
void WrappersTest::addSearchTextRows()
{
    // split when not empty
    row("split: empty text sends nothing", "rpcWebTipClear", R"({"gid":null,"host_id":null,"keywords":""})",
        "gid=&host_id=&check_all=false");
    row("split: absent sends nothing", "rpcCodeLinkSearch", "{}", "gid=0");
    // "a  b" is cut at both spaces into "a", "" and "b", so the empty middle piece is sent too.
    // Being a boolean, del_db is stated as false rather than left out.
    row("split: two spaces give an empty piece", "rpcWebDelete",
        R"({"tap":"installed","gid":1,"host_id":null,"keywords":"a  b","check_ids":[3],"del_web":true,"del_db":false})",
        "tap=installed&gid=1&host_id=&keywords=a&keywords=&keywords=b&check_all=false&check_ids=3&del_web=true"
        "&del_db=false");
    // The outer spaces count as separators as well, so " a " gives an empty piece on each side of
    // "a".
    row("split: not trimmed", "rpcArticleCateSearch", R"({"keywords":" a "})", "keywords=&keywords=a&keywords=");
    // A list skips the splitting step, so callers may pass either form; elements go out one by
    // one.
    row("split: a list is already split", "rpcCodeWebSearch", R"({"keywords":["x","y"]})", "keywords=x&keywords=y");
    // No keywords are given, so that field is missing here, while the insertion limits take their
    // fallbacks of 100 and 1.
    row("split: code insertion for all", "rpcArticleCodeInsertAll",
        R"({"status":1,"check_all":true,"keyword_id":0,"cate_id":0,"gid_list":[2]})",
        "status=1&check_all=true&keyword_id=0&cate_id=0&gid_list=2&every=100&max=1");
    row("split: link relation", "rpcCodeLinkRelation", R"({"link_gid":1,"keywords":"a b","page":1})",
        "link_gid=1&keywords=a&keywords=b&page=1");
    row("split: link insertion", "rpcCodeLinkInsert",
        R"({"tap":"installed","gid":null,"host_id":null,"keywords":"x","check_all":true,"link_gid":4})",
        "tap=installed&gid=&host_id=&keywords=x&check_all=true&link_gid=4");
    row("split: ad code insertion", "rpcCodeWebInsert",
        R"({"tap":"installed","gid":1,"host_id":2,"check_all":false,"check_ids":[1,2],"code_id":4})",
        "tap=installed&gid=1&host_id=2&check_all=false&check_ids=1&check_ids=2&code_id=4");
    row("split: sql make", "rpcWebSqlMake", R"({"tap":"installed","script":"s","gid":null,"host_id":null,"keywords":"q"})",
        "tap=installed&script=s&gid=&host_id=&keywords=q&check_all=false");
    // "q r" gives two fields, placed between host_id and check_all, where the parameter stands in
    // the wrapper's order.
    row("split: tdk make", "rpcWebTdkMake", R"({"tap":"tip","keywords":"q r"})",
        "tap=tip&gid=&host_id=&keywords=q&keywords=r&check_all=false");
    // always split
    row("always: empty sends one empty field", "rpcArticleDelete", "{}",
        "status=0&check_all=false&cate_id=0&keyword_id=0&keywords=");
    // An empty list is treated like empty text under this rule. Elsewhere it sends nothing, so the
    // two rules can be told apart by this input.
    row("always: empty list sends one empty field", "rpcArticlePublishDelete", R"({"keywords":[],"status":1})",
        "check_all=false&gid=0&keywords=&status=1&draft=false");
    // For text that is not empty, both rules give the same result: one field for each piece.
    row("always: text split", "rpcArticleKeywordDelete", R"({"keywords":"a b","check_all":true,"uncheck_ids":[4]})",
        "check_all=true&uncheck_ids=4&gid=0&keywords=a&keywords=b");
    // Two spaces and nothing else are cut into three empty pieces, so three empty fields go out;
    // blank text is not reduced to the single field of empty text.
    row("always: keyword articles", "rpcArticleKeywordArticles", R"({"check_ids":[1],"gid":2,"keywords":"  "})",
        "check_all=false&check_ids=1&gid=2&keywords=&keywords=&keywords=");
    // keyword_id was left out and becomes 0, keywords gives its one empty field, and the
    // ready-made publish text "{}" is not encoded again.
    row("always: publish selection", "rpcArticlePublishAdd",
        R"({"check_all":false,"check_ids":[1],"status":1,"cate_id":0,"publish":"{}"})",
        "check_all=false&check_ids=1&status=1&cate_id=0&keyword_id=0&keywords=&publish={}");
    // The given draft of true replaces the fallback of false seen two rows of this wrapper
    // earlier, and gid still falls back to 0.
    row("always: drafts back", "rpcArticlePublishDelete", R"({"check_ids":[3],"keywords":"z","status":2,"draft":true})",
        "check_all=false&check_ids=3&gid=0&keywords=z&status=2&draft=true");
    // whole keyword: see the plain fields and the constants
}

// The class named here must be the one declared above with Q_OBJECT, since QtTest finds the test
// slots and their data slots through its meta-object.
TV_TEST_GUILESS_MAIN(WrappersTest)
#include "test_wrappers.moc"
