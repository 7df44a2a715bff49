// article.*: articles, categories, canned writing, import and export, publishing.
#include "methods/MethodTable.h"

#include "FormDecode.h"

#include "methods/Call.h"
#include "methods/Generic.h"
#include "methods/Sheets.h"
#include "methods/Support.h"

#include "core/Crypto.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace standin {
namespace {

// The filters an article selection carries: a select-all acts on the tab's status only ("status" 1 drafts, 2
// published), as the list shows it, and on the category with its sub-categories.
constexpr std::string_view kArticle = "cate_key^cate_keys keyword_id status ~title";

QStringList libraryKeywordsIn(const Call& c, const QString& text)
{
    QStringList out;
    for (const Json& k : c.env.store.all("keyword")) {
        const QString word = qtextOf(k, "keyword");
        if (!word.isEmpty() && text.contains(word) && !out.contains(word))
            out << word;
    }
    return out;
}

// Canned writing: the same input always gives the same text, and nothing leaves the machine.
QString plainContent(const Call& c) { return stripTags(qtextOf(c.form, "content")); }

Json articleTitleTake(Call& c)
{
    const QString content = plainContent(c);
    return ok({{"title", (content.isEmpty() ? QStringLiteral("未命名文章") : content.left(24)).toStdString()}});
}

Json articleDescTake(Call& c) { return ok({{"desc", plainContent(c).left(120).toStdString()}}); }

Json keywordReply(const QStringList& words)
{
    Json list = Json::array();
    for (const QString& w : words)
        list.push_back(w.toStdString());
    return ok({{"keywords", list}});
}

// The library's keywords found in the text.
Json articleKeywordTake(Call& c) { return keywordReply(libraryKeywordsIn(c, plainContent(c))); }

// The library's keywords found in the text, else its first words.
Json articleKeywordsTake(Call& c)
{
    const QString content = plainContent(c);
    QStringList words = libraryKeywordsIn(c, content);
    if (words.isEmpty())
        for (const QString& w : content.split(QRegularExpression("[\\s,，。.;；]+"), Qt::SkipEmptyParts).mid(0, 5))
            words << w.left(12);
    return keywordReply(words);
}

Json articleWrite(Call& c)
{
    const QString title = qtextOf(c.form, "title");
    const QString kws = textList(c.form, "keywords").join("、");
    return ok({{"content", QStringLiteral("<h2>%1</h2><p>本文围绕%2展开。</p><p>%1的要点整理如下。</p>")
                               .arg(title.toHtmlEscaped(), kws.isEmpty() ? title.toHtmlEscaped() : kws.toHtmlEscaped())
                               .toStdString()}});
}

Json articleImgInsert(Call& c)
{
    QString img;
    const QList<qint64> albums = idsOf(c.form, "album_ids");
    for (const Json& i : c.env.store.all("image"))
        if (albums.isEmpty() || albums.contains(intOf(i, "album_id"))) {
            img = qtextOf(i, "image_path");
            break;
        }
    const QString tag = img.isEmpty() ? QString() : QStringLiteral("<p><img src=\"%1\"></p>").arg(img);
    const QString body = qtextOf(c.form, "content");
    return ok({{"res", (boolOf(c.form, "replace") ? tag + stripTags(body) : body + tag).toStdString()}});
}

Json articleCodeInsert(Call& c)
{
    QString codes;
    const QList<qint64> groups = idsOf(c.form, "gid_list");
    const qint64 max = std::max<qint64>(1, intOf(c.form, "max", 1));
    int n = 0;
    for (const Json& code : c.env.store.all("code"))
        if (groups.contains(intOf(code, "gid")) && n < max) {
            codes += qtextOf(code, "content");
            ++n;
        }
    return ok({{"res", (qtextOf(c.form, "content") + codes).toStdString()}});
}

Json articleWriteAdd(Call& c)
{
    Json fields = recordFields(c);
    fields["status"] = -1;
    Json rec = saveRecord(c, "article", 0, fields);
    if (rec.is_null())
        return fail(1, "保存失败");
    const QString title = qtextOf(rec, "title");
    startTasks(c, "article", {intOf(rec, "id")}, QStringLiteral("排队写作中"), QStringLiteral("写作完成"),
               {{"status", 1},
                {"content", QStringLiteral("<h2>%1</h2><p>%1的正文。</p>").arg(title.toHtmlEscaped()).toStdString()}});
    return ok({{"article", present(c, "article", *c.env.store.get("article", intOf(rec, "id")))}});
}

// The editor opened without an article asks for id 0: a blank draft, not a refusal.
Json articleGet(Call& c)
{
    if (intOf(c.form, "article_id") <= 0)
        return ok({{"article", {{"id", 0}, {"status", 1}, {"title", ""}, {"content", ""}, {"description", ""},
                                {"keywords", Json::array()}, {"album_id", 0}}}});
    return doGet(c);
}

// Category keys are paths: 6 characters a level, a child's key starts with its parent's. "path" holds the
// names above it, top first.
Json articleCateSave(Call& c)
{
    if (intOf(c.form, "id") <= 0) {
        std::string key;
        Json path = Json::array();
        const qint64 parentId = intOf(c.form, "parent_id");
        if (auto parent = parentId > 0 ? c.env.store.get("article_cate", parentId) : std::nullopt) {
            key = textOf(*parent, "uni_key");
            path = listField(*parent, "path");
            path.push_back(textOf(*parent, "name"));
        }
        c.form["uni_key"] = key + crypto::randomHex(6).toStdString();
        c.form["path"] = path;
    }
    return doSave(c);
}

Json articleCateSet(Call& c)
{
    const Json keys = listField(c.form, "cate_keys");
    const bool reset = boolOf(c.form, "reset");
    int n = 0;
    for (Json a : selectedRecords(c, "article")) {
        Json now = reset ? Json::array() : listField(a, "cate_keys");
        for (const Json& k : keys)
            if (std::find(now.begin(), now.end(), k) == now.end())
                now.push_back(k);
        a["cate_keys"] = now;
        c.env.store.put("article", a);
        ++n;
    }
    return ok({{"total", n}});
}

Json articleExcelDemo(Call& c)
{
    // Titled as the import dialog marks columns by default.
    const Sheet rows{{"标题", "关键词", "摘要", "内容"}, {"示例标题", "关键词", "描述", "正文"}};
    auto path = writeSheetExport(c.env, "article_demo.xlsx", rows);
    return path ? ok({{"excel_path", path->toStdString()}}) : fail(1, QStringLiteral("文件写入失败"));
}

// The rows of a table uploaded earlier ("file" names it inside the upload folder), or the failure reply.

// Mark ids as the import dialog numbers them: the article field each marked column fills.
const char* markedField(qint64 mark)
{
    static const char* const fields[] = {"title", "description", "content", "thumbnail", "cate_name",
                                         "keywords", "source_url", "web_domain", "send_time"};
    return mark >= 0 && mark < qint64(std::size(fields)) ? fields[mark] : nullptr;
}

Json articleImportExcel(Call& c)
{
    QList<QStringList> rows;
    if (auto failed = readUploadedTable(c, rows))
        return *failed;
    const Json marks = listField(c.form, "mark");
    int n = 0;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        Json fields = Json::object();
        for (qsizetype col = 0; col < rows[i].size() && col < qsizetype(marks.size()); ++col)
            if (const char* f = markedField(json::toInt(marks[size_t(col)]).value_or(-1)))
                fields[f] = rows[i][col].toStdString();
        if (fields.contains("keywords"))
            fields["keywords"] = domainList(QString::fromStdString(fields["keywords"].get<std::string>())
                                                .replace(QStringLiteral("，"), ";").replace(',', ';'));
        if (textOf(fields, "title").empty() || textOf(fields, "content").empty())
            continue;
        fields["status"] = 1;
        if (!saveRecord(c, "article", 0, fields).is_null())
            ++n;
    }
    return n ? ok({{"total", n}}) : fail(1, QStringLiteral("表格中没有可导入的文章"));
}

