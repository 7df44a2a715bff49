/*
 * Maps the product methods of the backend, from search and deletion to CSV import and scheduled
 * jobs, onto rpc::call. Each wrapper returns the task from call() directly, and the field list
 * beside the method name describes what goes into the request.
 */
#include "core/ProductRpc.h"

#include "core/Rpc.h"

using rpc::call;

QCoro::Task<Json> rpcProductSearch(Json a)
{
    // The page length is fixed at 10, so callers page only by number.
    return call("product.search", std::move(a), {"page", "limit=10", "cate_id", "tag_id"});
}
QCoro::Task<Json> rpcProductCateSearch(Json a) { return call("product.cate.search", std::move(a), {"parent_key"}); }
QCoro::Task<Json> rpcProductTagSearch() { return call("product.tag.search", {}, {}); }
QCoro::Task<Json> rpcProductDelete(Json a)
{
    return call("product.delete", std::move(a), {"product_cate", "product_tag", "product_check[]", "product_un_check[]"});
}
QCoro::Task<Json> rpcProductImportCsv(Json a) { return call("product.import.csv", std::move(a), {"file@"}); }
QCoro::Task<Json> rpcProductCronAdd(Json a)
{
    // Uses the same four selection fields as rpcProductDelete, but here the category and tag fall
    // back to 0 when left out.
    return call("product.cron.add", std::move(a),
                {"type", "web_list[]", "price_list[]", "product_cate(0)", "product_tag(0)", "product_check[]",
                 "product_un_check[]"});
}
// The type is fixed per function: this one asks for publish jobs, the log search below for import
// ones.
QCoro::Task<Json> rpcProductCronSearch() { return call("product.cron.search", {}, {"type=\"publish\""}); }
QCoro::Task<Json> rpcProductCronLogSearch() { return call("product.cron.log.search", {}, {"type=\"import\""}); }
QCoro::Task<Json> rpcProductCronClose(Json a) { return call("product.cron.close", std::move(a), {"cron_id"}); }
