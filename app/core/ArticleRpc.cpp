/*
 * Maps each article, category, task and publishing call to a backend method name and the argument
 * keys it takes, then hands both to rpc::call. Records with many fields of their own go through
 * rpc::sendWhole without a key list. Bulk methods share a selection built from check_all,
 * check_ids and uncheck_ids plus filters, but each spells out its own list, so a new filter has to
 * be added to every method that should honour it. The export wrapper can refuse a call before
 * anything is sent.
 */
#include "core/ArticleRpc.h"

#include "core/Rpc.h"

using rpc::call;

QCoro::Task<Json> rpcArticleSearch(Json a)
{
    return call("article.search", std::move(a),
                {"page(1)", "limit", "keyword_id(0)", "cate_id(0)", "status[]([0,1,2])", "keywords~", "ids[]"});
}
QCoro::Task<Json> rpcArticleGet(Json a) { return call("article.get", std::move(a), {"article_id"}); }
// No key list is kept here, so a new field in the article record needs no change in this wrapper.
QCoro::Task<Json> rpcArticleSave(Json article) { return rpc::sendWhole("article.save", article); }
QCoro::Task<Json> rpcArticleDelete(Json a)
{
    // The "~!" mark means the search text is always split, unlike the plain "~" in
    // rpcArticleSearch.
    return call("article.delete", std::move(a),
                {"status(0)", "check_all(false)", "check_ids[]", "uncheck_ids[]", "cate_id(0)", "keyword_id(0)",
                 "keywords~!"});
}
QCoro::Task<Json> rpcArticleCateSearch(Json a) { return call("article.cate.search", std::move(a), {"keywords~"}); }
QCoro::Task<Json> rpcArticleCateSave(Json a) { return call("article.cate.save", std::move(a), {"id(0)", "name", "parent_id"}); }
QCoro::Task<Json> rpcArticleCateDelete(Json a) { return call("article.cate.delete", std::move(a), {"cate_id"}); }
QCoro::Task<Json> rpcArticleCateSet(Json a)
{
    // Here cate_id belongs to the selection and narrows which articles are meant, while cate_keys
    // is a separate argument outside it.
    return call("article.cate.set", std::move(a),
                {"reset", "cate_keys[]", "status", "check_all(false)", "check_ids[]", "uncheck_ids[]", "cate_id", "keyword_id",
                 "keywords~!"});
}

QCoro::Task<Json> rpcArticleTitleTake(Json a) { return call("article.title.take", std::move(a), {"api_id", "content"}); }
QCoro::Task<Json> rpcArticleDescTake(Json a) { return call("article.desc.take", std::move(a), {"api_id", "content"}); }
QCoro::Task<Json> rpcArticleKeywordsTake(Json a) { return call("article.keywords.take", std::move(a), {"api_id", "content"}); }
// Differs from rpcArticleKeywordsTake by one letter in its name, and takes no api_id.
QCoro::Task<Json> rpcArticleKeywordTake(Json a) { return call("article.keyword.take", std::move(a), {"content"}); }
QCoro::Task<Json> rpcArticleWrite(Json a)
{
    return call("article.write", std::move(a), {"api_id", "title", "keywords[]", "script"});
}
QCoro::Task<Json> rpcArticleImgInsert(Json a)
{
    return call("article.img.insert", std::move(a),
                {"content", "album_ids[]", "keywords[]", "every(0)", "replace(false)", "align()"});
}
QCoro::Task<Json> rpcArticleCodeInsert(Json a)
{
    return call("article.code.insert", std::move(a), {"content", "gid_list[]", "every(100)", "max(1)"});
}

QCoro::Task<Json> rpcArticleWriteAdd(Json task) { return rpc::sendWhole("article.write.add", task); }
QCoro::Task<Json> rpcArticleTaskAdd(Json a)
{
    // The map under arg is sent as JSON text, so its keys stay apart from selection keys such as
    // status.
    return call("article.task.add", std::move(a),
                {"name", "arg{json}", "status", "check_all(false)", "check_ids[]", "uncheck_ids[]", "cate_id", "keyword_id",
                 "keywords~!"});
}
QCoro::Task<Json> rpcArticleTaskSearch() { return call("article.task.search", {}, {}); }
QCoro::Task<Json> rpcArticleTaskStop(Json a)
{
    return call("article.task.stop", std::move(a), {"check_all(false)", "check_ids[]", "uncheck_ids[]"});
}
QCoro::Task<Json> rpcArticleCodeInsertAll(Json a)
{
    // Uses the same gid_list, every and max entries as rpcArticleCodeInsert, with the selection in
    // place of content; keep the two in step.
    return call("article.code.insert.all", std::move(a),
                {"status", "check_all(false)", "check_ids[]", "uncheck_ids[]", "keyword_id", "cate_id", "keywords~",
                 "gid_list[]", "every(100)", "max(1)"});
}

QCoro::Task<Json> rpcArticleExcelDemo() { return call("article.excel.demo", {}, {}); }
QCoro::Task<Json> rpcArticleImportExcel(Json a) { return call("article.import.excel", std::move(a), {"file", "mark[]"}); }
QCoro::Task<Json> rpcArticleImportTxt(Json a)
{
    return call("article.import.txt", std::move(a), {"txt_list[]", "cate_keys[]"});
}
QCoro::Task<Json> rpcArticleExport(const std::string& fileType, Json a)
{
    // The type becomes part of the method name, so only the two known ones may pass.
    if (fileType != "txt" && fileType != "excel")
        return rpc::ready(rpc::localFailure("导出格式不正确"));
    // "excel" gives "article.export.excel"; the check above is case-sensitive, so "TXT" never gets
    // here. The raw string lets the list of column names keep its quotes unescaped.
    return call("article.export." + fileType, std::move(a),
                {R"(field[](["title","keywords","description","content"]))", "clear_html(false)", "prefix(true)",
                 "status", "check_all(false)", "check_ids[]", "uncheck_ids[]", "cate_id", "keyword_id", "keywords~!"});
}

QCoro::Task<Json> rpcArticlePublishAdd(Json a)
{
    // The caller has already turned publish into JSON text, so it carries no {json} mark, unlike
    // arg in rpcArticleTaskAdd.
    return call("article.publish.add", std::move(a),
                {"check_all(false)", "check_ids[]", "uncheck_ids[]", "status", "cate_id", "keyword_id(0)", "keywords~!",
                 "publish"});
}
QCoro::Task<Json> rpcArticlePublishStart(Json a)
{
    // Chooses by min_id, max_id and exclude_ids instead of the shared selection, so no search text
    // or status filter is passed on.
    return call("article.publish.start", std::move(a), {"min_id", "max_id", "exclude_ids[]", "publish"});
}
QCoro::Task<Json> rpcArticlePublishSearch(Json a)
{
    // The limit is given as 20 here and is not among the arguments the header asks of callers,
    // unlike in rpcArticleSearch.
    return call("article.publish.search", std::move(a), {"limit=20", "page", "gid", "status[]", "keywords~!"});
}
QCoro::Task<Json> rpcArticlePublishLog() { return call("article.publish.log", {}, {}); }
QCoro::Task<Json> rpcArticlePublishRetry(Json a) { return call("article.publish.retry", std::move(a), {"publish_id"}); }
QCoro::Task<Json> rpcArticlePublishDelete(Json a)
{
    // Filters by gid where the article methods use cate_id and keyword_id, so a selection map
    // built for articles does not fit unchanged.
    return call("article.publish.delete", std::move(a),
                {"check_all(false)", "check_ids[]", "uncheck_ids[]", "gid(0)", "keywords~!", "status", "draft(false)"});
}