// Text files, and the text files directly inside a dropped folder. All or nothing: one file refused imports none.
Json articleImportTxt(Call& c)
{
    const Json cates = listField(c.form, "cate_keys");
    QStringList files;
    for (const QString& p : textList(c.form, "txt_list")) {
        const QFileInfo info(p);
        if (info.isDir() && !info.isRelative()) {
            for (const QFileInfo& f : QDir(p).entryInfoList({"*.txt"}, QDir::Files, QDir::Name))
                files << f.filePath();
        } else {
            files << p;
        }
    }
    std::vector<Json> articles;
    for (const QString& p : files) {
        QString refusal;
        auto bytes = readUserFile(c.env, p, UserFile::Text, 8 << 20, refusal);
        const auto text = bytes ? decodeText(*bytes, refusal) : std::nullopt;
        if (!text)
            return fail(1, QStringLiteral("%1：%2，未导入任何文章").arg(QFileInfo(p).fileName(), refusal));
        articles.push_back({{"title", QFileInfo(p).completeBaseName().toStdString()},
                            {"content", text->toStdString()}, {"cate_keys", cates}, {"status", 1}});
    }
    int n = 0;
    for (const Json& fields : articles)
        if (!saveRecord(c, "article", 0, fields).is_null())
            ++n;
    return n ? ok({{"total", n}}) : fail(1, QStringLiteral("没有可导入的文本文件"));
}

