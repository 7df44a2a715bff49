#include "methods/MethodTable.h"

#include "FormDecode.h"
#include "methods/Call.h"
#include "methods/Generic.h"

#include <QHash>
#include <QSet>

namespace standin {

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
        for (std::string_view j : {r.defaults, r.set, r.done})
            if (!j.empty() && !(json::parse(j) && json::parse(j)->is_object()))
                errors << name + ": option is not a JSON map: " + qs(j);
        if (r.kind == Kind::Fixture && !hasFixture(r.fixture))
            errors << name + ": no fixture " + qs(r.fixture);
        if (r.kind == Kind::Special && !r.special)
            errors << name + ": no handler";
        if (r.kind != Kind::Special && r.kind != Kind::Fixture && r.coll.empty())
            errors << name + ": no collection";
        if (!r.each.empty() && qs(r.each).split(':').size() != 2)
            errors << name + ": each needs list:item";
    }
    return errors.join('\n');
}

const MethodRow* findMethod(std::string_view name)
{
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
    return row->json.empty() ? QStringList() : qs(row->json).split('|');
}

QString publicDir(const QString& dataDir) { return dataDir + "/files"; }
QString uploadDir(const QString& dataDir) { return dataDir + "/uploads"; }

namespace {

// Methods that answer without an access token.
bool isOpenMethod(std::string_view m)
{
    return m == "api.init" || m == "api.pid.get" || m == "admin.auth" || m == "admin.login" || m == "admin.get"
        || m == "captcha.forget.send" || m == "admin.forget";
}

} // namespace

Json handleRequest(Env& env, const Json& form)
{
    const std::string method = textOf(form, "method");
    if (method.empty())
        return fail(1, QStringLiteral("缺少method参数"));
    const MethodRow* row = findMethod(method);
    if (!row)
        return fail(1, QStringLiteral("未知的方法：%1").arg(QString::fromStdString(method).left(80)));
    if (!env.initialised && method != "api.init" && method != "api.pid.get")
        return fail(17, QStringLiteral("请先初始化"));

    Call c{env, *row, form, env.store.session(qtextOf(form, "access_token"))};
    // A set-up sign-in (no administrator yet) is worth something only until the first administrator exists.
    if (c.session && c.session->adminId == 0 && env.store.count("admin") > 0)
        c.session.reset();
    const bool firstRunAdd = method == "admin.add" && env.store.count("admin") == 0;
    if (!c.session && !isOpenMethod(method) && !firstRunAdd)
        return fail(2, QStringLiteral("登录已失效，请重新登录"));

    decodeJsonFields(c.form, jsonFieldsOf(method));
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

void finishDueJobs(Env& env)
{
    for (const Store::Job& job : env.store.dueJobs(nowMs(env))) {
        if (auto rec = env.store.get(job.coll, job.id)) {
            for (auto it = job.done.begin(); it != job.done.end(); ++it)
                (*rec)[it.key()] = it.value();
            env.store.put(job.coll, *rec);
        }
        env.store.dropJob(job.coll, job.id);
    }
}

} // namespace standin
