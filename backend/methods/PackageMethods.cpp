// app.*, ad.*, script.*, web.ai.build: site packages, their groups, AI-built sites and prompt history.
#include "methods/MethodTable.h"

#include "methods/Call.h"
#include "methods/Generic.h"
#include "methods/Support.h"

#include "FormDecode.h"

#include <QCryptographicHash>
#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace standin {
namespace {

Json webAiBuild(Call& c)
{
    Json fields = recordFields(c);
    fields["status"] = 1;
    fields["content"] = QStringLiteral("<h1>%1</h1><p>%2 %3 %4</p>")
                            .arg(qtextOf(c.form, "title"), qtextOf(c.form, "style"), qtextOf(c.form, "color"),
                                 qtextOf(c.form, "layout"))
                            .toStdString();
    Json rec = saveRecord(c, "ai_site", 0, fields);
    return rec.is_null() ? fail(1, "保存失败") : ok({{"web", present(c, "ai_site", rec)}});
}

// The banners point at a picture the stand-in serves itself: nothing is fetched from elsewhere.
Json adSearch(Call& c)
{
    const QString dir = publicDir(c.env.dataDir) + "/ads";
    const QString file = dir + "/host_1.png";
    if (!QFileInfo::exists(file)) {
        QDir().mkpath(dir);
        QImage banner(700, 400, QImage::Format_RGB32);
        banner.fill(QColor(0x2f, 0x6f, 0xeb));
        banner.save(file, "PNG");
    }
    Json r = doFixture(c);
    for (Json& ad : r["ad_list"])
        for (const char* f : {"img_url", "click_url"})
            if (const std::string u = textOf(ad, f); !u.empty() && u[0] == '/')
                ad[f] = c.env.baseUrl.toStdString() + u;
    return r;
}

// The script goes back as "content" (its JSON text) with its "language", as the pickers read it.
Json scriptHistoryAdd(Call& c)
{
    const std::string script = textOf(c.form, "script");
    const std::optional<Json> parsed = parseBounded(script);
    if (!parsed || !parsed->is_object())
        return fail(1, QStringLiteral("指令格式错误"));
    const std::string name = textOf(c.form, "name");
    // The same script saved again moves to the top instead of repeating.
    QList<qint64> same;
    for (const Json& h : c.env.store.all("script_history"))
        if (textOf(h, "name") == name && textOf(h, "content") == script)
            same.append(intOf(h, "id"));
    c.env.store.remove("script_history", same);
    Json fields = {{"name", name},
                   {"title", QDateTime::fromMSecsSinceEpoch(nowMs(c.env)).toString("yyyy-MM-dd HH:mm:ss").toStdString()},
                   {"language", textOf(*parsed, "language")},
                   {"content", script}};
    return saveRecord(c, "script_history", 0, fields).is_null() ? fail(1, QStringLiteral("保存失败")) : ok();
}

Json appPackAdd(Call& c)
{
    const QString path = qtextOf(c.form, "pack_path");
    if (!path.endsWith(".zvt.gz"))
        return fail(1, QStringLiteral("请选择.zvt.gz格式的网站包"));
    QFile in(path);
    if (!QFileInfo(path).isFile() || !in.open(QIODevice::ReadOnly))
        return fail(1, QStringLiteral("无法读取网站包"));
    QCryptographicHash md5(QCryptographicHash::Md5);
    if (!md5.addData(&in))
        return fail(1, QStringLiteral("无法读取网站包"));
    const QString sum = QString::fromLatin1(md5.result().toHex());
    const QString stored = ensureSubdir(c.env, "packs") + "/" + sum + ".zvt.gz";
    QFile::remove(stored);
    if (!QFile::copy(path, stored))
        return fail(1, QStringLiteral("网站包保存失败"));
    auto old = findBy(c, "app_pack", "md5", sum.toStdString());
    const QString name = QFileInfo(path).fileName().chopped(7);
    Json fields = {{"md5", sum.toStdString()}, {"name", name.toStdString()}, {"base", name.toStdString()},
                   {"is_basic", false},        {"is_agent", false},          {"image", ""},
                   {"_path", stored.toStdString()}};
    return saveRecord(c, "app_pack", old ? intOf(*old, "id") : 0, fields).is_null() ? fail(1, "保存失败") : ok();
}

Json appPackPathGet(Call& c)
{
    const std::string md5 = textOf(c.form, "md5");
    if (auto rec = findBy(c, "app_pack", "md5", md5))
        return ok({{"pack_path", textOf(*rec, "_path")}});
    for (const char* f : {"basic_apps", "agent_apps"})
        for (const Json& a : fixture(f))
            if (textOf(a, "md5") == md5)
                return ok({{"pack_path", (c.env.dataDir + "/packs/" + QString::fromStdString(md5) + ".zvt.gz").toStdString()}});
    return fail(1, QStringLiteral("网站包不存在"));
}

Json appGroupPackSearch(Call& c)
{
    QSet<QString> md5s;
    const QList<qint64> groups = idsOf(c.form, "g_ids");
    for (qint64 g : groups)
        if (auto rec = c.env.store.get("app_group", g))
            for (const QString& m : textList(*rec, "md5s"))
                md5s.insert(m);
    std::vector<Json> packs;
    for (Json& p : c.env.store.all("app_pack"))
        if (groups.isEmpty() || md5s.contains(qtextOf(p, "md5")))
            packs.push_back(present(c, "app_pack", p));
    return ok({{"app_pack_list", packs}});
}

} // namespace

const std::vector<MethodRow>& packageMethods()
{
    static const std::vector<MethodRow> t{
        {.name = "app.basic.search", .kind = Kind::Fixture, .key = "app_list", .asc = true, .fixture = "basic_apps"},
        {.name = "app.agent.search", .kind = Kind::Fixture, .key = "app_list", .filter = "cid_list[]:cid", .paged = 20, .asc = true, .fixture = "agent_apps"},
        {.name = "app.agent.cate.search", .kind = Kind::Fixture, .key = "cate_list", .asc = true, .fixture = "agent_cates"},
        {.name = "app.pack.search", .kind = Kind::List, .coll = "app_pack", .key = "app_pack_list"},
        {.name = "app.pack.add", .special = appPackAdd},
        {.name = "app.pack.delete", .kind = Kind::Delete, .coll = "app_pack", .id = "md5", .by = true},
        {.name = "app.pack.path.get", .special = appPackPathGet},
        {.name = "app.group.search", .kind = Kind::List, .coll = "app_group", .key = "group_list", .asc = true},
        {.name = "app.group.get", .kind = Kind::Get, .coll = "app_group", .key = "group"},
        {.name = "app.group.save", .kind = Kind::Save, .coll = "app_group", .key = "group", .lists = "md5s"},
        {.name = "app.group.delete", .kind = Kind::Delete, .coll = "app_group"},
        {.name = "app.group.pack.search", .special = appGroupPackSearch},
        {.name = "ad.search", .key = "ad_list", .filter = "position", .asc = true, .fixture = "ads", .special = adSearch},
        {.name = "web.ai.build", .special = webAiBuild},
        {.name = "script.history.add", .coll = "script_history", .special = scriptHistoryAdd},
        {.name = "script.history.search", .kind = Kind::List, .coll = "script_history", .key = "script_list", .filter = "name"},
        {.name = "script.history.delete", .kind = Kind::Delete, .coll = "script_history"},
    };
    return t;
}

} // namespace standin