Json articleExport(Call& c)
{
    const bool excel = c.row.name == "article.export.excel";
    QStringList fields = textList(c.form, "field");
    if (fields.isEmpty())
        fields = {"title", "keywords", "description", "content"};
    const bool clearHtml = boolOf(c.form, "clear_html");
    QByteArray out;
    Sheet rows{fields};
    for (const Json& a : selectedRecords(c, "article")) {
        QStringList cells;
        for (const QString& f : fields) {
            const Json* v = json::find(a, f.toStdString());
            QString t = v ? QString::fromStdString(v->is_array() ? recordText(*v) : scalarText(*v)).trimmed() : QString();
            if (clearHtml)
                t = stripTags(t);
            cells << (excel || !boolOf(c.form, "prefix", true) ? t : f + "：" + t);
        }
        if (excel)
            rows << cells;
        else
            out += (cells.join("\n") + "\n\n").toUtf8();
    }
    const QString name = QStringLiteral("articles_%1.%2").arg(nowMs(c.env)).arg(excel ? "xlsx" : "txt");
    auto path = excel ? writeSheetExport(c.env, name, rows) : writeExport(c.env, name, out);
    return path ? ok({{"export_path", path->toStdString()}}) : fail(1, QStringLiteral("文件写入失败"));
}

QString publishTime(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms).toString("yyyy-MM-dd HH:mm:ss"); }

// One task per article, due a few seconds apart; "article.publish.log" moves them on.
Json queuePublish(Call& c, const std::vector<Json>& articles)
{
    const std::string publish = textOf(c.form, "publish");
    const Json settings = parseBounded(publish).value_or(Json());
    const qint64 now = nowMs(c.env);
    const qint64 gid = settings.is_object() && intOf(settings, "gid") > 0 ? intOf(settings, "gid") : now / 1000;
    QString domain = settings.is_object() ? qtextOf(settings, "web_domain") : QString();
    if (domain.isEmpty())
        for (const Json& w : c.env.store.all("web"))
            if (!(domain = qtextOf(w, "domain")).isEmpty())
                break;
    if (domain.isEmpty())
        domain = QStringLiteral("example.com");
    int n = 0;
    for (const Json& a : articles) {
        Json fields = {{"article_id", intOf(a, "id")}, {"article_title", textOf(a, "title")},
                       {"title", QStringLiteral("任务_%1").arg(gid).toStdString()}, {"gid", gid},
                       {"web_domain", domain.toStdString()}, {"publish", publish},
                       {"send_time", publishTime(now + 5000 * n).toStdString()}, {"status", 0}, {"msg", ""},
                       {"due_ms", now + 5000 * n}};
        if (!saveRecord(c, "article_publish", 0, fields).is_null())
            ++n;
    }
    return n ? ok({{"total", n}}) : fail(1, QStringLiteral("没有可发布的文章"));
}

Json articlePublishAdd(Call& c) { return queuePublish(c, selectedRecords(c, "article")); }

