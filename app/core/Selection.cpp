/*
 * Keeps the ticked rows of a list as a flag plus one list of ids, and writes them out for bulk
 * actions. The flag decides which list counts: exceptions while it is on, single ticks while it is
 * off. Switching it empties both lists, so the idle one stays empty, and isSelected, toggle and
 * count consult just the one in force.
 */
#include "core/Selection.h"

#include <algorithm>
#include <charconv>

namespace {

bool contains(const std::vector<std::string>& ids, const std::string& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void flip(std::vector<std::string>& ids, const std::string& id)
{
    auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end())
        ids.push_back(id);
    else
        ids.erase(it);
}

// The whole text must be a number: "12" becomes 12, while "12a" and a value too large for 64 bits
// stay text.
Json idValue(const std::string& id)
{
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), n);
    if (ec == std::errc() && end == id.data() + id.size() && !id.empty())
        return n;
    return id;
}

Json idList(const std::vector<std::string>& ids)
{
    Json out = Json::array();
    for (const std::string& id : ids)
        out.push_back(idValue(id));
    return out;
}

} // namespace

Selection Selection::fromFilter(const Json& filter)
{
    Selection s;
    s.checkAll_ = boolOf(filter, "check_all");
    for (const Json& v : listOf(filter, s.checkAll_ ? "uncheck_ids" : "check_ids")) {
        const std::string id = json::toText(v).value_or("");
        // Duplicates are dropped because toggle erases a single entry: an id held twice would stay
        // ticked, and count would be too high.
        if (!id.empty() && !contains(s.checkAll_ ? s.uncheckIds_ : s.checkIds_, id))
            (s.checkAll_ ? s.uncheckIds_ : s.checkIds_).push_back(id);
    }
    s.keyword_ = qtextOf(filter, "keyword");
    return s;
}

std::string Selection::idOf(const Json& record, std::string_view key)
{
    return textOf(record, key);
}

bool Selection::isSelected(const std::string& id) const
{
    if (id.empty())
        return false;
    return checkAll_ ? !contains(uncheckIds_, id) : contains(checkIds_, id);
}

void Selection::toggle(const std::string& id)
{
    if (id.empty())
        return;
    flip(checkAll_ ? uncheckIds_ : checkIds_, id);
}

void Selection::toggleAll()
{
    // With exceptions present this first click restores the full selection; the next one clears
    // it.
    if (checkAll_ && uncheckIds_.empty()) {
        clear();
        return;
    }
    checkAll_ = true;
    checkIds_.clear();
    uncheckIds_.clear();
}

void Selection::setAll(bool on)
{
    clear();
    checkAll_ = on;
}

void Selection::clear()
{
    checkAll_ = false;
    checkIds_.clear();
    uncheckIds_.clear();
}

std::int64_t Selection::count(std::int64_t total) const
{
    if (checkAll_)
        return std::max<std::int64_t>(0, total - std::int64_t(uncheckIds_.size()));
    return std::int64_t(checkIds_.size());
}

void Selection::retain(const Json& records)
{
    if (checkAll_)
        return;
    std::set<std::string> present;
    for (const Json& r : json::asList(records))
        present.insert(idOf(r, key_));
    std::erase_if(checkIds_, [&](const std::string& id) { return !present.count(id); });
}

void Selection::setSearchedKeyword(const QString& keyword)
{
    // Searching the same keyword again keeps the ticks.
    if (keyword != keyword_)
        clear();
    keyword_ = keyword;
}

void Selection::addTo(Json& args) const
{
    if (!args.is_object())
        args = Json::object();
    args["check_all"] = checkAll_;
    // The idle list is written as empty, replacing whatever args held under that key.
    args["check_ids"] = checkAll_ ? Json::array() : idList(checkIds_);
    args["uncheck_ids"] = checkAll_ ? idList(uncheckIds_) : Json::array();
}
