#pragma once
// The ticks of a list for its bulk actions, in the backend's terms: "check_all" (every record of the filter),
// "check_ids" (ticked one by one while "all" is off) and "uncheck_ids" (unticked while "all" is on). The keyword
// it carries is the one last searched, never the text still being typed, so a bulk action reaches the rows the
// user saw. An empty selection is empty: it never stands for "all".
#include "core/Json.h"

#include <QString>
#include <set>
#include <string>
#include <vector>

class Selection {
public:
    // A record's id as the selection keeps it: its "id" (or the given key) as text.
    static std::string idOf(const Json& record, std::string_view key = "id");

    // The selection a filter map names ("check_all", "check_ids", "uncheck_ids", "keyword"). A row is ticked when
    // it is in "check_ids", or "check_all" is on and it is not in "uncheck_ids": so exceptions without "all" and
    // single ticks beside it mean nothing and are dropped.
    static Selection fromFilter(const Json& filter);

    bool checkAll() const { return checkAll_; }
    // Ticked ids while "all" is off, unticked ids while it is on, in the order they were ticked.
    const std::vector<std::string>& checkIds() const { return checkIds_; }
    const std::vector<std::string>& uncheckIds() const { return uncheckIds_; }

    bool isSelected(const std::string& id) const;
    bool isSelected(const Json& record) const { return isSelected(idOf(record, key_)); }
    void toggle(const std::string& id);
    void toggle(const Json& record) { toggle(idOf(record, key_)); }
    // "全选": all on (every exception dropped) when not all on yet, otherwise nothing.
    void toggleAll();
    // "全选" as a box: on is every row without exceptions, off is nothing.
    void setAll(bool on);
    // Every row of the filter, none excepted: how the "全选" box shows.
    bool isAll() const { return checkAll_ && uncheckIds_.empty(); }
    void clear();
    // Nothing chosen at all: no "all" and no ticked id.
    bool isEmpty() const { return !checkAll_ && checkIds_.empty(); }
    // How many rows are chosen, given the filter's total.
    std::int64_t count(std::int64_t total) const;

    // Drops ticks of records no longer in the list; "all" and its exceptions stay, as they name the filter.
    void retain(const Json& records);

    // The keyword of the last search; a new search starts a new selection.
    const QString& keyword() const { return keyword_; }
    void setSearchedKeyword(const QString& keyword);

    // Writes "check_all", "check_ids" and "uncheck_ids" into args, ids as numbers where they read as one.
    void addTo(Json& args) const;
    void setKey(std::string key) { key_ = std::move(key); }

private:
    bool checkAll_ = false;
    std::vector<std::string> checkIds_;
    std::vector<std::string> uncheckIds_;
    QString keyword_;
    std::string key_ = "id";
};
