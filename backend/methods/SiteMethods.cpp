// web.*, seo.*: sites, their groups and tasks, and the search engine settings.
#include "methods/MethodTable.h"

#include "methods/Call.h"
#include "methods/Generic.h"
#include "methods/Sheets.h"
#include "methods/Support.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QRegularExpression>

#include <algorithm>

namespace standin {
namespace {

// Group 1, the default group, always exists: the sites of a deleted group and the sites imported without a
// group go there.
constexpr qint64 kDefaultGroup = 1;

void ensureDefaultGroup(Env& env)
{
    if (!env.store.get("web_group", kDefaultGroup)) {
        Json def = {{"id", kDefaultGroup}, {"name", "默认分组"}};
        env.store.put("web_group", def);
    }
}

// The group a site may be put in: an existing group, else the default group.
qint64 groupOrDefault(Env& env, qint64 gid)
{
    ensureDefaultGroup(env);
    return gid > 0 && env.store.get("web_group", gid) ? gid : kDefaultGroup;
}

QHash<qint64, int> sitesPerGroup(const Env& env)
{
    QHash<qint64, int> counts;
    for (const auto& [id, w] : env.store.rows("web"))
        ++counts[intOf(w, "gid", kDefaultGroup)];
    return counts;
}

Json webGet(Call& c)
{
    std::optional<Json> rec;
    if (qint64 id = intOf(c.form, "web_id"); id > 0) {
        rec = c.env.store.get("web", id);
    } else {
        const qint64 host = intOf(c.form, "host_id");
        const std::string domain = textOf(c.form, "domain");
        for (Json& w : c.env.store.all("web"))
            if (intOf(w, "host_id") == host && !domain.empty() && fieldEquals(w, "domain", domain))
                rec = w;
    }
    if (!rec)
        return fail(1, QStringLiteral("网站不存在"));
    return ok({{"web", present(c, "web", *rec)}});
}

std::string hostName(const Call& c, qint64 hostId)
{
    auto host = c.env.store.get("host", hostId);
    return host ? textOf(*host, "name") : std::string();
}

Json webAdd(Call& c)
{
    const qint64 hostId = intOf(c.form, "host_id");
    if (!c.env.store.get("host", hostId))
        return fail(1, QStringLiteral("服务器不存在"));
    Json domains = domainList(qtextOf(c.form, "domain"));
    if (domains.empty())
        return fail(1, QStringLiteral("请输入域名"));
    Json fields = recordFields(c);
    // An AI-built site installs the generated site named by "app_pack", under its generated title.
    if (textOf(c.form, "app_base") == "AiBuild") {
        const auto generated = c.env.store.get("ai_site", qtextOf(c.form, "app_pack").toLongLong());
        if (!generated)
            return fail(1, QStringLiteral("生成的网站不存在，请重新生成"));
        if (textOf(fields, "title").empty())
            fields["title"] = textOf(*generated, "title");
    } else {
        // Every other site installs a package file the backend holds.
        const auto file = confined(qtextOf(c.form, "app_pack"), ensureSubdir(c.env, "packs"));
        if (!file || !QFileInfo(*file).isFile())
            return fail(1, QStringLiteral("站包文件不存在，请重新上传。"));
    }
    fields["domain"] = domains;
    fields["gid"] = groupOrDefault(c.env, intOf(c.form, "gid"));
    // The panel makes the site's root from its first domain, as an imported site has it.
    if (textOf(fields, "path").empty())
        fields["path"] = "/www/wwwroot/" + scalarText(domains[0]);
    fields["host_name"] = hostName(c, hostId);
    fields["status"] = 0;
    fields["article_remain"] = 0; // articles waiting to be published to the site
    Json rec = saveRecord(c, "web", 0, fields);
    if (rec.is_null())
        return fail(1, QStringLiteral("保存失败"));
    // The installation shows its steps: the message advances once, then clears with the site ready.
    const Json ready = {{"status", 1}, {"msg", ""}, {"tip", "网站安装完成"}};
    startTasks(c, "web", {intOf(rec, "id")}, QStringLiteral("正在安装网站"), {},
               {{"msg", "正在部署站包"}, {"tip", ""}, {"then", ready}});
    return ok();
}

Json webEdit(Call& c)
{
    const qint64 id = intOf(c.form, "web_id");
    auto rec = c.env.store.get("web", id);
    if (!rec)
        return fail(1, QStringLiteral("网站不存在"));
    if (json::find(c.form, "title"))
        (*rec)["title"] = textOf(c.form, "title");
    // No group (0) or one that is gone keeps the site where it is.
    if (const qint64 gid = intOf(c.form, "gid"); gid > 0 && c.env.store.get("web_group", gid))
        (*rec)["gid"] = gid;
    Json domains = domainList(qtextOf(c.form, "domain"));
    const bool domainChanged = !domains.empty() && domains != rec->value("domain", Json::array());
    touch(c.env, *rec);
    c.env.store.put("web", *rec);
    if (domainChanged)
        startTasks(c, "web", {id}, QStringLiteral("即将替换整站域名"), QStringLiteral("域名替换完成"), {{"domain", domains}});
    return ok({{"web", present(c, "web", *c.env.store.get("web", id))}});
}

Json webImport(Call& c)
{
    const qint64 hostId = intOf(c.form, "host_id");
    if (!c.env.store.get("host", hostId))
        return fail(1, QStringLiteral("服务器不存在"));
    const std::string name = textOf(c.form, "bt_web_name");
    if (name.empty())
        return fail(1, QStringLiteral("网站名称不能为空"));
    // A domain is one site: the panel's site imported before stays the one it is.
    if (findBy(c, "web", "domain", name))
        return fail(1, QStringLiteral("%1已在网站列表中，无需重复导入").arg(QString::fromStdString(name)));
    Json fields = {{"host_id", hostId},       {"host_name", hostName(c, hostId)}, {"bt_sid", intOf(c.form, "bt_sid")},
                   {"domain", Json::array({name})}, {"title", name},           {"path", textOf(c.form, "path")},
                   {"app_base", "导入"},  {"gid", groupOrDefault(c.env, intOf(c.form, "gid"))}, {"article_remain", 0}};
    return saveRecord(c, "web", 0, fields).is_null() ? fail(1, "保存失败") : ok();
}


QString firstDomain(const Json& web)
{
    const Json d = listField(web, "domain");
    return d.empty() ? QString() : QString::fromStdString(scalarText(d[0]));
}

Json webSqlMake(Call& c)
{
    Json domains = Json::array();
    QString script;
    const QString sql = qtextOf(c.form, "script");
    for (const Json& w : selectedRecords(c, "web")) {
        domains.push_back(firstDomain(w).toStdString());
        script += QStringLiteral("-- %1\n%2\n\n").arg(firstDomain(w), sql);
    }
    return ok({{"domain_list", domains}, {"script", script.trimmed().toStdString()}, {"all_same", false}});
}

Json webSqlExcelDemo(Call& c)
{
    Sheet rows{{QStringLiteral("domain"), QStringLiteral("sql")}};
    for (const QString& d : textList(c.form, "domain_list"))
        rows << QStringList{d, QString()};
    auto path = writeSheetExport(c.env, "sql_demo.xlsx", rows);
    return path ? ok({{"excel_path", path->toStdString()}}) : fail(1, QStringLiteral("文件写入失败"));
}

Json webSqlExcelMake(Call& c)
{
    QString refusal;
    const QString given = qtextOf(c.form, "excel_path");
    const QString name = QFileInfo(given).fileName();
    const auto path = userFilePath(c.env, given, UserFile::Table, 16 << 20, refusal);
    if (!path)
        return fail(1, aboutFile(name, refusal));
    const auto rows = readTableFile(*path, 16 << 20, &refusal);
    if (!rows)
        return fail(1, aboutFile(name, refusal));
    QString script;
    for (qsizetype i = 1; i < rows->size(); ++i)
        if (rows->at(i).size() >= 2 && !rows->at(i)[1].isEmpty())
            script += QStringLiteral("-- %1\n%2\n\n").arg(rows->at(i)[0], rows->at(i)[1]);
    if (script.isEmpty())
        return fail(1, aboutFile(name, QStringLiteral("表格中没有可用的SQL")));
    return ok({{"script", script.trimmed().toStdString()}});
}

Json webTdkMake(Call& c)
{
    Json lines = Json::array();
    for (const Json& w : selectedRecords(c, "web")) {
        const QString title = qtextOf(w, "title");
        lines.push_back(QStringLiteral("%1||%2||%2||%2||%2").arg(firstDomain(w), title).toStdString());
    }
    return ok({{"tdk_list", lines}});
}

Json webTdkRun(Call& c)
{
    int n = 0;
    for (const QString& line : textList(c.form, "tdk_list")) {
        const QStringList p = line.split("||");
        if (p.size() != 5)
            continue;
        if (auto w = findBy(c, "web", "domain", p[0].toStdString()))
            n += startTasks(c, "web", {intOf(*w, "id")}, QStringLiteral("正在更新TDK"), QStringLiteral("TDK更新完成"),
                            {{"title", p[1].toStdString()},
                             {"subtitle", p[2].toStdString()},
                             {"keywords", p[3].toStdString()},
                             {"description", p[4].toStdString()}});
    }
    return n ? ok({{"total", n}}) : fail(1, QStringLiteral("没有匹配的网站"));
}

// A push task's site choice as the picker made it: the selection model with its group and search text. Sent
// back inside the settings form it arrives field by field, an empty list gone and a list of one a scalar.
Json siteChoice(const Json& sent)
{
    Json f = sent.is_object() ? sent : Json::object();
    f["check_all"] = boolOf(f, "check_all");
    for (const char* k : {"check_ids", "uncheck_ids"}) {
        Json ids = Json::array();
        for (qint64 id : idsOf(f, k))
            ids.push_back(id);
        f[k] = ids;
    }
    f["gid"] = std::max<qint64>(0, intOf(f, "gid"));
    f["keyword"] = textOf(f, "keyword");
    return f;
}

// The sites a push task's choice names: the picker lists the running sites (status 1) of its group and search.
QList<qint64> chosenSites(const Call& c, const Json& choice)
{
    static const MethodRow row{.name = "seo.sites", .coll = "web", .filter = "status[] gid ~domain|title", .sel = Sel::Ticked};
    Json form = choice;
    form["status"] = Json::array({1});
    Json words = Json::array();
    for (const QString& w : qtextOf(choice, "keyword").split(' ', Qt::SkipEmptyParts))
        words.push_back(w.toStdString());
    form["keywords"] = words;
    const Call sel{c.env, row, form, c.session};
    return selection(sel, "web");
}

// A running push task pushes one address a round, a round every two seconds. Each of its sites takes at most
// "bing_web" home pages and "bing_article" articles a day, each address with "link_prefix" appended (every x of it
// a random character). What a round pushed is written down when it pushes: the log lists those lines, so a later
// choice of sites leaves the past as it was.
constexpr qint64 kPushRoundMs = 2000;
// A task found this late (the backend was not running) goes on from now rather than making up the rounds missed.
constexpr qint64 kPushLateMs = 60000;
constexpr const char* kPushNext = "_push_next";   // when the next round is due (ms)
constexpr const char* kPushRound = "_push_round"; // rounds that pushed or were refused
constexpr const char* kPushDay = "_push_day";     // the day the counts below belong to
constexpr const char* kPushDone = "_push_done";   // site id -> [home pages, articles] pushed that day
constexpr const char* kPushPost = "_push_post";   // site id -> the last article number pushed
constexpr const char* kPushNote = "_push_note";   // the day and reason of the last once-a-day line

QString pushSuffix(const QString& pattern)
{
    static const char chars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString out = pattern;
    for (QChar& ch : out)
        if (ch == QLatin1Char('x'))
            ch = QLatin1Char(chars[QRandomGenerator::global()->bounded(int(sizeof chars) - 1)]);
    return out;
}

void addPushLine(Env& env, qint64 task, const char* base, const QString& line)
{
    Json rec = {{"seo_id", task}, {"base", base}, {"line", line.toStdString()}};
    env.store.insert("seo_log", rec);
}

// One round of task at the moment at; the task's bookkeeping changes in place.
void pushRound(const Call& c, Json& task, qint64 at)
{
    const qint64 id = intOf(task, "id");
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(at);
    const QString time = when.toString("yyyy-MM-dd HH:mm:ss");
    const std::string day = when.toString("yyyy-MM-dd").toStdString();
    if (textOf(task, kPushDay) != day) {
        task[kPushDay] = day;
        task[kPushDone] = Json::object();
    }
    // Said once a day, not every round.
    auto note = [&](const char* reason, const QString& text) {
        const std::string key = day + " " + reason;
        if (textOf(task, kPushNote) == key)
            return;
        task[kPushNote] = key;
        addPushLine(c.env, id, "日志", time + "  " + text);
    };
    std::vector<std::pair<qint64, QString>> sites;
    for (qint64 w : chosenSites(c, mapOf(task, "web_filter")))
        if (auto rec = c.env.store.get("web", w); rec && !firstDomain(*rec).isEmpty())
            sites.emplace_back(w, firstDomain(*rec));
    if (sites.empty()) {
        note("none", QStringLiteral("[warning] 指定的网站不存在，本轮跳过"));
        return;
    }
    const qint64 homes = std::max<qint64>(0, intOf(task, "bing_web"));
    const qint64 articles = std::max<qint64>(0, intOf(task, "bing_article"));
    // Copies: a key added to the record moves its other values.
    Json done = mapOf(task, kPushDone);
    Json posts = mapOf(task, kPushPost);
    const qint64 round = intOf(task, kPushRound) + 1;
    // The sites take turns, from the one after the last round's.
    for (size_t k = 0; k < sites.size(); ++k) {
        const auto& [site, domain] = sites[size_t(round + qint64(k)) % sites.size()];
        const std::string key = std::to_string(site);
        const Json counts = listOf(done, key);
        const qint64 h = counts.size() > 0 ? json::toInt(counts[0]).value_or(0) : 0;
        const qint64 a = counts.size() > 1 ? json::toInt(counts[1]).value_or(0) : 0;
        if (h >= homes && a >= articles)
            continue;
        task[kPushRound] = round;
        if (round % 9 == 0) {
            addPushLine(c.env, id, "日志", time + QStringLiteral("  [warning] 必应接口繁忙，本轮跳过"));
            return;
        }
        QString url;
        if (h < homes) {
            url = QStringLiteral("https://%1/").arg(domain);
            done[key] = Json::array({h + 1, a});
        } else {
            const qint64 post = intOf(posts, key) + 1;
            posts[key] = post;
            url = QStringLiteral("https://%1/post-%2.html").arg(domain).arg(post);
            done[key] = Json::array({h, a + 1});
        }
        task[kPushDone] = done;
        task[kPushPost] = posts;
        url += pushSuffix(qtextOf(task, "link_prefix"));
        addPushLine(c.env, id, "日志", time + QStringLiteral("  [info] 第%1轮推送：提交 1 条链接 ").arg(round) + url);
        addPushLine(c.env, id, "必应", time + "  " + url + QStringLiteral(" 已推送"));
        return;
    }
    note("full", QStringLiteral("[info] 今日推送已完成：每个网站首页%1条、文章%2条，明日继续").arg(homes).arg(articles));
}

// The rounds of task due by now, pushed; whether it changed.
bool advancePush(const Call& c, Json& task)
{
    if (!boolOf(task, "auto_push"))
        return false;
    const qint64 now = nowMs(c.env);
    qint64 next = intOf(task, kPushNext);
    // A clock set back does not stall the task until it catches up.
    if (next <= 0 || now - next > kPushLateMs || next - now > kPushRoundMs)
        next = now;
    if (next > now)
        return false;
    for (int n = 0; next <= now && n < 100; ++n, next += kPushRoundMs)
        pushRound(c, task, next);
    task[kPushNext] = next;
    return true;
}

// The page sends the whole Bing settings form, or one change ("name", "web_filter", "auto_push").
Json seoSave(Call& c)
{
    // The rounds due so far push with the settings they were due under.
    advanceSeoPushes(c.env);
    const qint64 id = intOf(c.form, "id");
    std::optional<Json> task = id > 0 ? c.env.store.get("seo", id) : std::nullopt;
    if (id > 0 && !task)
        return fail(1, QStringLiteral("任务不存在"));
    Json fields = recordFields(c);
    if (json::find(fields, "web_filter"))
        fields["web_filter"] = siteChoice(fields["web_filter"]);
    // Started and stopped by "start" and "stop"; kept as the flag the page reads.
    if (const Json* a = json::find(fields, "auto_push"); a && a->is_string() && (*a == "start" || *a == "stop")) {
        const bool start = *a == "start";
        const bool wasRunning = task && boolOf(*task, "auto_push");
        fields["auto_push"] = start;
        if (start && !wasRunning) {
            fields["push_started"] = nowMs(c.env);
            fields[kPushNext] = nowMs(c.env);
        } else if (!start && wasRunning) {
            fields["push_stopped"] = nowMs(c.env);
        }
    }
    QString why;
    if (textOf(fields, "base") == "必应") {
        // The account lives in its own record, its cookies sealed like every other secret.
        Json account = {{"username", textOf(fields, "username")}, {"cookies", textOf(fields, "cookies")}};
        qint64 accountId = task ? intOf(*task, "bing_id") : 0;
        if (accountId > 0 && !c.env.store.get("seo_account", accountId))
            accountId = 0;
        Json saved = saveRecord(c, "seo_account", accountId, account, &why);
        if (saved.is_null())
            return fail(1, why.isEmpty() ? QStringLiteral("保存失败") : why);
        fields["bing_id"] = intOf(saved, "id");
    }
    for (const char* f : {"base", "username", "cookies"})
        fields.erase(f);
    Json rec = saveRecord(c, "seo", id, fields, &why);
    if (rec.is_null())
        return fail(1, why.isEmpty() ? QStringLiteral("保存失败") : why);
    // A started task pushes its first round at once.
    if (advancePush(c, rec))
        c.env.store.put("seo", rec);
    return ok({{"seo", present(c, "seo", rec)}});
}

// A deleted task's log goes with it.
Json seoDelete(Call& c)
{
    Json reply = doDelete(c);
    QSet<qint64> tasks;
    for (const auto& [id, t] : c.env.store.rows("seo"))
        tasks.insert(id);
    QList<qint64> gone;
    for (const auto& [id, line] : c.env.store.rows("seo_log"))
        if (!tasks.contains(intOf(line, "seo_id")))
            gone << id;
    if (!gone.isEmpty())
        c.env.store.remove("seo_log", gone);
    return reply;
}

// The run log of a push task as lines "time  text", or ("必应") the addresses it pushed; twenty lines a page,
// oldest first.
Json seoLogSearch(Call& c)
{
    constexpr qint64 perPage = 20;
    advanceSeoPushes(c.env);
    // No such task: an empty log, as a filtered list would be.
    const qint64 task = intOf(c.form, "seo_id");
    const std::string base = qtextOf(c.form, "base") == QStringLiteral("必应") ? "必应" : "日志";
    std::vector<const Json*> lines;
    for (const auto& [id, line] : c.env.store.rows("seo_log"))
        if (intOf(line, "seo_id") == task && textOf(line, "base") == base)
            lines.push_back(&line);
    const auto [from, to] = pageWindow(qint64(lines.size()), intOf(c.form, "page", 1), perPage);
    Json list = Json::array();
    for (qint64 i = from; i < to; ++i)
        list.push_back(textOf(*lines[size_t(i)], "line"));
    return ok({{"log_list", list}, {"total", qint64(lines.size())}});
}

// A made-up but stable directory tree under a site's root: the usual layout of a PHP site.
Json fileEntry(const QString& name, bool dir, int seed)
{
    const QString time = QStringLiteral("2026-0%1-1%2 0%3:2%4:00").arg(1 + seed % 9).arg(seed % 10).arg(seed % 10).arg(seed % 7);
    const QString size = dir ? QString() : QStringLiteral("%1.%2 KB").arg(1 + (seed * 37) % 300).arg(seed % 10);
    return {{"is_dir", dir}, {"name", name.toStdString()}, {"up_time", time.toStdString()}, {"size", size.toStdString()}};
}

Json directoryListing(const QStringList& below)
{
    Json out = Json::array();
    auto dir = [&](const char* n) { out.push_back(fileEntry(QString::fromUtf8(n), true, int(out.size()) + 3 * int(below.size()))); };
    auto file = [&](const char* n) { out.push_back(fileEntry(QString::fromUtf8(n), false, int(out.size()) + 5 * int(below.size()))); };
    const QString here = below.join('/');
    if (below.isEmpty()) {
        for (const char* d : {"wp-admin", "wp-content", "wp-includes", "静态 资源"})
            dir(d);
        for (const char* f : {".htaccess", ".user.ini", "index.php", "robots.txt", "wp-config.php"})
            file(f);
    } else if (here == "wp-content") {
        for (const char* d : {"plugins", "themes", "uploads"})
            dir(d);
        file("index.php");
    } else if (here == "wp-content/uploads") {
        dir("2026");
    } else if (here == "wp-content/uploads/2026") {
        // an empty directory
    } else if (below.size() < 4) {
        dir("assets");
        for (const char* f : {"index.php", "style.css"})
            file(f);
    }
    return out;
}

Json hostFileSearch(Call& c)
{
    const qint64 host = intOf(c.form, "host_id");
    const QString path = qtextOf(c.form, "path");
    if (path.isEmpty() || path.contains(QChar(0)) || path.contains('\\') || path.contains('\n') || path.contains('\r'))
        return fail(1, QStringLiteral("目录不存在"));
    const QStringList parts = path.split('/', Qt::SkipEmptyParts);
    if (parts.contains(".") || parts.contains(".."))
        return fail(1, QStringLiteral("目录不存在"));
    // Only directories inside a site of that server are read.
    for (const Json& w : c.env.store.all("web")) {
        const QString root = qtextOf(w, "path");
        if (intOf(w, "host_id") != host || root.isEmpty())
            continue;
        const QStringList rootParts = root.split('/', Qt::SkipEmptyParts);
        if (parts.mid(0, rootParts.size()) != rootParts)
            continue;
        return ok({{"file_list", directoryListing(parts.mid(rootParts.size()))}});
    }
    return fail(1, QStringLiteral("目录不在网站目录内"));
}

// Moves the chosen sites to a group: one that exists, stored as the number it is.
Json webUpdate(Call& c)
{
    const qint64 gid = intOf(c.form, "value");
    if (gid <= 0 || !c.env.store.get("web_group", gid))
        return fail(1, QStringLiteral("分组不存在"));
    c.form["value"] = gid;
    return doPatch(c);
}

// Groups with the number of sites in each.
Json webGroupSearch(Call& c)
{
    ensureDefaultGroup(c.env);
    const QHash<qint64, int> counts = sitesPerGroup(c.env);
    Json list = Json::array();
    std::vector<Json> groups = c.env.store.all("web_group");
    std::sort(groups.begin(), groups.end(), [](const Json& a, const Json& b) { return intOf(a, "id") < intOf(b, "id"); });
    for (Json g : groups) {
        g["total_web"] = counts.value(intOf(g, "id"));
        list.push_back(g);
    }
    return ok({{"group_list", list}});
}

// "web.group.add" and "web.group.update": a name of its own, answered as the group list shows the group.
Json webGroupSave(Call& c)
{
    ensureDefaultGroup(c.env);
    const bool add = c.row.create;
    const qint64 gid = add ? 0 : intOf(c.form, "gid");
    if (!add && (gid <= 0 || !c.env.store.get("web_group", gid)))
        return fail(1, QStringLiteral("分组不存在"));
    const QString name = qtextOf(c.form, "name").trimmed();
    if (name.isEmpty())
        return fail(1, QStringLiteral("请输入分组名称"));
    if (name.size() > 50)
        return fail(1, QStringLiteral("分组名称不能超过50个字"));
    for (const auto& [id, g] : c.env.store.rows("web_group"))
        if (id != gid && qtextOf(g, "name").trimmed() == name)
            return fail(1, QStringLiteral("分组名称已存在"));
    Json rec = saveRecord(c, "web_group", gid, Json{{"name", name.toStdString()}});
    if (rec.is_null())
        return fail(1, QStringLiteral("保存失败"));
    rec["total_web"] = sitesPerGroup(c.env).value(intOf(rec, "id"));
    return ok({{"group", present(c, "web_group", rec)}});
}

// A deleted group's sites move to the default group, which itself stays.
Json webGroupDelete(Call& c)
{
    const qint64 gid = intOf(c.form, "gid");
    if (gid == kDefaultGroup)
        return fail(1, QStringLiteral("默认分组不能删除"));
    if (gid <= 0 || !c.env.store.get("web_group", gid))
        return fail(1, QStringLiteral("分组不存在"));
    ensureDefaultGroup(c.env);
    for (Json w : c.env.store.all("web"))
        if (intOf(w, "gid") == gid) {
            w["gid"] = kDefaultGroup;
            c.env.store.put("web", w);
        }
    c.env.store.remove("web_group", {gid});
    return ok({{"total", 1}});
}

// Builds the package file from the site and lists it among the local packages.
Json webExport(Call& c)
{
    auto site = c.env.store.get("web", intOf(c.form, "web_id"));
    if (!site)
        return fail(1, QStringLiteral("网站不存在"));
    const QString name = qtextOf(c.form, "name").trimmed();
    if (name.isEmpty())
        return fail(1, QStringLiteral("请输入站包名称"));
    // The cover first: a refused one leaves nothing behind.
    QString image;
    if (const QString cover = qtextOf(c.form, "image_path"); !cover.isEmpty()) {
        QString refusal;
        const auto img = readUserFile(c.env, cover, UserFile::Image, 4 << 20, refusal);
        if (!img)
            return fail(1, QStringLiteral("封面图片：%1").arg(refusal));
        image = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(img->toBase64());
    }
    Json manifest = {{"name", name.toStdString()},         {"version", textOf(c.form, "version")},
                     {"desc", textOf(c.form, "desc")},      {"dep_name", textOf(c.form, "dep_name")},
                     {"dep_site", textOf(c.form, "dep_site")}, {"base", textOf(*site, "app_base")},
                     {"domain", site->value("domain", Json::array())}};
    const QByteArray bytes = packageFile(QStringLiteral("manifest.json"), QByteArray::fromStdString(json::dump(manifest)));
    if (bytes.isEmpty())
        return fail(1, QStringLiteral("网站包保存失败"));
    const QString sum = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    const QString stored = ensureSubdir(c.env, "packs") + "/" + sum + ".zvt.gz";
    QFile out(stored);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        return fail(1, QStringLiteral("网站包保存失败"));
    out.close();
    Json fields = {{"md5", sum.toStdString()},      {"name", name.toStdString()},  {"base", textOf(*site, "app_base")},
                   {"version", textOf(c.form, "version")}, {"desc", textOf(c.form, "desc")},
                   {"is_agent", false},             {"image", image.toStdString()},
                   {"_path", stored.toStdString()}};
    auto old = findBy(c, "app_pack", "md5", sum.toStdString());
    Json rec = saveRecord(c, "app_pack", old ? intOf(*old, "id") : 0, fields);
    if (rec.is_null())
        return fail(1, QStringLiteral("保存失败"));
    // As a panel builds a package: the site's card tells it is being made, then that it is ready.
    startTasks(c, "web", {intOf(*site, "id")}, QStringLiteral("正在生成站包"),
               QStringLiteral("站包已生成，点击左侧导航栏开始按钮查看本地站包"));
    return ok({{"app_pack", present(c, "app_pack", rec)}});
}

Json seoAccountGet(Call& c)
{
    auto rec = c.env.store.get("seo_account", intOf(c.form, "id"));
    return ok({{"account", rec ? present(c, "seo_account", *rec) : Json{{"username", ""}, {"cookies", ""}}}});
}

} // namespace

void advanceSeoPushes(Env& env)
{
    static const MethodRow row{.name = "seo.push"};
    const Call c{env, row, Json::object(), std::nullopt};
    std::vector<qint64> running;
    for (const auto& [id, t] : env.store.rows("seo"))
        if (boolOf(t, "auto_push"))
            running.push_back(id);
    for (qint64 id : running)
        if (auto t = env.store.get("seo", id); t && advancePush(c, *t))
            env.store.put("seo", *t);
}

const std::vector<MethodRow>& siteMethods()
{
    static const std::vector<MethodRow> t{
        {.name = "web.group.search", .special = webGroupSearch},
        {.name = "host.file.search", .special = hostFileSearch},
        {.name = "web.search", .kind = Kind::List, .coll = "web", .key = "web_list", .filter = "tap ids[]:id status[] gid host_id ~domain|title", .paged = 20},
        {.name = "web.get", .special = webGet},
        {.name = "web.add", .special = webAdd},
        {.name = "web.edit", .special = webEdit},
        {.name = "web.admin.reset", .kind = Kind::Save, .coll = "web", .key = "web", .id = "web_id", .existing = true, .only = "a_user|a_pwd"},
        {.name = "web.import", .special = webImport},
        {.name = "web.export", .special = webExport},
        {.name = "web.tip.clear", .kind = Kind::Patch, .coll = "web", .filter = "gid host_id ~domain|title", .sel = Sel::Ticked, .set = R"({"tip":""})"},
        {.name = "web.ssl.apply", .kind = Kind::TaskStart, .coll = "web", .filter = kSiteFilter, .sel = Sel::Ticked, .msg = "正在申请SSL证书", .tip = "SSL证书申请成功", .done = R"({"ssl":true,"ssl_auto":"@ssl_auto"})"},
        {.name = "web.update", .coll = "web", .filter = kSiteFilter, .sel = Sel::Ticked, .column = "gid", .set = R"({"gid":"@value"})", .special = webUpdate},
        {.name = "web.delete", .kind = Kind::Delete, .coll = "web", .filter = kSiteFilter, .sel = Sel::Ticked},
        {.name = "web.task.stop", .kind = Kind::TaskStop, .coll = "web", .filter = "gid host_id ~domain|title msg!", .sel = Sel::Ids},
        {.name = "web.ssl.get", .kind = Kind::Get, .coll = "web", .id = "web_id", .fields = "ssl|ssl_auto"},
        {.name = "web.ssl.close", .kind = Kind::Patch, .coll = "web", .id = "web_id", .set = R"({"ssl":false,"ssl_auto":0})"},
        {.name = "web.group.add", .coll = "web_group", .key = "group", .id = "gid", .create = true, .special = webGroupSave},
        {.name = "web.group.update", .coll = "web_group", .key = "group", .id = "gid", .existing = true, .special = webGroupSave},
        {.name = "web.group.delete", .coll = "web_group", .id = "gid", .special = webGroupDelete},
        {.name = "web.sql.make", .coll = "web", .filter = kSiteFilter, .sel = Sel::Ticked, .special = webSqlMake},
        {.name = "web.sql.excel.demo", .special = webSqlExcelDemo},
        {.name = "web.sql.excel.make", .special = webSqlExcelMake},
        {.name = "web.sql.run", .kind = Kind::TaskStart, .coll = "web", .filter = kSiteFilter, .sel = Sel::Ticked, .msg = "正在执行SQL", .tip = "SQL执行完成"},
        {.name = "web.tdk.make", .coll = "web", .filter = kSiteFilter, .sel = Sel::Ticked, .special = webTdkMake},
        {.name = "web.tdk.run", .special = webTdkRun},
        {.name = "seo.search", .kind = Kind::List, .coll = "seo", .key = "seo_list", .asc = true},
        {.name = "seo.save", .coll = "seo", .key = "seo", .json = "web_filter", .special = seoSave},
        {.name = "seo.delete", .coll = "seo", .special = seoDelete},
        {.name = "seo.account.get", .special = seoAccountGet},
        {.name = "seo.log.search", .kind = Kind::Special, .special = seoLogSearch},
    };
    return t;
}

} // namespace standin
