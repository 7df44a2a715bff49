#pragma once
// A "web.search" backend that picks its own page size, for the site lists that page: group 0 ("全部网站") is 300
// sites, a hundred a page, when long; every other list is seven sites, three a page. Groups come from "web.group.search".
#include "core/Json.h"
#include "support/TestBackend.h"

#include <string>

namespace sitepages {

inline decltype(TestBackend::handler) shortOrLong(Json groups, bool allIsLong)
{
    return [groups, allIsLong](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
        if (r.method() == "web.group.search")
            return TestBackend::json(Json{{"code", 0}, {"group_list", groups}});
        if (r.method() != "web.search")
            return std::nullopt;
        const int page = r.field("page").toInt();
        const bool longList = allIsLong && r.field("gid") == "0";
        const int size = longList ? 100 : 3, total = longList ? 300 : 7;
        Json list = Json::array();
        for (int i = (page - 1) * size; i < total && i < page * size; ++i)
            list.push_back(Json{{"id", 100 + i}, {"title", "s" + std::to_string(i)}, {"domain", Json::array({"s.com"})}});
        return TestBackend::json(Json{{"code", 0}, {"total", total}, {"web_list", list}});
    };
}

} // namespace sitepages
