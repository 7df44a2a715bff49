// app.*, ad.*, script.*, web.ai.build: site packages, their groups, AI-built sites and prompt history.
#include "methods/MethodTable.h"

#include "methods/Call.h"
#include "methods/Generic.h"
#include "methods/Support.h"

#include "FormDecode.h"

#include <QColor>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <iterator>

namespace standin {
namespace {

// A generated site takes a while, and now and then the AI service refuses: every third first try fails, so
// the page's retry shows. The site's page is written to the public folder as its preview.
Json webAiBuild(Call& c)
{
    // The count is kept in the store and rises on every call, refused calls and rebuilds included.
    const qint64 calls = c.env.store.setting(QStringLiteral("ai_build_calls")).toLongLong() + 1;
    c.env.store.setSetting(QStringLiteral("ai_build_calls"), QString::number(calls));
    // Half a job's time, held between 50 and 1500 ms: the default 3000 gives 1500, and a jobMs of
    // 20 gives 50.
    const int delay = std::clamp(c.env.jobMs / 2, 50, 1500);
    if (qtextOf(c.form, "domain").trimmed().isEmpty())
        return fail(1, QStringLiteral("请输入域名"));
    // Calls 2, 5, 8 and so on are refused. A rebuild is never refused here, though it moves the
    // count on for later calls.
    if (!boolOf(c.form, "rebuild") && calls % 3 == 2) {
        Json refused = fail(1, QStringLiteral("AI接口繁忙，请稍后重试"));
        refused[kReplyAfterMs] = delay;
        return refused;
    }
    Json fields = recordFields(c);
    fields["status"] = 1;
    // The request's texts are escaped because they land inside HTML. Passing them in one arg()
    // call fills all places at once, so a title that contains "%2" is not itself filled in.
    const QString page = QStringLiteral("<!doctype html><meta charset=\"utf-8\"><title>%1</title><h1>%1</h1><p>%2</p>"
                                        "<p>%3</p><p>%4</p><p>%5</p>")
                             .arg(qtextOf(c.form, "title").toHtmlEscaped(), qtextOf(c.form, "style").toHtmlEscaped(),
                                  qtextOf(c.form, "color").toHtmlEscaped(), qtextOf(c.form, "layout").toHtmlEscaped(),
                                  qtextOf(c.form, "script_link").toHtmlEscaped());
    fields["content"] = page.toStdString();
    // Saved a first time with id 0 to get a new record, because the page's file name and address
    // need its id.
    Json rec = saveRecord(c, "ai_site", 0, fields);
    if (rec.is_null())
        return fail(1, "保存失败");
    // The address and the file below must name the same place: "/files" in the address stands for
    // publicDir, so record 7 is ai_sites/7.html in both.
    const QString rel = QStringLiteral("/files/ai_sites/%1.html").arg(intOf(rec, "id"));
    QDir().mkpath(publicDir(c.env.dataDir) + "/ai_sites");
    QFile out(publicDir(c.env.dataDir) + "/ai_sites/" + QString::number(intOf(rec, "id")) + ".html");
    if (out.open(QIODevice::WriteOnly))
        out.write(page.toUtf8());
    rec["preview"] = (c.env.baseUrl + rel).toStdString();
    // Stored a second time, now with the preview address that could not be known before the record
    // had an id.
    c.env.store.put("ai_site", rec);
    Json answer = ok({{"web", present(c, "ai_site", rec)}});
    answer[kReplyAfterMs] = delay;
    return answer;
}

// --- pictures: package covers and the home page's two tiles, drawn into the public folder when first fetched ---

constexpr int kCoverCount = 8;
// Size to which agentCatalogue fills the online catalogue, the fixtures counted in. At 50 a page,
// 120 packages make pages of 50, 50 and 20.
constexpr int kAgentPackages = 120;
// A site package holds a whole site: bounded well above any real one, far below the disk.
constexpr qint64 kMaxPackageBytes = qint64(2) << 30;

// One drawable picture: name is the file name without its ending, and hue is the angle in degrees
// where its gradient starts.
struct Picture {
    const char* name;
    int hue;
};
// The covers must come first, in a run of kCoverCount, because coverFor uses its result as an
// index into this array. The tiles follow and are reached by name only.
constexpr Picture kPictures[] = {{"cover_0", 0},   {"cover_1", 45},  {"cover_2", 90},  {"cover_3", 135},
                                 {"cover_4", 180}, {"cover_5", 225}, {"cover_6", 270}, {"cover_7", 315},
                                 {"tile_ai", 230}, {"tile_random", 20}};
// Stops the build when a picture is added or removed without kCoverCount being kept in step.
static_assert(std::size(kPictures) == kCoverCount + 2);

// The public path of a picture. coverFor hands it out and drawPackagePicture compares requests
// against it, so both have to build it here.
QString picturePath(const QString& name) { return "/files/covers/" + name + ".png"; }

// Maps any number to a cover, the same one each time. The second modulo handles negative numbers,
// for which % gives a negative rest: -1 becomes -1, then 7, so cover_7.
QString coverFor(int n)
{
    const int i = ((n % kCoverCount) + kCoverCount) % kCoverCount;
    return picturePath(QString::fromLatin1(kPictures[i].name));
}

// Fixture packages as the catalogue sends them: full picture addresses.
Json withCover(const Env& env, Json app, int n)
{
    // A picture the package already names is kept; only a missing one is filled in.
    if (textOf(app, "image").empty())
        app["image"] = (env.baseUrl + coverFor(n)).toStdString();
    return app;
}

// The package file of a catalogue package, fetched on first use as the real backend downloads it.
std::optional<QString> catalogueFile(const Env& env, const Json& app)
{
    const QString md5 = qtextOf(app, "md5");
    // The md5 becomes a file name below, so one with a slash or a dot is refused: it could lead
    // out of the packs folder.
    if (md5.isEmpty() || md5.contains('/') || md5.contains('.'))
        return std::nullopt;
    const QString file = ensureSubdir(env, "packs") + "/" + md5 + ".zvt.gz";
    if (!QFileInfo::exists(file)) {
        QFile out(file);
        // The file is made here from a small manifest, not downloaded. It carries the md5 the
        // catalogue lists, which is not computed from these bytes.
        const Json manifest = {{"name", textOf(app, "name")}, {"base", textOf(app, "base")}, {"md5", md5.toStdString()}};
        const QByteArray bytes = packageFile(QStringLiteral("manifest.json"), QByteArray::fromStdString(json::dump(manifest)));
        if (bytes.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return std::nullopt;
    }
    return file;
}

// Basic packages are never looked up: each carries the path of its file, which the installation sends.
Json appBasicSearch(Call& c)
{
    std::vector<Json> apps;
    int n = 0;
    for (Json a : fixture("basic_apps")) {
        // A package whose file cannot be made is still listed, only without a "path".
        if (auto file = catalogueFile(c.env, a))
            a["path"] = file->toStdString();
        apps.push_back(withCover(c.env, a, n++));
    }
    return ok({{"app_list", apps}});
}

// The online catalogue: the fixtures, then enough generated packages for several pages of 50.
std::vector<Json> agentCatalogue(const Env& env)
{
    static const char* const themes[] = {"企业官网", "外贸商城", "资讯门户", "个人博客", "餐饮美食", "教育培训"};
    std::vector<Json> all;
    int n = 0;
    // n runs on from the fixtures into the generated packages, so the covers keep cycling and the
    // total stops at kAgentPackages.
    for (const Json& a : fixture("agent_apps"))
        all.push_back(withCover(env, a, n++));
    for (; n < kAgentPackages; ++n) {
        Json a = Json::object();
        a["id"] = 100 + n;
        // The hash of the running number, not of a file. It comes out the same on each call, which
        // lets appPackPathGet find a package that an earlier search listed.
        a["md5"] = QString::fromLatin1(QCryptographicHash::hash(QByteArray::number(n), QCryptographicHash::Md5).toHex())
                       .toStdString();
        a["name"] = QStringLiteral("%1模板 %2").arg(QString::fromUtf8(themes[n % 6])).arg(n).toStdString();
        a["base"] = "WordPress";
        // Alternates between two categories: even n gives 1, odd n gives 2.
        a["cid"] = 1 + n % 2;
        // Month and day are derived from n and padded to two digits: n = 13 gives 1 + 1 = 2 and 1
        // + 13 = 14, so "25.02.14".
        a["version"] = QStringLiteral("25.%1.%2").arg(1 + n % 12, 2, 10, QChar('0')).arg(1 + n % 28, 2, 10, QChar('0')).toStdString();
        a["is_agent"] = true;
        all.push_back(withCover(env, a, n));
    }
    return all;
}

// Filters the whole catalogue by category first and cuts the page afterwards. No categories asked
// for means all of them.
Json appAgentSearch(Call& c)
{
    const QList<qint64> cids = idsOf(c.form, "cid_list");
    std::vector<Json> hits;
    for (Json& a : agentCatalogue(c.env))
        if (cids.isEmpty() || cids.contains(intOf(a, "cid")))
            hits.push_back(std::move(a));
    // Counted before the page is cut, so the caller can work out how many pages there are.
    const qint64 total = qint64(hits.size());
    const auto [from, to] = pageWindow(total, intOf(c.form, "page", 1), intOf(c.form, "page_size", 50));
    return ok({{"app_list", std::vector<Json>(hits.begin() + from, hits.begin() + to)}, {"total", total}});
}

// Creates a group when id is 0 and changes an existing one when it is positive. The md5 list is
// stored as sent, without checking that such packages exist.
Json appGroupSave(Call& c)
{
    const QString name = qtextOf(c.form, "name").trimmed();
    if (name.isEmpty())
        return fail(1, QStringLiteral("请输入分组名称"));
    const QStringList md5s = textList(c.form, "md5s");
    const qint64 id = intOf(c.form, "id");
    if (id > 0 && !c.env.store.get("app_group", id))
        return fail(1, QStringLiteral("分组不存在"));
    Json list = Json::array();
    for (const QString& m : md5s)
        list.push_back(m.toStdString());
    // "total" is the stored length of "md5s". Whoever changes the list must update it as well, as
    // appPackDelete does.
    Json fields = {{"name", name.toStdString()}, {"md5s", list}, {"total", qint64(md5s.size())}};
    Json rec = saveRecord(c, "app_group", id, fields);
    return rec.is_null() ? fail(1, "保存失败") : ok({{"group", present(c, "app_group", rec)}});
}

// The banners point at a picture the stand-in serves itself: nothing is fetched from elsewhere.
Json adSearch(Call& c)
{
    const QString dir = publicDir(c.env.dataDir) + "/ads";
    const QString file = dir + "/host_1.png";
    // Drawn on the first search only; later searches find the file and leave it alone.
    if (!QFileInfo::exists(file)) {
        QDir().mkpath(dir);
        QImage banner(700, 400, QImage::Format_RGB32);
        banner.fill(QColor(0x2f, 0x6f, 0xeb));
        banner.save(file, "PNG");
    }
    // The handler only wraps the generic fixture reply, which is why its table row is Special and
    // still names a fixture.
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
    // Parsed only to check the script and to read its title fields and language. What gets stored
    // is the original text.
    const std::optional<Json> parsed = parseBounded(script);
    if (!parsed || !parsed->is_object())
        return fail(1, QStringLiteral("指令格式错误"));
    // The request's "name" says which history the entry belongs to. It is kept as "_history"
    // because the record's own "name" is the label built below.
    const std::string history = textOf(c.form, "name");
    // The same script saved again moves to the top instead of repeating.
    QList<qint64> same;
    // Same means the same history and exactly the same text: a script that differs by one space is
    // a new entry.
    for (const Json& h : c.env.store.all("script_history"))
        if (textOf(h, "_history") == history && textOf(h, "content") == script)
            same.append(intOf(h, "id"));
    c.env.store.remove("script_history", same);
    // Each entry is named by when it was saved and what it asks, so a picker can tell the entries apart.
    const QString when = QDateTime::fromMSecsSinceEpoch(nowMs(c.env)).toString("yyyy-MM-dd HH:mm:ss");
    QString ask;
    // The first of these fields with any text wins, in this order. Line breaks and runs of spaces
    // are folded before the cut to 30 characters, so the label stays on one line.
    for (const char* f : {"script_title", "title", "script", "prompt", "content"})
        if (ask.isEmpty())
            ask = qtextOf(*parsed, f).simplified().left(30);
    // With nothing to quote from the script, the label is the time alone.
    Json fields = {{"name", (ask.isEmpty() ? when : when + "  " + ask).toStdString()},
                   {"title", when.toStdString()},
                   {"language", textOf(*parsed, "language")},
                   {"content", script},
                   {"_history", history}};
    return saveRecord(c, "script_history", 0, fields).is_null() ? fail(1, QStringLiteral("保存失败")) : ok();
}

// Checks the right, the ending and the package itself before copying anything. The copy is named
// by the md5 of its bytes, so importing the same file again updates the one record instead of
// adding a second.
Json appPackAdd(Call& c)
{
    // Importing packages is the main administrator's right, and the first start's: a set-up sign-in (id 0) is
    // only good while no administrator exists.
    if (!c.session || c.session->adminId > 1)
        return fail(1, QStringLiteral("仅主管理员可导入站包"));
    const QString path = qtextOf(c.form, "pack_path");
    const QString file = QFileInfo(path).fileName();
    if (!path.endsWith(".zvt.gz"))
        return fail(1, aboutFile(file, QStringLiteral("请选择.zvt.gz格式的网站包")));
    if (const QString why = packageRefusal(path, kMaxPackageBytes); !why.isEmpty())
        return fail(1, aboutFile(file, why));
    QFile in(path);
    // Reads the file through the hash as a stream, so a package of up to 2 GiB need not fit in
    // memory.
    QCryptographicHash md5(QCryptographicHash::Md5);
    if (!in.open(QIODevice::ReadOnly) || !md5.addData(&in))
        return fail(1, aboutFile(file, QStringLiteral("文件无法读取")));
    const QString sum = QString::fromLatin1(md5.result().toHex());
    // Drops the seven characters of ".zvt.gz", whose presence was checked above: "shop.zvt.gz"
    // becomes "shop".
    const QString name = file.chopped(7);
    // A package is its content: the same bytes under another name are the package already listed.
    auto old = findBy(c, "app_pack", "md5", sum.toStdString());
    // Only a different name is refused. The same content under the same name goes on and refreshes
    // the stored copy and its record.
    if (old && textOf(*old, "name") != name.toStdString())
        return fail(1, aboutFile(file, QStringLiteral("与本地站包「%1」内容相同，无需重复导入").arg(qtextOf(*old, "name"))));
    const QString stored = ensureSubdir(c.env, "packs") + "/" + sum + ".zvt.gz";
    // QFile::copy does not overwrite, so a copy left from an earlier import has to go first.
    QFile::remove(stored);
    if (!QFile::copy(path, stored))
        return fail(1, QStringLiteral("网站包保存失败"));
    // The cover follows from the first hex digit's character code, so a package keeps its picture:
    // "d" is 100, and 100 % 8 = 4 gives cover_4. The image is stored as a path without the base
    // address, unlike in the catalogue.
    Json fields = {{"md5", sum.toStdString()}, {"name", name.toStdString()}, {"base", name.toStdString()},
                   {"is_agent", false},
                   {"image", coverFor(int(sum.at(0).unicode())).toStdString()},
                   {"_path", stored.toStdString()}};
    return saveRecord(c, "app_pack", old ? intOf(*old, "id") : 0, fields).is_null() ? fail(1, "保存失败") : ok();
}

// A local package goes with its file, and out of the groups that held it.
Json appPackDelete(Call& c)
{
    const std::string md5 = textOf(c.form, "md5");
    // An empty md5 is treated as not found without a lookup, so it cannot match a record that has
    // none.
    auto rec = md5.empty() ? std::nullopt : findBy(c, "app_pack", "md5", md5);
    if (!rec)
        return fail(1, QStringLiteral("站包不存在"));
    // The path comes from the record, so the file is removed only if confined() accepts it for the
    // packs folder. If it does not, the record and the group entries still go.
    if (auto file = confined(qtextOf(*rec, "_path"), ensureSubdir(c.env, "packs")))
        QFile::remove(*file);
    for (Json g : c.env.store.all("app_group")) {
        Json kept = Json::array();
        for (const Json& m : listField(g, "md5s"))
            if (scalarText(m) != md5)
                kept.push_back(m);
        // A group that did not hold the package is not written again.
        if (kept.size() == listField(g, "md5s").size())
            continue;
        // Count and list change together: deleting "a" from ["a", "b"] leaves ["b"] and a total of
        // 1.
        g["total"] = qint64(kept.size());
        g["md5s"] = kept;
        c.env.store.put("app_group", g);
    }
    c.env.store.remove("app_pack", {intOf(*rec, "id")});
    return ok({{"total", 1}});
}

// Looks among the imported packages first, then in the online and basic catalogues, so an imported
// package wins over a catalogue one with the same md5.
Json appPackPathGet(Call& c)
{
    const std::string md5 = textOf(c.form, "md5");
    if (auto rec = findBy(c, "app_pack", "md5", md5)) {
        // The record is there but its file is gone. This is reported at once, without trying the
        // catalogues.
        if (!QFileInfo(qtextOf(*rec, "_path")).isFile())
            return fail(1, QStringLiteral("站包文件不存在，请重新上传。"));
        return ok({{"pack_path", textOf(*rec, "_path")}});
    }
    std::vector<Json> known = agentCatalogue(c.env);
    for (const Json& a : fixture("basic_apps"))
        known.push_back(a);
    for (const Json& a : known)
        if (textOf(a, "md5") == md5) {
            // May create the file now, as catalogue packages get theirs on first use.
            auto file = catalogueFile(c.env, a);
            return file ? ok({{"pack_path", file->toStdString()}}) : fail(1, QStringLiteral("网站包下载失败"));
        }
    return fail(1, QStringLiteral("网站包不存在"));
}

// Lists the imported packages that belong to at least one of the asked groups, each once even when
// several groups hold it. Without group ids it lists all of them.
Json appGroupPackSearch(Call& c)
{
    QSet<QString> md5s;
    const QList<qint64> groups = idsOf(c.form, "g_ids");
    // Ids of groups that no longer exist add nothing. If none of the asked groups holds a package,
    // the answer is empty, not the full list.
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

// Rows that give no kind are Special by default and so must name a handler, or checkMethodTable
// reports them. The history search filters on "_history", the field scriptHistoryAdd fills from
// the request's name.
const std::vector<MethodRow>& packageMethods()
{
    static const std::vector<MethodRow> t{
        {.name = "app.basic.search", .special = appBasicSearch},
        {.name = "app.agent.search", .special = appAgentSearch},
        {.name = "app.agent.cate.search", .kind = Kind::Fixture, .key = "cate_list", .asc = true, .fixture = "agent_cates"},
        {.name = "app.pack.search", .kind = Kind::List, .coll = "app_pack", .key = "app_pack_list"},
        {.name = "app.pack.add", .special = appPackAdd},
        {.name = "app.pack.delete", .coll = "app_pack", .id = "md5", .by = true, .special = appPackDelete},
        {.name = "app.pack.path.get", .special = appPackPathGet},
        {.name = "app.group.search", .kind = Kind::List, .coll = "app_group", .key = "group_list", .asc = true},
        {.name = "app.group.get", .kind = Kind::Get, .coll = "app_group", .key = "group"},
        {.name = "app.group.save", .special = appGroupSave},
        {.name = "app.group.delete", .kind = Kind::Delete, .coll = "app_group"},
        {.name = "app.group.pack.search", .special = appGroupPackSearch},
        {.name = "ad.search", .key = "ad_list", .filter = "position", .asc = true, .fixture = "ads", .special = adSearch},
        {.name = "web.ai.build", .special = webAiBuild},
        {.name = "script.history.add", .coll = "script_history", .special = scriptHistoryAdd},
        {.name = "script.history.search", .kind = Kind::List, .coll = "script_history", .key = "script_list", .filter = "name:_history"},
        {.name = "script.history.delete", .kind = Kind::Delete, .coll = "script_history"},
    };
    return t;
}

// Draws one of the known pictures if its file is not there yet. True means the path names a known
// picture, not that something was drawn or saved.
bool drawPackagePicture(const QString& dataDir, const QString& path)
{
    // Only an exact match counts, and the file name below is taken from the table, never from the
    // requested path.
    const auto known = std::find_if(std::begin(kPictures), std::end(kPictures),
                                    [&path](const Picture& p) { return picturePath(QString::fromLatin1(p.name)) == path; });
    if (known == std::end(kPictures))
        return false;
    const QString dir = publicDir(dataDir) + "/covers";
    // Has to mirror picturePath: publicDir is the "files" folder, so "/files/covers/cover_0.png"
    // is covers/cover_0.png inside it.
    const QString file = dir + "/" + QString::fromLatin1(known->name) + ".png";
    // exists() follows links and is false for one whose target is missing, so links need their own
    // test.
    const QFileInfo info(file);
    // Drawn once, and never through a link someone put in its place.
    if (info.exists() || info.isSymLink() || QFileInfo(dir).isSymLink())
        return true;
    QDir().mkpath(dir);
    const int hue = known->hue;
    QImage img(400, 300, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 400, 300);
    // The gradient runs from the picture's hue to one 40 degrees further, kept below 360 as QColor
    // requires: cover_7 goes from 315 to 355.
    g.setColorAt(0, QColor::fromHsv(hue % 360, 150, 235));
    g.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 200, 150));
    // A new QImage holds undefined pixels, so the gradient must cover the whole area before the
    // half-transparent shapes are drawn on it.
    p.fillRect(img.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawEllipse(QPointF(300, 80), 70, 70);
    p.setBrush(QColor(255, 255, 255, 120));
    p.drawRoundedRect(QRectF(40, 170, 220, 26), 6, 6);
    p.drawRoundedRect(QRectF(40, 210, 150, 18), 6, 6);
    // Ends the painting before the image is saved, while the painter would otherwise still be
    // active on it.
    p.end();
    img.save(file, "PNG");
    return true;
}

} // namespace standin
