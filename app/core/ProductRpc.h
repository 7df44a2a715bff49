#pragma once
// Wrappers of the product methods. The product selection is product_cate, product_tag, product_check and
// product_un_check (an empty product_check stands for the whole filter).
#include "core/Json.h"

#include <qcoro/qcorotask.h>

QCoro::Task<Json> rpcProductSearch(Json args);     // page, cate_id, tag_id (10 per page)
QCoro::Task<Json> rpcProductCateSearch(Json args); // parent_key (empty text: the top level)
QCoro::Task<Json> rpcProductTagSearch();
QCoro::Task<Json> rpcProductDelete(Json args);     // product selection
QCoro::Task<Json> rpcProductImportCsv(Json args);  // file: the local path, sent as a file part
QCoro::Task<Json> rpcProductCronAdd(Json args);    // type, web_list, price_list, product selection
QCoro::Task<Json> rpcProductCronSearch();          // the publish tasks
QCoro::Task<Json> rpcProductCronLogSearch();       // the running imports
QCoro::Task<Json> rpcProductCronClose(Json args);  // cron_id
