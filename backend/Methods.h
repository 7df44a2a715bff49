#pragma once
// The stand-in's methods: one table names every backend method with its kind, collection, reply key and
// filters; generic handlers serve the collections and a few special handlers the rest.
#include "Store.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <string_view>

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

struct Call;
using Handler = Json (*)(Call&);

struct MethodRow {
    std::string_view name;
    Kind kind;
    std::string_view coll = {};
    std::string_view key = {};    // reply key of the list or record; empty: none
    std::string_view id = "id";   // request field with the record id (or, with opt "by", the key field)
    std::string_view filter = {}; // see matches() in Methods.cpp
    std::string_view opts = {};   // space-separated options, see opt()
    Handler special = nullptr;
};

const MethodRow* findMethod(std::string_view name);
const std::vector<MethodRow>& methodTable();
// Fields of a method that arrive as JSON text and are decoded into maps or lists.
QStringList jsonFieldsOf(std::string_view method);

// Runs one decoded request and gives the reply object.
Json handleRequest(Env& env, const Json& form);
// Ends the tasks whose time is up.
void finishDueJobs(Env& env);

// Where public files (images) live: served by GET under the base address.
QString publicDir(const QString& dataDir);
QString uploadDir(const QString& dataDir);

} // namespace standin
