#pragma once
// The stand-in's methods: one row per backend method says how it is served. Generic handlers serve the
// collections from the row alone; a special handler serves the rest. Each subsystem keeps its rows and its
// special handlers in its own file, mirroring the application's wrappers in app/core/*Rpc.cpp.
#include "Store.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace standin {

// What one server shares with its handlers.
struct Env {
    Store& store;
    QString dataDir;      // everything the stand-in keeps lives under it
    QString sharedKey;    // protects the sign-in data
    QByteArray sealKey;   // 32 bytes: seals stored secrets
    QString baseUrl;      // http://127.0.0.1:<port>
    int jobMs = 3000;     // how long a started task runs
    bool initialised = false;
    bool exitRequested = false;
    std::function<qint64()> now; // ms since the epoch
};

enum class Kind { List, Get, Save, Delete, Patch, TaskStart, TaskStop, Fixture, Special };

// How a method picks the records it acts on.
enum class Sel {
    None,    // the ids in the row's id field
    Ticked,  // "check_all" with "uncheck_ids", or the ticked "check_ids"
    Ids,     // "check_ids"; none means every record of the filter
    Product, // "product_check" / "product_un_check"; none ticked means all
};

struct Call;
using Handler = Json (*)(Call&);

// Written with designated initializers, in this order; a misspelt option does not compile.
struct MethodRow {
    std::string_view name;
    Kind kind = Kind::Special;
    std::string_view coll = {};    // the collection served
    std::string_view key = {};     // reply key of the list or record; empty: none
    std::string_view id = "id";    // request field with the record id (or, with by, the key field)
    std::string_view filter = {};  // filter tokens, see matches() in Generic.cpp
    Sel sel = Sel::None;
    int paged = 0;                 // page size when a page is asked for (none asked: the whole list); 0: always the whole list
    bool total = false;            // a whole list that still says its "total"
    bool asc = false;              // oldest first; lists are newest first otherwise
    bool create = false;           // a save always makes a new record
    bool existing = false;         // a save only changes an existing record
    bool by = false;               // id names a key field to look the record up by
    bool unikey = false;           // new records get a random "uni_key"
    bool files = false;            // takes file parts
    std::string_view only = {};    // "a|b": the only request fields a save keeps
    std::string_view json = {};    // "a|b": fields that arrive as JSON text
    std::string_view lists = {};   // "a|b": list fields; a scalar is a list of one, an absent one the empty list
    std::string_view fields = {};  // "a|b": a get answers these record fields at the top level
    std::string_view column = {};  // a patch accepts only this "column"
    std::string_view each = {};    // "list:item": a save makes one record per item of the list
    std::string_view defaults = {}; // JSON map: request fields a list assumes when they are absent
    std::string_view set = {};     // JSON map: fields a patch or a stop sets; "@f" is the request's f
    std::string_view msg = {};     // what a started task shows while it runs
    std::string_view tip = {};     // what it leaves when it ends
    std::string_view done = {};    // JSON map: fields set on the record when the task ends
    std::string_view fixture = {}; // the canned list served
    Handler special = nullptr;
};

// The subsystem tables, joined by methodTable().
const std::vector<MethodRow>& systemMethods();
const std::vector<MethodRow>& serverMethods();
const std::vector<MethodRow>& siteMethods();
const std::vector<MethodRow>& packageMethods();
const std::vector<MethodRow>& articleMethods();
const std::vector<MethodRow>& libraryMethods();
const std::vector<MethodRow>& productMethods();
const std::vector<MethodRow>& aiFileMethods();

const std::vector<MethodRow>& methodTable();
const MethodRow* findMethod(std::string_view name);
// Empty when every row is sound: names unique, filter tokens well formed, JSON options maps, fixtures known.
QString checkMethodTable();
// Fields of a method that arrive as JSON text and are decoded into maps or lists.
QStringList jsonFieldsOf(std::string_view method);

// The refusal of a request that may go no further, judged before its form is decoded: no or an unknown
// method, a backend not initialised, no valid sign-in. session gets the caller's sign-in.
std::optional<Json> refuseEarly(Env& env, std::string_view method, const QString& token,
                                std::optional<Store::Session>* session = nullptr);
// The refusal of a simulated service account, for trying the application's refusal paths: an AI or
// translation account whose alias holds "拒绝" refuses the calls that use it ("拒绝N": after N answered ones).
std::optional<Json> simulatedRefusal(Env& env, std::string_view method, const Json& form);
// Runs one decoded request and gives the reply object.
Json handleRequest(Env& env, const Json& form);
// Fills a new store: the demo world when it is asked for, else nothing.
void seedCollections(Env& env);
// Ends the tasks whose time is up.
void finishDueJobs(Env& env);
// Push tasks push the rounds due by now (see SiteMethods.cpp).
void advanceSeoPushes(Env& env);

// A reply carrying this key (a number of ms) is held back that long; the key itself never leaves. For the
// methods that take a while at a real backend, so the application's waiting can be seen.
inline constexpr const char* kReplyAfterMs = "_reply_after_ms";

// Where public files (images) live: served by GET under the base address.
QString publicDir(const QString& dataDir);
QString uploadDir(const QString& dataDir);
// The package lists only name their pictures; the first fetch of one draws it into the public folder. False
// when the public path names none of them.
bool drawPackagePicture(const QString& dataDir, const QString& path);

} // namespace standin
