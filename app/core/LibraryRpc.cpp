/*
 * Gives each article, image and code call its own function, which pairs the call's dotted name
 * with a list of field specs and hands both to rpc::call; one function sends its record through
 * rpc::sendWhole instead. The functions are not coroutines themselves: they return the task they
 * get, keep no state and set no order among themselves. Names and specs are plain strings, so the
 * compiler catches no misspelling in them.
 */
#include "core/LibraryRpc.h"

#include "core/Rpc.h"

using rpc::call;

QCoro::Task<Json> rpcArticleKeywordGroupSearch() { return call("article.keyword.group.search", {}, {}); }
QCoro::Task<Json> rpcArticleKeywordGroupTask() { return call("article.keyword.group.task", {}, {}); }
// No field list is given here, and the record is the caller's own object rather than a copy, so
// the caller should keep it alive while the task may still use it.
QCoro::Task<Json> rpcArticleKeywordGroupSave(Json& record) { return rpc::sendWhole("article.keyword.group.save", record); }
QCoro::Task<Json> rpcArticleKeywordGroupDelete(Json a) { return call("article.keyword.group.delete", std::move(a), {"id"}); }
QCoro::Task<Json> rpcArticleKeywordSearch(Json a)
{
    return call("article.keyword.search", std::move(a), {"gid", "page", "limit=100", "keywords~!"});
}
QCoro::Task<Json> rpcArticleKeywordAdd(Json a)
{
    // The field keywords is written in four ways in these lists: keywords~!, keywords~,
    // keywords[reversed] and keywords[]. The suffix differs by call, so do not copy a spec from a
    // neighbour without checking it.
    return call("article.keyword.add", std::move(a), {"gid(0)", "keywords[reversed]"});
}
QCoro::Task<Json> rpcArticleKeywordDelete(Json a)
{
    // rpcArticleKeywordArticles lists exactly these five fields and rpcArticleKeywordWrite
    // includes them too, so a change to one list usually calls for a look at the other two.
    return call("article.keyword.delete", std::move(a),
                {"check_all(false)", "check_ids[]", "uncheck_ids[]", "gid(0)", "keywords~!"});
}
QCoro::Task<Json> rpcArticleKeywordArticles(Json a)
{
    return call("article.keyword.articles", std::move(a),
                {"check_all(false)", "check_ids[]", "uncheck_ids[]", "gid(0)", "keywords~!"});
}
QCoro::Task<Json> rpcArticleKeywordWrite(Json a)
{
    return call("article.keyword.write", std::move(a),
                {"check_all(false)", "check_ids[]", "uncheck_ids[]", "api_id", "script", "gid(0)", "keywords~!", "cate_keys[]",
                 "publish()"});
}

QCoro::Task<Json> rpcImageAlbumSearch() { return call("image.album.search", {}, {}); }
// album_id takes three forms: album_id(0) here, plain album_id for deleting an album and
// uploading, and album_id[] in rpcImageSearch.
QCoro::Task<Json> rpcImageAlbumSave(Json a) { return call("image.album.save", std::move(a), {"name", "album_id(0)"}); }
QCoro::Task<Json> rpcImageAlbumDelete(Json a) { return call("image.album.delete", std::move(a), {"album_id"}); }
QCoro::Task<Json> rpcImageSearch(Json a)
{
    return call("image.search", std::move(a), {"page", "album_id[]", "keywords~"});
}
QCoro::Task<Json> rpcImageUpload(Json a) { return call("image.upload", std::move(a), {"album_id", "file@"}); }
QCoro::Task<Json> rpcImageKeywordSet(Json a) { return call("image.keyword.set", std::move(a), {"image_id", "keywords[]"}); }
QCoro::Task<Json> rpcImageDelete(Json a) { return call("image.delete", std::move(a), {"image_id"}); }
QCoro::Task<Json> rpcImageUrlGet(Json a) { return call("image.url.get", std::move(a), {"image_path"}); }
QCoro::Task<Json> rpcImageBase64Get(Json a) { return call("image.base64.get", std::move(a), {"image_path"}); }

QCoro::Task<Json> rpcCodeGroupSearch() { return call("code.group.search", {}, {}); }
QCoro::Task<Json> rpcCodeGroupSave(Json a) { return call("code.group.save", std::move(a), {"id(0)", "name"}); }
QCoro::Task<Json> rpcCodeGroupDelete(Json a) { return call("code.group.delete", std::move(a), {"id"}); }
// The field is keyword, in the singular, unlike keywords in the other searches; arguments built
// for those do not carry this name.
QCoro::Task<Json> rpcCodeSearch(Json a) { return call("code.search", std::move(a), {"gid", "page", "keyword"}); }
QCoro::Task<Json> rpcCodeAdd(Json a) { return call("code.add", std::move(a), {"gid", "content_list[]"}); }
QCoro::Task<Json> rpcCodeUpdate(Json a) { return call("code.update", std::move(a), {"id", "content", "sort(0)"}); }
QCoro::Task<Json> rpcCodeDelete(Json a) { return call("code.delete", std::move(a), {"id"}); }
QCoro::Task<Json> rpcCodeLinkSearch(Json a) { return call("code.link.search", std::move(a), {"gid(0)", "keywords~"}); }
QCoro::Task<Json> rpcCodeLinkSave(Json a) { return call("code.link.save", std::move(a), {"id(0)", "gid", "txt", "href"}); }
QCoro::Task<Json> rpcCodeLinkDelete(Json a)
{
    return call("code.link.delete", std::move(a), {"link_gid", "link_ids[]", "web_id(0)"});
}
QCoro::Task<Json> rpcCodeLinkRelation(Json a)
{
    return call("code.link.relation", std::move(a), {"link_gid", "keywords~", "page"});
}
QCoro::Task<Json> rpcCodeLinkInsert(Json a)
{
    // gid and link_gid are separate fields, and this call lists both, so filling one does not
    // supply the other.
    return call("code.link.insert", std::move(a),
                {"tap", "gid", "host_id", "keywords~", "check_all(false)", "check_ids[]", "uncheck_ids[]", "link_gid"});
}
QCoro::Task<Json> rpcCodeWebSearch(Json a) { return call("code.web.search", std::move(a), {"keywords~"}); }
QCoro::Task<Json> rpcCodeWebGet(Json a) { return call("code.web.get", std::move(a), {"id"}); }
QCoro::Task<Json> rpcCodeWebSave(Json a)
{
    // id is plain here, whereas rpcCodeGroupSave and rpcCodeLinkSave write id(0).
    return call("code.web.save", std::move(a), {"id", "base", "setup{json}", "script"});
}
QCoro::Task<Json> rpcCodeWebDelete(Json a) { return call("code.web.delete", std::move(a), {"id"}); }
QCoro::Task<Json> rpcCodeWebRelation(Json a)
{
    return call("code.web.relation", std::move(a), {"code_id", "keywords~", "page"});
}
QCoro::Task<Json> rpcCodeWebRemove(Json a) { return call("code.web.remove", std::move(a), {"code_id", "web_id"}); }
QCoro::Task<Json> rpcCodeWebInsert(Json a)
{
    // This list matches rpcCodeLinkInsert except for its last field, code_id in place of link_gid.
    return call("code.web.insert", std::move(a),
                {"tap", "gid", "host_id", "keywords~", "check_all(false)", "check_ids[]", "uncheck_ids[]", "code_id"});
}