Json articlePublishStart(Call& c)
{
    const qint64 lo = intOf(c.form, "min_id"), hi = intOf(c.form, "max_id");
    const QList<qint64> exclude = idsOf(c.form, "exclude_ids");
    std::vector<Json> picked;
    for (Json& a : c.env.store.all("article"))
        if (qint64 id = intOf(a, "id"); id >= lo && id <= hi && !exclude.contains(id))
            picked.push_back(a);
    return queuePublish(c, picked);
}

QString publishKey(const Json& task)
{
    const QString text = QStringLiteral("%1_%2_%3").arg(intOf(task, "id")).arg(qtextOf(task, "title")).arg(intOf(task, "article_id"));
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().left(16));
}

// Due tasks go through their steps two seconds each; every fourth one fails the first time (a retry succeeds),
// the others publish and put their article on "已发布".
Json articlePublishLog(Call& c)
{
    const qint64 now = nowMs(c.env);
    Json messages = Json::object();
    for (Json t : c.env.store.all("article_publish")) {
        if (intOf(t, "status") != 0)
            continue;
        const qint64 since = now - intOf(t, "due_ms");
        if (since < 0)
            continue;
        const QString domain = qtextOf(t, "web_domain");
        const int step = int(since / 2000);
        if (step >= 2) {
            const bool fails = intOf(t, "id") % 4 == 0 && !boolOf(t, "retried");
            t["status"] = fails ? -1 : 1;
            t["msg"] = fails ? QStringLiteral("error: 连接 %1 超时").arg(domain).toStdString() : std::string();
            c.env.store.put("article_publish", t);
            if (!fails)
                if (auto a = c.env.store.get("article", intOf(t, "article_id"))) {
                    (*a)["status"] = 2;
                    c.env.store.put("article", *a);
                }
            continue;
        }
        messages[publishKey(t).toStdString()] =
            (step == 0 ? QStringLiteral("正在连接 %1").arg(domain) : QStringLiteral("正在发布文章到 %1").arg(domain)).toStdString();
    }
    return ok({{"cron_msg", messages}});
}

// publish_id 0: every failed task.
Json articlePublishRetry(Call& c)
{
    const qint64 id = intOf(c.form, "publish_id");
    int n = 0;
    for (Json p : c.env.store.all("article_publish"))
        if (id > 0 ? intOf(p, "id") == id : intOf(p, "status") == -1) {
            p["status"] = 0;
            p["msg"] = "";
            p["retried"] = true;
            p["due_ms"] = nowMs(c.env);
            c.env.store.put("article_publish", p);
            ++n;
        }
    return ok({{"total", n}});
}

Json articlePublishDelete(Call& c)
{
    const QList<qint64> ids = selection(c, "article_publish");
    if (boolOf(c.form, "draft"))
        for (qint64 id : ids)
            if (auto p = c.env.store.get("article_publish", id))
                if (auto a = c.env.store.get("article", intOf(*p, "article_id"))) {
                    (*a)["status"] = 1;
                    c.env.store.put("article", *a);
                }
    return ok({{"total", c.env.store.remove("article_publish", ids)}});
}

// ---- the article list: live tasks ---------------------------------------------------------------------------

// Bookkeeping of a running article task, kept in the record and never sent.
constexpr const char* kTaskFrom = "task_from";     // when the task was first seen
constexpr const char* kTaskLabel = "task_label";   // what it is doing
constexpr const char* kTaskStatus = "task_status"; // the status it returns to

QString runningLabel(QString msg)
{
    for (const char* head : {"排队", "准备"})
        if (msg.startsWith(QString::fromUtf8(head)))
            return QStringLiteral("正在") + msg.mid(2);
    return msg;
}

