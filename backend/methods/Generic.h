#pragma once
// The generic handlers: they serve a collection from its method row alone. Their parts (filters, the
// selection model, saving, tasks) also serve the special handlers.
#include "methods/Call.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace standin {

// Filters shared by several subsystems.
inline constexpr std::string_view kSiteFilter = "tap gid host_id ~domain|title";

Json doList(Call& c);
Json doGet(Call& c);
Json doSave(Call& c);
Json doDelete(Call& c);
Json doPatch(Call& c);
Json doTaskStart(Call& c);
Json doTaskStop(Call& c);
Json doFixture(Call& c);

// A JSON option of a row as a map; an empty map when it is absent.
Json rowJson(std::string_view text);
// "@name" in a template stands for the request's value of name.
Json substitute(const Json& tpl, const Json& form);

// The request form as the filters read it: a category id also names the category's key ("cate_key").
Json filterForm(const Call& c, Json form);
// Whether rec passes the filter tokens of rule for the request form.
bool matches(const Json& rec, const Json& form, std::string_view rule);

// One word of a keyword search: whether a record's text holds it, case aside (as QString::contains with
// Qt::CaseInsensitive tells), mostly without making a QString of the text.
struct SearchWord {
    explicit SearchWord(const QString& word);
    bool in(std::string_view utf8) const;
    enum class Mode { Text, Ascii, Bytes };
    QString text;
    Mode mode = Mode::Text;
    std::string bytes; // Ascii: the folded word; Bytes: the word
};

// A field looked up in many records, which mostly hold their fields in the same order: tried first where the
// last record held it. Finds what json::find finds.
class FieldRef {
public:
    explicit FieldRef(std::string_view name = {}) : name_(name) {}
    const Json* in(const Json& rec) const;

private:
    std::string name_;
    mutable size_t hint_ = 0;
};

// The filter tokens of rule (see matches) read once for one request, then tried on many records.
class RecordFilter {
public:
    // With the store and collection the records come from, the texts a keyword search reads in them are kept
    // while the collection stays as it is.
    RecordFilter(const Json& form, std::string_view rule, const Store* store = nullptr, const QString& coll = {});
    bool operator()(const Json& rec) const;
    using Texts = std::unordered_map<const Json*, std::string>;

private:
    struct Test {
        enum class Kind { HasText, Set, Prefix, Equals, Words } kind = Kind::Set;
        FieldRef field;
        std::vector<std::string> wants;       // Equals: any of these texts; Prefix: the head
        std::unordered_set<std::string> many; // Equals with a long list: the same texts
        std::vector<FieldRef> fields;         // Words: the fields searched
        std::vector<SearchWord> words;
        const Texts* texts = nullptr; // Words: each stored record's text, when kept
    };
    std::vector<Test> tests_;
    mutable std::string hay_;
};
// Empty when every token of rule is well formed, else the first bad token.
QString badFilterToken(std::string_view rule);
bool fieldEquals(const Json& rec, std::string_view f, const Json& want);
// Every value of a record field as one text (lists joined).
std::string recordText(const Json& v);

// The selection model of the row: with "all", every record of the filter but the unticked ones; else the
// ticked ones that exist.
QList<qint64> selection(const Call& c, const QString& coll);
std::vector<Json> selectedRecords(Call& c, const QString& coll);
std::optional<Json> findBy(const Call& c, const QString& coll, std::string_view f, const Json& want);

// The first and one past the last index of a page of size records out of total; any page and size are safe.
std::pair<qint64, qint64> pageWindow(qint64 total, qint64 page, qint64 size);
// Whether the request names a page or a page size: a list asked for without either is the whole list.
bool pagingAsked(const Json& form);
// The list reply under listKey, newest first unless the row says asc, one page when the row is paged.
Json paged(const Call& c, std::vector<Json> recs, const char* listKey);
// The same for records held elsewhere (the store's): only the page is copied.
Json pagedRows(const Call& c, std::vector<const Json*> recs, const char* listKey);
// Fields of the request that belong in the record.
Json recordFields(const Call& c);
// Fields sent as text take the type base holds them in (numbers, flags, lists); the refusal, else empty.
QString keepTypes(const Json& base, Json& fields);
// Marks a record as changed now ("up_time"), the time lists ordered by it go by.
void touch(const Env& env, Json& rec);
// Merges fields into record id (0: a new record with its defaults) and stores it; fields keep the types the
// record holds. Null on failure, with the refusal in why when it is the request's fault.
Json saveRecord(Call& c, const QString& coll, qint64 id, const Json& fields, QString* why = nullptr);
// Starts a task on each record: "msg" shows while it runs, the job clears it and leaves a "tip".
int startTasks(Call& c, const QString& coll, const QList<qint64>& ids, const QString& msg, const QString& tip,
               Json done = Json::object());

// The categories and tags of the shops products are imported from, put in the store where it lacks them
// (categories by key, tags by name).
void addShopCatalogue(Env& env);

// Whether the demo world is asked for (TARNVOXEL_DEMO=1), and the seeding of it into an empty store.
bool demoWanted();
void seedDemo(Env& env);

// A canned list of fixtures.json; an empty list for an unknown name.
Json fixture(std::string_view name);
bool hasFixture(std::string_view name);

} // namespace standin
