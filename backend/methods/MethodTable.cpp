/*
 * Joins the subsystem tables into one method table and takes each request from its raw form to a
 * reply. handleRequest first lets refuseEarly judge the method, the initialisation and the
 * sign-in, then decodes and checks the fields, and last picks a handler by the row's kind. Both
 * find their row through findMethod, whose index points into the joined table, so that table must
 * not change once built. finishDueJobs works apart from requests: it completes stored jobs whose
 * time has come and has to be called repeatedly for tasks to end.
 */
#include "methods/MethodTable.h"

#include "FormDecode.h"
#include "methods/Call.h"
#include "methods/Generic.h"

#include <QHash>
#include <QSet>

namespace standin {

// Built once, on the first call. The returned vector is never altered, so pointers to its rows
// stay valid for the whole run.
const std::vector<MethodRow>& methodTable()
{
    static const std::vector<MethodRow> all = [] {
        std::vector<MethodRow> t;
        for (const auto* part : {&systemMethods(), &serverMethods(), &siteMethods(), &packageMethods(),
                                 &articleMethods(), &libraryMethods(), &productMethods(), &aiFileMethods()})
            t.insert(t.end(), part->begin(), part->end());
        return t;
    }();
    return all;
}

QString checkMethodTable()
{
    QStringList errors;
    QSet<QString> names;
    for (const MethodRow& r : methodTable()) {
        const QString name = qs(r.name);
        if (names.contains(name))
            errors << name + ": listed twice";
        names.insert(name);
        if (const QString bad = badFilterToken(r.filter); !bad.isEmpty())
            errors << name + ": bad filter token " + bad;
        // An empty option counts as unset and is skipped, because empty text would not parse as
        // JSON.
        for (std::string_view j : {r.defaults, r.set, r.done})
            if (!j.empty() && !(json::parse(j) && json::parse(j)->is_object()))
                errors << name + ": option is not a JSON map: " + qs(j);
        if (r.kind == Kind::Fixture && !hasFixture(r.fixture))
            errors << name + ": no fixture " + qs(r.fixture);
        if (r.kind == Kind::Special && !r.special)
            errors << name + ": no handler";
        // Special rows may leave the collection out, since their handler can name its own.
        if (r.kind != Kind::Special && r.kind != Kind::Fixture && r.coll.empty())
            errors << name + ": no collection";
        if (!r.each.empty() && qs(r.each).split(':').size() != 2)
            errors << name + ": each needs list:item";
    }
    return errors.join('\n');
}

const MethodRow* findMethod(std::string_view name)
{
    // Should a name be listed twice, the later row replaces the earlier one here; checkMethodTable
    // is what reports it.
    static const QHash<QByteArray, const MethodRow*> index = [] {
        QHash<QByteArray, const MethodRow*> h;
        for (const MethodRow& r : methodTable())
            h.insert(QByteArray(r.name.data(), qsizetype(r.name.size())), &r);
        return h;
    }();
    return index.value(QByteArray(name.data(), qsizetype(name.size())), nullptr);
}

QStringList jsonFieldsOf(std::string_view method)
{
    const MethodRow* row = findMethod(method);
    if (!row)
        return {};
    // Splitting an empty string would give a list with one empty name, so a row without JSON
    // fields is answered apart.
    return row->json.empty() ? QStringList() : qs(row->json).split('|');
}

QString publicDir(const QString& dataDir) { return dataDir + "/files"; }
QString uploadDir(const QString& dataDir) { return dataDir + "/uploads"; }

namespace {

// Methods that answer without an access token. "api.exit" is one: the application closed while signed out
// must still end the fallback program (the listener takes loopback connections only).
bool isOpenMethod(std::string_view m)
{
    return m == "api.init" || m == "api.pid.get" || m == "api.exit" || m == "admin.auth" || m == "admin.login"
        || m == "admin.get" || m == "captcha.forget.send" || m == "admin.forget";
}

} // namespace

// The order of the checks decides which refusal is seen: an unknown method is reported even before
// initialisation, and a missing sign-in only after it.
std::optional<Json> refuseEarly(Env& env, std::string_view method, const QString& token,
                                std::optional<Store::Session>* session)
{
    if (method.empty())
        return fail(1, QStringLiteral("缺少method参数"));
    if (!findMethod(method))
        return fail(1, QStringLiteral("未知的方法：%1").arg(qs(method).left(80)));
    if (!env.initialised && method != "api.init" && method != "api.pid.get" && method != "api.exit")
        return fail(17, QStringLiteral("请先初始化"));
    std::optional<Store::Session> s = token.isEmpty() ? std::nullopt : env.store.session(token);
    // A set-up sign-in (no administrator yet) is worth something only until the first administrator exists.
    if (s && s->adminId == 0 && env.store.count("admin") > 0)
        s.reset();
    // With no administrator stored, admin.add passes without a sign-in, otherwise the first one
    // could never be created.
    const bool firstRunAdd = method == "admin.add" && env.store.count("admin") == 0;
    if (!s && !isOpenMethod(method) && !firstRunAdd)
        return fail(2, QStringLiteral("登录已失效，请重新登录"));
    // Written only when the request may go on. It can still be empty, as open methods and the
    // first admin.add need no sign-in.
    if (session)
        *session = s;
    return std::nullopt;
}

Json handleRequest(Env& env, const Json& form)
{
    const std::string method = textOf(form, "method");
    std::optional<Store::Session> session;
    if (auto refused = refuseEarly(env, method, qtextOf(form, "access_token"), &session))
        return *refused;
    if (const QString bad = checkNumbers(form); !bad.isEmpty())
        return fail(1, bad);
    // Not null here: refuseEarly has already turned away names that findMethod does not know.
    const MethodRow* row = findMethod(method);
    Call c{env, *row, form, session};

    if (const QString bad = decodeJsonFields(c.form, jsonFieldsOf(method)); !bad.isEmpty())
        return fail(1, bad);
    if (const QString bad = checkIds(c.form); !bad.isEmpty())
        return fail(1, bad);
    // List fields stay lists: one item arrives as a scalar and none as nothing, which means the empty list.
    if (!row->lists.empty())
        for (const QString& f : qs(row->lists).split('|'))
            c.form[f.toStdString()] = listField(c.form, f.toStdString());
    // Comes after decoding, so it sees maps and lists where the request carried JSON text.
    if (auto refused = simulatedRefusal(env, method, c.form))
        return *refused;
    switch (row->kind) {
    case Kind::List: return doList(c);
    case Kind::Get: return doGet(c);
    case Kind::Save: return doSave(c);
    case Kind::Delete: return doDelete(c);
    case Kind::Patch: return doPatch(c);
    case Kind::TaskStart: return doTaskStart(c);
    case Kind::TaskStop: return doTaskStop(c);
    case Kind::Fixture: return doFixture(c);
    case Kind::Special: return row->special ? row->special(c) : fail(1, QStringLiteral("暂不支持"));
    }
    return fail(1, QStringLiteral("暂不支持"));
}

// The fields an ending job sets on its record, as the record is then (ArticleMethods.cpp: article tasks work on
// the article as last saved).
Json jobOutcome(Env& env, const QString& coll, const Json& done, const Json& record);

void finishDueJobs(Env& env)
{
    for (const Store::Job& job : env.store.dueJobs(nowMs(env))) {
        // Dropped first, so a job whose record has been deleted disappears too, and the next step
        // added below under the same record is not dropped with it.
        env.store.dropJob(job.coll, job.id);
        auto rec = env.store.get(job.coll, job.id);
        if (!rec)
            continue;
        const Json done = jobOutcome(env, job.coll, job.done, *rec);
        // A task of several steps carries its next step under "then": the message advances before it clears.
        for (auto it = done.begin(); it != done.end(); ++it)
            if (it.key() != "then")
                (*rec)[it.key()] = it.value();
        env.store.put(job.coll, *rec);
        // The next step is timed from now, not from when this one was due: with the default jobMs
        // of 3000 it falls due three seconds after this pass.
        if (const Json* then = json::find(done, "then"); then && then->is_object())
            env.store.addJob({job.coll, job.id, nowMs(env) + env.jobMs, *then});
    }
    advanceSeoPushes(env);
}

} // namespace standin