// Article tasks move on as time passes: queued (-1) for their first second, then running (0) with a message
// that changes every second, until the job ends, clears the message and sets the final status.
void advanceArticleTasks(Call& c)
{
    const qint64 now = nowMs(c.env);
    // Read in place; only an article that changes is copied (a put replaces the entry being read, which the
    // loop then leaves).
    const FieldRef msgRef("msg"), fromRef(kTaskFrom);
    for (const auto& [id, stored] : c.env.store.rows("article")) { // stored records carry their key as "id"
        const Json* msgField = msgRef.in(stored);
        const bool hasMsg = msgField && (msgField->is_string() ? !msgField->get_ref<const std::string&>().empty()
                                                               : !textOf(stored, "msg").empty());
        const bool busy = hasMsg && c.env.store.hasJob("article", id);
        const bool started = fromRef.in(stored) != nullptr;
        if (!busy) {
            if (started) {
                Json a = stored;
                a.erase(kTaskFrom);
                a.erase(kTaskLabel);
                a.erase(kTaskStatus);
                c.env.store.put("article", a);
            }
            continue;
        }
        if (!started) {
            Json a = stored;
            a[kTaskFrom] = now;
            a[kTaskLabel] = runningLabel(qtextOf(a, "msg")).toStdString();
            c.env.store.put("article", a);
            continue;
        }
        const qint64 secs = (now - intOf(stored, kTaskFrom)) / 1000;
        if (secs < 1)
            continue;
        const std::string msg =
            QStringLiteral("%1 已进行%2秒").arg(qtextOf(stored, kTaskLabel)).arg(secs).toStdString();
        if (intOf(stored, "status") != 0 || textOf(stored, "msg") != msg) {
            Json a = stored;
            a["status"] = 0;
            a["msg"] = msg;
            c.env.store.put("article", a);
        }
    }
}

Json withoutBookkeeping(Json reply, const char* key)
{
    if (Json* list = reply.contains(key) ? &reply[key] : nullptr; list && list->is_array())
        for (Json& a : *list)
            if (a.is_object())
                for (const char* k : {kTaskFrom, kTaskLabel, kTaskStatus})
                    a.erase(k);
    return reply;
}

Json articleSearch(Call& c)
{
    advanceArticleTasks(c);
    return withoutBookkeeping(doList(c), "article_list");
}

// Every article with a task; at most 1000 of them are listed, the total counts them all.
Json articleTaskSearch(Call& c)
{
    advanceArticleTasks(c);
    Json reply = withoutBookkeeping(doList(c), "article_list");
    if (Json& list = reply["article_list"]; list.is_array() && list.size() > 1000)
        list.erase(list.begin() + 1000, list.end());
    return reply;
}

// Rewriting and illustrating: each selected article is queued and returns to its own status when done.
Json articleTaskAdd(Call& c)
{
    const QString name = qtextOf(c.form, "name");
    if (name != QStringLiteral("改写") && name != QStringLiteral("配图"))
        return fail(1, QStringLiteral("未知的任务"));
    const std::vector<Json> picked = selectedRecords(c, "article");
    if (picked.empty())
        return fail(1, QStringLiteral("请选择文章"));
    int n = 0;
    for (Json a : picked) {
        const qint64 back = std::max<qint64>(1, intOf(a, "status", 1));
        a["status"] = -1;
        a[kTaskStatus] = back;
        a[kTaskFrom] = nowMs(c.env);
        a[kTaskLabel] = (QStringLiteral("正在") + name).toStdString();
        c.env.store.put("article", a);
        n += startTasks(c, "article", {intOf(a, "id")}, QStringLiteral("准备") + name, QString(),
                        {{"status", back}, {"tip", ""}});
    }
    return ok({{"total", n}});
}

// Stopped tasks leave their articles as they were before.
Json articleTaskStop(Call& c)
{
    int n = 0;
    for (Json a : selectedRecords(c, "article")) {
        const qint64 id = intOf(a, "id");
        if (textOf(a, "msg").empty() && !c.env.store.hasJob("article", id))
            continue;
        a["status"] = std::max<qint64>(1, intOf(a, kTaskStatus, 1));
        a["msg"] = "";
        for (const char* k : {kTaskFrom, kTaskLabel, kTaskStatus})
            a.erase(k);
        c.env.store.put("article", a);
        c.env.store.dropJob("article", id);
        ++n;
    }
    return ok({{"total", n}});
}

