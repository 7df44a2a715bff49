/*
 * Builds canned JSON replies for product and site lists, and finds widgets by a dynamic property.
 * The success builders nest: single records go into a list, and the list into an envelope with
 * code 0. For failures, a test data table supplies a kind number that is then turned into a
 * backend answer.
 */
#pragma once
// Records and replies of the product tests.
#include "core/Json.h"
#include "support/TestBackend.h"

#include <QWidget>

namespace producttest {

inline Json product(int id, const char* title = "T恤", const char* lo = "5", const char* hi = "9")
{
    // Prices are strings while stock is a number, so a reader of this record meets both forms.
    return Json{{"id", id}, {"title", title}, {"image", ""}, {"currency", "USD"}, {"min_price", lo}, {"max_price", hi},
                {"stock_quantity", 12}, {"sku", "S-" + std::to_string(id)},
                {"cate_list", Json::array({Json{{"id", 3}, {"name", "女装"}}})},
                {"tag_list", Json::array({Json{{"id", 1}, {"name", "热销"}}})}};
}

// Products first..last, one page of product.search.
inline Json page(int first, int last, int total)
{
    Json list = Json::array();
    // Both ends are included: page(1, 20, 45) holds 20 products yet reports 45. If first exceeds
    // last, the list stays empty.
    for (int i = first; i <= last; ++i)
        list.push_back(product(i));
    return Json{{"code", 0}, {"product_list", list}, {"total", total}};
}

inline Json site(int id, const char* title, Json domains = Json::array({"a.com"}))
{
    return Json{{"id", id}, {"title", title}, {"domain", std::move(domains)}, {"status", 1}};
}

inline Json sites(Json list)
{
    return Json{{"code", 0}, {"web_list", std::move(list)}};
}

template <typename T = QWidget> T* withRole(QWidget* root, const char* role)
{
    // Searches all descendants, not root itself. Hidden matches are skipped, so the window must be
    // shown first or the result is null.
    for (T* w : root->findChildren<T*>())
        if (w->property("role").toString() == QLatin1String(role) && w->isVisible())
            return w;
    return nullptr;
}

// The bad replies every page meets: not JSON, status 500, wrong types, missing keys, code 17, a refusal.
inline void badReplyRows(const char* listKey)
{
    QTest::addColumn<int>("kind");
    QTest::newRow("not JSON") << 0;
    QTest::newRow("status 500") << 1;
    QTest::newRow("wrong types") << 2;
    QTest::newRow("missing keys") << 3;
    QTest::newRow("code 17") << 4;
    QTest::newRow("refused") << 5;
    (void)listKey;
}

// The kind numbers must stay in step with the rows of badReplyRows; 5 lands in default.
inline TestBackend::Answer badReply(int kind, const char* listKey)
{
    switch (kind) {
    case 0: return TestBackend::raw("<html>oops", "text/html");
    // The body alone reads as success, so only the HTTP status marks the failure.
    case 1: return TestBackend::raw(R"({"code":0})", "application/json", 500);
    case 2: return TestBackend::json(Json{{"code", 0}, {listKey, "nope"}, {"total", "many"}, {"log_list", 5}});
    case 3: return TestBackend::json(Json{{"code", 0}});
    case 4: return TestBackend::json(Json{{"code", 17}, {"msg", "请先初始化"}});
    default: return TestBackend::json(Json{{"code", 1}, {"msg", "服务忙"}});
    }
}

} // namespace producttest
