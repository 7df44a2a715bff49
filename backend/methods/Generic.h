#pragma once
// The generic handlers: they serve a collection from its method row alone. Their parts (filters, the
// selection model, saving, tasks) also serve the special handlers.
#include "methods/Call.h"

#include <QList>
#include <QString>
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
// The list reply under listKey, newest first unless the row says asc, one page when the row is paged.
Json paged(const Call& c, std::vector<Json> recs, const char* listKey);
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

// Whether the demo world is asked for (TARNVOXEL_DEMO=1), and the seeding of it into an empty store.
bool demoWanted();
void seedDemo(Env& env);

// A canned list of fixtures.json; an empty list for an unknown name.
Json fixture(std::string_view name);
bool hasFixture(std::string_view name);

} // namespace standin