// Codes go into the selected articles at once: the list re-reads them right after.
Json articleCodeInsertAll(Call& c)
{
    const QList<qint64> groups = idsOf(c.form, "gid_list");
    const qint64 max = std::max<qint64>(1, intOf(c.form, "max", 1));
    QString codes;
    int k = 0;
    for (const Json& code : c.env.store.all("code"))
        if (groups.contains(intOf(code, "gid")) && k < max) {
            codes += qtextOf(code, "content");
            ++k;
        }
    const std::vector<Json> picked = selectedRecords(c, "article");
    if (picked.empty())
        return fail(1, QStringLiteral("请选择文章"));
    for (Json a : picked) {
        a["content"] = (qtextOf(a, "content") + codes).toStdString();
        c.env.store.put("article", a);
    }
    return ok({{"total", picked.size()}});
}

} // namespace

const std::vector<MethodRow>& articleMethods()
{
    static const std::vector<MethodRow> t{
        {.name = "article.search", .coll = "article", .key = "article_list", .filter = "keyword_id cate_key^cate_keys status[] ~title ids[]:id", .paged = 20, .defaults = R"({"status":[0,1,2]})", .special = articleSearch},
        {.name = "article.get", .coll = "article", .key = "article", .id = "article_id", .special = articleGet},
        // The editor's record: what the editor edits, never the list's task state it also holds.
        {.name = "article.save", .kind = Kind::Save, .coll = "article", .key = "article", .only = "title|content|description|keywords|author|album_id|cate_keys|status|parent_id|keyword_id|thumbnail|language", .lists = "keywords|cate_keys"},
        {.name = "article.delete", .kind = Kind::Delete, .coll = "article", .filter = kArticle, .sel = Sel::Ticked},
        {.name = "article.cate.search", .kind = Kind::List, .coll = "article_cate", .key = "cate_list", .filter = "~name", .asc = true},
        {.name = "article.cate.save", .coll = "article_cate", .key = "cate", .special = articleCateSave},
        {.name = "article.cate.delete", .kind = Kind::Delete, .coll = "article_cate", .id = "cate_id"},
        {.name = "article.cate.set", .coll = "article", .filter = kArticle, .sel = Sel::Ticked, .special = articleCateSet},
        {.name = "article.title.take", .special = articleTitleTake},
        {.name = "article.desc.take", .special = articleDescTake},
        {.name = "article.keywords.take", .special = articleKeywordsTake},
        {.name = "article.keyword.take", .special = articleKeywordTake},
        {.name = "article.write", .special = articleWrite},
        {.name = "article.img.insert", .special = articleImgInsert},
        {.name = "article.code.insert", .special = articleCodeInsert},
        {.name = "article.write.add", .lists = "keywords|cate_keys", .special = articleWriteAdd},
        {.name = "article.task.add", .coll = "article", .filter = kArticle, .sel = Sel::Ticked, .json = "arg", .special = articleTaskAdd},
        {.name = "article.task.search", .coll = "article", .key = "article_list", .filter = "msg!", .total = true, .special = articleTaskSearch},
        {.name = "article.task.stop", .coll = "article", .filter = "msg!", .sel = Sel::Ticked, .special = articleTaskStop},
        {.name = "article.code.insert.all", .coll = "article", .filter = kArticle, .sel = Sel::Ticked, .special = articleCodeInsertAll},
        {.name = "article.excel.demo", .special = articleExcelDemo},
        {.name = "article.import.excel", .special = articleImportExcel},
        {.name = "article.import.txt", .special = articleImportTxt},
        {.name = "article.export.txt", .coll = "article", .filter = kArticle, .sel = Sel::Ticked, .special = articleExport},
        {.name = "article.export.excel", .coll = "article", .filter = kArticle, .sel = Sel::Ticked, .special = articleExport},
        {.name = "article.publish.add", .coll = "article", .filter = kArticle, .sel = Sel::Ticked, .special = articlePublishAdd},
        {.name = "article.publish.start", .special = articlePublishStart},
        {.name = "article.publish.search", .kind = Kind::List, .coll = "article_publish", .key = "publish_list", .filter = "gid status[] ~article_title|web_domain", .paged = 20},
        {.name = "article.publish.log", .special = articlePublishLog},
        {.name = "article.publish.retry", .special = articlePublishRetry},
        {.name = "article.publish.delete", .coll = "article_publish", .filter = "gid status[] ~article_title|web_domain", .sel = Sel::Ticked, .special = articlePublishDelete},
    };
    return t;
}

} // namespace standin
