// Content libraries: keywords, images, codes and links.
#include "methods/MethodTable.h"

#include "FormDecode.h"
#include "methods/Call.h"
#include "methods/Generic.h"
#include "methods/Support.h"

#include "core/Crypto.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <algorithm>

namespace standin {
namespace {

// Shared by the keyword list and the rows that delete, count or write keywords, so a selection
// made with "all" covers the records the list shows for the same form.
constexpr std::string_view kKeyword = "gid ~name";

// Library 1 is built in (the page offers no rename or delete for ids 0 and 1): the user's libraries start at 2.
constexpr qint64 kBuiltinLibrary = 1;

// Does nothing once record 1 exists, so the handlers can call it at the start of each request.
void ensureBuiltinLibrary(Env& env)
{
    if (env.store.get("keyword_group", kBuiltinLibrary))
        return;
    Json lib = newRecordDefaults("keyword_group");
    // The id is set by hand because the delete check and kBuiltinLibrary both rely on this record
    // being number 1.
    lib["id"] = kBuiltinLibrary;
    lib["name"] = "默认词库";
    lib["day_written"] = 0;
    env.store.put("keyword_group", lib);
}

// The date is taken in the machine's local time zone, so a library's daily count starts over at
// local midnight.
QString today(const Env& env) { return QDateTime::fromMSecsSinceEpoch(nowMs(env)).toString("yyyy-MM-dd"); }

// A running library writes its keywords one by one, one at each status request, up to its daily number: each
// becomes a queued article of that keyword. A library without keywords writes nothing.
Json keywordGroupTask(Call& c)
{
    ensureBuiltinLibrary(c.env);
    Json tasks = Json::object();
    // Read once for all libraries. The pointers gathered in "mine" point into this vector, so it
    // must stay unchanged while the loop runs.
    const std::vector<Json> keywords = c.env.store.all("keyword");
    for (Json g : c.env.store.all("keyword_group")) {
        const qint64 gid = intOf(g, "id");
        const bool running = boolOf(g, "auto_write");
        const std::int64_t limit = intOf(g, "day_total");
        // A library that was never stamped differs from today as well, so its first status request
        // sets the day and a count of 0. This is done for stopped libraries too, which keeps the
        // reported count to the current day.
        if (textOf(g, "_day") != today(c.env).toStdString()) {
            g["_day"] = today(c.env).toStdString();
            g["day_written"] = 0;
            c.env.store.put("keyword_group", g);
        }
        std::int64_t written = intOf(g, "day_written");
        std::vector<const Json*> mine;
        for (const Json& k : keywords)
            if (intOf(k, "gid") == gid)
                mine.push_back(&k);
        // The cursor is a position among this library's keywords, not an id. With three keywords
        // and a cursor of 2 the third is written and the cursor becomes 3; after that nothing more
        // is written until a keyword is added.
        const std::int64_t cursor = intOf(g, "_cursor");
        // At most one keyword per library is taken in a request, so the pace depends on how often
        // the page asks. A daily number of 0 lets nothing through.
        if (running && written < limit && cursor < qint64(mine.size())) {
            const Json& k = *mine[size_t(cursor)];
            // The article starts with status -1; the fields handed to startTasks below carry
            // status 1 and the text that belong to the finished article.
            Json fields = {{"title", textOf(k, "name")}, {"keywords", Json::array({textOf(k, "name")})},
                           {"keyword_id", intOf(k, "id")}, {"api_id", intOf(g, "api_id")},
                           {"cate_keys", listField(g, "cate_keys")}, {"status", -1}};
            Json rec = saveRecord(c, "article", 0, fields);
            if (!rec.is_null())
                startTasks(c, "article", {intOf(rec, "id")}, QStringLiteral("排队写作中"), QStringLiteral("写作完成"),
                           {{"status", 1}, {"content", QStringLiteral("<p>%1</p>").arg(qtextOf(k, "name").toHtmlEscaped()).toStdString()}});
            // Count and cursor move on even when the article could not be stored, so a refused
            // keyword does not hold up the ones behind it.
            g["day_written"] = ++written;
            g["_cursor"] = cursor + 1;
            c.env.store.put("keyword_group", g);
        }
        // The first test that holds gives the message, and the values are those after this
        // request's write. With a daily number of 5 and 4 written before, the fifth is queued and
        // the same reply already says that today's work is done.
        const char* msg = !running                                    ? ""
                        : mine.empty()                                ? "关键词库暂无关键词，等待添加"
                        : written >= limit                            ? "今日任务已完成，等待明日执行"
                        : intOf(g, "_cursor") >= qint64(mine.size()) ? "关键词已全部写完，等待添加新关键词"
                                                                      : "自动写作中";
        // Keyed by the library's id as text, so the page can look up each library's state
        // directly.
        tasks[std::to_string(gid)] = {{"id", gid}, {"msg", msg}, {"day_written", written}};
    }
    return ok({{"task_list", tasks}});
}

Json keywordGroupSearch(Call& c)
{
    // Must come before the list is read, or a fresh store would answer without library 1.
    ensureBuiltinLibrary(c.env);
    return doList(c);
}

// Saves what the library page edits; stopping with "clear_cache" resets the day's count.
Json keywordGroupSave(Call& c)
{
    ensureBuiltinLibrary(c.env);
    const qint64 id = intOf(c.form, "id");
    Json fields = recordFields(c);
    // Converted only when the request sent it: fields left out are not merged, so the stored
    // categories survive a save that does not mention them.
    if (fields.contains("cate_keys"))
        fields["cate_keys"] = listField(fields, "cate_keys");
    // Only a new library must bring a name. An existing one may be saved with a single field, such
    // as the switch that starts or stops writing.
    if (id <= 0) {
        if (textOf(fields, "name").empty())
            return fail(1, QStringLiteral("请输入分组名称"));
        fields["day_written"] = 0;
    }
    // Clearing also sends the cursor back to 0, so the library writes its keywords again from the
    // first one.
    if (boolOf(c.form, "clear_cache")) {
        fields["day_written"] = 0;
        fields["_cursor"] = 0;
    }
    QString why;
    Json rec = saveRecord(c, "keyword_group", id, fields, &why);
    // The request's own fault is told first. Without one, a positive id means the record to change
    // was not found, and a new record means that storing failed.
    if (rec.is_null())
        return fail(1, !why.isEmpty() ? why : id > 0 ? QStringLiteral("记录不存在") : QStringLiteral("保存失败"));
    return ok({{"group", present(c, "keyword_group", rec)}});
}

// The ids of the records of coll whose field holds owner.
QList<qint64> membersOf(const Env& env, const QString& coll, std::string_view field, qint64 owner)
{
    // The ids are gathered in a list of their own, so callers remove records only after the walk
    // over the rows has ended.
    QList<qint64> out;
    for (const auto& [id, r] : env.store.rows(coll))
        if (intOf(r, field) == owner)
            out.append(id);
    return out;
}

// A library goes with its keywords, as its delete confirmation says.
Json keywordGroupDelete(Call& c)
{
    const qint64 id = intOf(c.form, "id");
    // Refuses 1 and everything below it, so this handler need not call ensureBuiltinLibrary.
    if (id <= kBuiltinLibrary)
        return fail(1, QStringLiteral("默认词库不能删除"));
    if (!c.env.store.get("keyword_group", id))
        return fail(1, QStringLiteral("词库不存在"));
    // The keywords go first: once the library's record is gone, a repeated request would be
    // refused above and could no longer reach them.
    c.env.store.remove("keyword", membersOf(c.env, "keyword", "gid", id));
    c.env.store.remove("keyword_group", {id});
    return ok({{"total", 1}});
}

// The window lists the lines of each request last first, and sends a long paste as several requests of 100 in
// order. The records are made first line first, and the list shows them oldest first: the whole paste reads in
// the order it was typed, in one request or in many, which is also the order the library writes them in.
Json keywordAdd(Call& c)
{
    // doSave takes its lines from the form, under the name given in the row's "each", so the
    // turned list is put back there. A request holding c, b, a is stored as a, b, c.
    Json lines = listField(c.form, "keywords");
    std::reverse(lines.begin(), lines.end());
    c.form["keywords"] = std::move(lines);
    return doSave(c);
}

Json keywordArticles(Call& c)
{
    // The articles are read once and compared with each selected keyword.
    const std::vector<Json> articles = c.env.store.all("article");
    qint64 total = 0;
    for (Json k : selectedRecords(c, "keyword")) {
        // An article is the keyword's when it was written for it or carries every word of it.
        const QStringList words = qtextOf(k, "name").split(QRegularExpression(QStringLiteral("[|｜]")), Qt::SkipEmptyParts);
        // A name of bars alone has no words and must not count as carried, or it would match every
        // article. For the name "a|b" an article with the keywords a, b, c counts, and one with
        // only a counts just when its "keyword_id" names this keyword.
        qint64 n = 0;
        for (const Json& a : articles) {
            bool carries = !words.isEmpty();
            const Json held = listField(a, "keywords");
            for (const QString& w : words)
                carries = carries && std::any_of(held.begin(), held.end(), [&w](const Json& v) {
                    return scalarText(v) == w.toStdString();
                });
            // The two conditions are joined before the choice of 1 or 0, so an article that meets
            // both is counted once.
            n += intOf(a, "keyword_id") == intOf(k, "id") || carries ? 1 : 0;
        }
        k["articles"] = n;
        // The count is kept in the keyword's record, where later lists find it; it stays as it is
        // until this handler runs again.
        c.env.store.put("keyword", k);
        // A sum over keywords: an article that belongs to two of the selected ones adds 2.
        total += n;
    }
    return ok({{"total", total}});
}

// Queues one article for each selected keyword at once. The library's daily number and cursor are
// neither read nor changed here.
Json keywordWrite(Call& c)
{
    int n = 0;
    for (const Json& k : selectedRecords(c, "keyword")) {
        // The name is split at the half-width and the full-width bar, and empty pieces are
        // dropped: "a||b" gives the keywords a and b, while the title keeps the name whole.
        Json words = Json::array();
        for (const QString& w : qtextOf(k, "name").split(QRegularExpression(QStringLiteral("[|｜]")), Qt::SkipEmptyParts))
            words.push_back(w.toStdString());
        Json fields = {{"title", textOf(k, "name")},
                       {"keywords", words},
                       {"keyword_id", intOf(k, "id")},
                       {"api_id", intOf(c.form, "api_id")},
                       {"script", textOf(c.form, "script")},
                       {"cate_keys", listField(c.form, "cate_keys")},
                       {"status", -1}};
        Json rec = saveRecord(c, "article", 0, fields);
        // A keyword whose article was refused is passed over and left out of the total; the others
        // still go ahead.
        if (rec.is_null())
            continue;
        startTasks(c, "article", {intOf(rec, "id")}, QStringLiteral("排队写作中"), QStringLiteral("写作完成"),
                   {{"status", 1}, {"content", QStringLiteral("<p>%1</p>").arg(qtextOf(k, "name").toHtmlEscaped()).toStdString()}});
        ++n;
    }
    return ok({{"total", n}});
}


// Returns the path under which the copy is served, or an empty string when copying failed. The
// source file stays, so a caller that owns it has to remove it.
QString copyIntoImages(const Env& env, const QString& src)
{
    const QString dir = publicDir(env.dataDir) + "/images";
    QDir().mkpath(dir);
    // The random head keeps two pictures with the same file name apart; QFile::copy does not
    // overwrite an existing file and would fail on the second.
    QString name = crypto::randomHex(12) + "_" + safeFileName(QFileInfo(src).fileName());
    // Served by its kind: a picture named without its suffix (or with another kind's) gets the one its content
    // says; ".jpg" and ".jpeg" both name a JPEG.
    auto usual = [](QString k) { return k == u"jpeg" ? QStringLiteral("jpg") : k; };
    // A JPEG named "photo.png" ends in "photo.png.jpg", while "photo.jpeg" keeps its name because
    // both sides are read as jpg. When no format is recognised the name is left alone.
    const QString kind = usual(QString::fromLatin1(QImageReader(src).format().toLower()));
    if (!kind.isEmpty() && usual(QFileInfo(name).suffix().toLower()) != kind)
        name += "." + kind;
    // The path is relative on purpose: imageUrlGet puts the base URL before it, and removeImage
    // the data directory.
    return QFile::copy(src, dir + "/" + name) ? "/files/images/" + name : QString();
}

// Pictures are bounded as the cover drop bounds them.
constexpr qint64 kMaxPictureBytes = 16 << 20;

// Why an uploaded file is no picture the library keeps, else empty.
QString pictureRefusal(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return QStringLiteral("文件无法读取");
    if (info.size() == 0)
        return QStringLiteral("文件内容为空");
    // A file of exactly the limit still passes.
    if (info.size() > kMaxPictureBytes)
        return tooLargeText(kMaxPictureBytes);
    QImageReader reader(path);
    // With this set the reader ignores the suffix, so a text file named ".png" is refused and a
    // PNG without a suffix is accepted.
    reader.setDecideFormatFromContent(true);
    static const QList<QByteArray> kinds{"png", "jpeg", "jpg", "gif", "webp", "bmp"};
    if (!reader.canRead() || !kinds.contains(reader.format().toLower()))
        return QStringLiteral("文件不是图片（支持png、jpg、gif、webp、bmp）");
    return {};
}

Json imageUpload(Call& c)
{
    const QString given = qtextOf(c.form, "file");
    // The path comes from the request and the file is deleted further down, so it is used only
    // when it lies in the upload directory.
    const auto stored = confined(given, uploadDir(c.env.dataDir));
    if (!stored)
        return fail(1, QStringLiteral("请选择图片文件"));
    if (const QString why = pictureRefusal(*stored); !why.isEmpty()) {
        // A refused upload is removed at once, since nothing refers to it afterwards.
        QFile::remove(*stored);
        return fail(1, aboutFile(uploadedFileName(*stored), why));
    }
    const QString rel = copyIntoImages(c.env, *stored);
    // Removed before the result of the copy is looked at, so the upload goes away on failure as
    // well.
    QFile::remove(*stored);
    if (rel.isEmpty())
        return fail(1, aboutFile(uploadedFileName(*stored), QStringLiteral("图片保存失败")));
    Json fields = {{"album_id", intOf(c.form, "album_id")}, {"image_path", rel.toStdString()}, {"path", rel.toStdString()},
                   {"keywords", Json::array()}, {"keyword_list", Json::array()}};
    Json rec = saveRecord(c, "image", 0, fields);
    // The newest picture is the album's cover.
    if (auto album = c.env.store.get("image_album", intOf(c.form, "album_id")); album && !rec.is_null()) {
        (*album)["thumbnail"] = rel.toStdString();
        c.env.store.put("image_album", *album);
    }
    return rec.is_null() ? fail(1, "保存失败") : ok({{"image", present(c, "image", rec)}});
}

Json imageUrlGet(Call& c)
{
    QString refusal;
    const QString given = qtextOf(c.form, "image_path");
    // This is a file of the user's own and not an upload, so unlike in imageUpload it is left in
    // place after copying.
    const auto src = userFilePath(c.env, given, UserFile::Image, kMaxPictureBytes, refusal);
    if (!src)
        return fail(1, aboutFile(QFileInfo(given).fileName(), refusal));
    // Only the file is copied; no image record is made, so the picture has a URL but does not
    // appear in the library's list.
    const QString rel = copyIntoImages(c.env, *src);
    return rel.isEmpty() ? fail(1, QStringLiteral("图片保存失败")) : ok({{"url", (c.env.baseUrl + rel).toStdString()}});
}

Json imageBase64Get(Call& c)
{
    QString refusal;
    const auto src = userFilePath(c.env, qtextOf(c.form, "image_path"), UserFile::Image, 16 << 20, refusal);
    if (!src)
        return fail(1, refusal);
    auto bytes = readLocalFile(*src, 16 << 20);
    QImageReader reader(*src);
    // The size is asked from the reader without decoding the picture. A file whose size cannot be
    // told this way is refused below, since the reply needs width and height.
    const QSize size = reader.size();
    if (!bytes || !size.isValid())
        return fail(1, QStringLiteral("请选择图片文件"));
    return ok({{"width", size.width()}, {"height", size.height()}, {"base64", bytes->toBase64().toStdString()}});
}

// The keywords again as records, the shape the image tiles read.
Json keywordRecords(const Json& keywords)
{
    // The list "a", "b" becomes two records whose "name" is a and b; an empty list gives an empty
    // list.
    Json out = Json::array();
    for (const Json& k : json::asList(keywords))
        out.push_back({{"name", k}});
    return out;
}

// Each album shows its newest picture, or none.
Json imageAlbumSearch(Call& c)
{
    // Inserting again for the same album replaces the earlier path, so the last image read wins.
    // This relies on the store handing images out oldest first.
    QHash<qint64, QString> newest;
    for (const Json& i : c.env.store.all("image"))
        newest.insert(intOf(i, "album_id"), qtextOf(i, "image_path"));
    Json r = doList(c);
    // Replaces the thumbnail stored at upload time. An album whose pictures were all deleted gets
    // an empty text here and not the path of a file that is gone. The list name must match the key
    // in this method's row.
    for (Json& a : r["album_list"])
        a["thumbnail"] = newest.value(intOf(a, "id")).toStdString();
    return r;
}

Json imageKeywordSet(Call& c)
{
    // The keywords are replaced as a whole and "keyword_list" is rebuilt from them. Both must
    // change together: the image filter searches the plain list, the tiles read the records. An
    // empty list clears both.
    auto rec = c.env.store.get("image", intOf(c.form, "image_id"));
    if (!rec)
        return fail(1, QStringLiteral("图片不存在"));
    (*rec)["keywords"] = listField(c.form, "keywords");
    (*rec)["keyword_list"] = keywordRecords((*rec)["keywords"]);
    c.env.store.put("image", *rec);
    return ok({{"image", present(c, "image", *rec)}});
}

// The picture's record and its file.
void removeImage(Env& env, const Json& rec)
{
    // A file is deleted only when its path starts with "/files/" and lies in the public directory;
    // with any other path just the record goes. The file comes first because the record is what
    // knows its path.
    const QString rel = qtextOf(rec, "image_path");
    if (rel.startsWith("/files/"))
        if (auto p = confined(env.dataDir + rel, publicDir(env.dataDir)))
            QFile::remove(*p);
    env.store.remove("image", {intOf(rec, "id")});
}

Json imageDelete(Call& c)
{
    auto rec = c.env.store.get("image", intOf(c.form, "image_id"));
    if (!rec)
        return fail(1, QStringLiteral("图片不存在"));
    removeImage(c.env, *rec);
    return ok();
}

// An album goes with its pictures, as its delete confirmation says.
Json imageAlbumDelete(Call& c)
{
    const qint64 id = intOf(c.form, "album_id");
    if (id <= 0 || !c.env.store.get("image_album", id))
        return fail(1, QStringLiteral("相册不存在"));
    // Each picture goes through removeImage, because removing the records alone would leave their
    // files on disk. The record is looked up again by id since membersOf returns ids only.
    for (qint64 img : membersOf(c.env, "image", "album_id", id))
        if (auto rec = c.env.store.get("image", img))
            removeImage(c.env, *rec);
    c.env.store.remove("image_album", {id});
    return ok({{"total", 1}});
}

// A code group goes with its codes.
Json codeGroupDelete(Call& c)
{
    const qint64 id = intOf(c.form, "id");
    if (id <= 0 || !c.env.store.get("code_group", id))
        return fail(1, QStringLiteral("分组不存在"));
    // As with a keyword library, the members go before the group that the check above looks for.
    c.env.store.remove("code", membersOf(c.env, "code", "gid", id));
    c.env.store.remove("code_group", {id});
    return ok({{"total", 1}});
}

// ---- links and ad codes -------------------------------------------------------------------------------------

// Relations tie a link group or an ad code (kind, owner) to sites.
QList<qint64> relatedSites(const Call& c, const char* kind, qint64 owner)
{
    // Nothing here checks that a site still exists, so callers that need the site's record look it
    // up themselves.
    QList<qint64> out;
    for (const Json& r : c.env.store.all("relation"))
        if (textOf(r, "kind") == kind && intOf(r, "owner") == owner)
            out.append(intOf(r, "web_id"));
    return out;
}

void relate(Call& c, const char* kind, qint64 owner, const QList<qint64>& sites)
{
    // Sites already tied are skipped, which makes a repeated insert harmless: with sites 1 and 2
    // tied, a request for 2 and 3 adds only 3. The list is read once, so the caller must not name
    // a site twice.
    const QList<qint64> have = relatedSites(c, kind, owner);
    for (qint64 w : sites)
        if (!have.contains(w)) {
            Json r = {{"kind", kind}, {"owner", owner}, {"web_id", w}};
            c.env.store.insert("relation", r);
        }
}

// A web of 0 stands for every site of the owner; a caller that means one site must pass a positive
// id.
void unrelate(Call& c, const char* kind, qint64 owner, qint64 web)
{
    QList<qint64> ids;
    for (const Json& r : c.env.store.all("relation"))
        if (textOf(r, "kind") == kind && intOf(r, "owner") == owner && (web == 0 || intOf(r, "web_id") == web))
            ids.append(intOf(r, "id"));
    c.env.store.remove("relation", ids);
}

Json relationList(Call& c, const char* kind, qint64 owner)
{
    const QList<qint64> sites = relatedSites(c, kind, owner);
    std::vector<Json> recs;
    // The walk goes over the stored sites and not over the relations, so a relation to a deleted
    // site yields no row.
    for (Json& w : c.env.store.all("web"))
        if (sites.contains(intOf(w, "id")) && matches(w, c.form, "~domain|title"))
            recs.push_back(std::move(w));
    Call view{c.env, c.row, c.form, c.session};
    return paged(view, std::move(recs), "web_list");
}

// The owner of a "link" relation is a group number, while that of a "code" relation is the id of
// an ad code.
Json codeLinkRelation(Call& c) { return relationList(c, "link", intOf(c.form, "link_gid")); }
Json codeWebRelation(Call& c) { return relationList(c, "code", intOf(c.form, "code_id")); }

Json codeWebRemove(Call& c)
{
    // Raised to at least 1 because unrelate takes 0 as every site, and this request may take away
    // only one.
    unrelate(c, "code", intOf(c.form, "code_id"), std::max<qint64>(1, intOf(c.form, "web_id")));
    return ok();
}

Json insertInto(Call& c, const char* kind, const char* ownerParam, const char* coll)
{
    const qint64 owner = intOf(c.form, ownerParam);
    // A link group has no record of its own: it exists as long as some link carries its number. An
    // ad code is looked up by its id.
    if (std::string_view(coll) == "link" ? !findBy(c, "link", "gid", owner) : !c.env.store.get(coll, owner))
        return fail(1, QStringLiteral("记录不存在"));
    const QList<qint64> sites = selection(c, "web");
    if (sites.isEmpty())
        return fail(1, QStringLiteral("请选择网站"));
    // Sites that were tied before keep their one relation but still get the task again.
    relate(c, kind, owner, sites);
    startTasks(c, "web", sites, QStringLiteral("正在插入代码"), QStringLiteral("代码插入完成"));
    return ok({{"total", sites.size()}});
}

Json codeLinkInsert(Call& c) { return insertInto(c, "link", "link_gid", "link"); }
// The relation kind is "code" although the records are in "ad_code"; the collection called "code"
// holds the entries of the code groups. The kind must be spelled alike wherever relations are
// added, listed or removed.
Json codeWebInsert(Call& c) { return insertInto(c, "code", "code_id", "ad_code"); }

// The backend names a code after its kind; the tiles and the site list's picker show that name.
Json namedCode(Json code)
{
    // A stored name is kept, and a value that is no record passes through unchanged. Otherwise
    // base "Banner" with id 7 gives "Banner 7".
    if (code.is_object() && textOf(code, "name").empty())
        code["name"] = QStringLiteral("%1 %2").arg(qtextOf(code, "base", QStringLiteral("广告代码"))).arg(intOf(code, "id")).toStdString();
    return code;
}

Json codeWebSearch(Call& c)
{
    Json r = doList(c);
    for (Json& code : r["code_list"])
        code = namedCode(code);
    return r;
}

Json codeWebGet(Call& c)
{
    Json r = doGet(c);
    // A refusal has no item and is handed on as it is.
    if (r.contains("item"))
        r["item"] = namedCode(r["item"]);
    return r;
}

// A code already placed on sites is put on them again: their sync shows on the site list's task tab.
Json codeWebSave(Call& c)
{
    const qint64 id = intOf(c.form, "id");
    // Asked of edits as well as new codes, because the name is built from it; a text of blanks
    // counts as empty.
    if (qtextOf(c.form, "base").trimmed().isEmpty())
        return fail(1, QStringLiteral("请选择广告类型"));
    QString why;
    Json rec = saveRecord(c, "ad_code", id, recordFields(c), &why);
    if (rec.is_null())
        return fail(1, !why.isEmpty() ? why : id > 0 ? QStringLiteral("记录不存在") : QStringLiteral("保存失败"));
    // The name is built from a small record without a name, since namedCode would keep an old one:
    // when code 4 changes its base from A to B, "A 4" becomes "B 4". It needs the id, which a new
    // code has only after saveRecord, hence the second store. Stored, it can also be found by the
    // list's search on "name".
    rec["name"] = textOf(namedCode(Json{{"base", textOf(rec, "base")}, {"id", intOf(rec, "id")}}), "name");
    c.env.store.put("ad_code", rec);
    // Relations may name sites that are gone, so only sites with a record get a task. A new code
    // has no relations yet and starts none.
    QList<qint64> sites;
    for (qint64 w : relatedSites(c, "code", intOf(rec, "id")))
        if (c.env.store.get("web", w))
            sites.append(w);
    startTasks(c, "web", sites, QStringLiteral("正在同步广告代码"), QStringLiteral("广告代码同步完成"));
    return ok({{"item", present(c, "ad_code", rec)}});
}

Json codeLinkSearch(Call& c)
{
    const qint64 gid = intOf(c.form, "gid");
    Json list = Json::array();
    // The test is whether the form has the field at all: with an empty "keywords" the reply lists
    // single links and not groups.
    if (gid == 0 && !json::find(c.form, "keywords")) {
        // One entry per link group.
        QList<qint64> seen;
        // The first link met in a group stands for it, so the entry shows that link's fields.
        for (const Json& l : c.env.store.all("link"))
            if (qint64 g = intOf(l, "gid"); !seen.contains(g)) {
                seen.append(g);
                Json e = present(c, "link", l);
                e["total"] = 0;
                list.push_back(e);
            }
        // Counted in a second pass over all links: group numbers 1, 1, 2 give two entries with
        // totals 2 and 1.
        for (Json& e : list) {
            qint64 n = 0;
            for (const Json& l : c.env.store.all("link"))
                n += intOf(l, "gid") == intOf(e, "gid") ? 1 : 0;
            e["total"] = n;
        }
        return ok({{"link_list", list}});
    }
    // With gid 0 the keyword search runs through all groups.
    for (Json& l : c.env.store.all("link"))
        if ((gid == 0 || intOf(l, "gid") == gid) && matches(l, c.form, "~txt|href"))
            list.push_back(present(c, "link", l));
    return ok({{"link_list", list}});
}

Json codeLinkSave(Call& c)
{
    qint64 gid = intOf(c.form, "gid");
    // This holds for an existing link too: saved without a group, it moves to a new one.
    if (gid <= 0) {
        // A link without a group starts a new group. A deleted group's number is never given again (a site may
        // still name it): the last number given is kept.
        gid = c.env.store.setting(QStringLiteral("link_gid_last")).toLongLong();
        // The larger of the kept number and the highest in use counts: with 5 kept and a link in
        // group 7 the new group is 8.
        for (const Json& l : c.env.store.all("link"))
            gid = std::max<qint64>(gid, intOf(l, "gid"));
        // Stored numbers come from before ids were bounded too: no step past the bound.
        if (gid >= kMaxId)
            return fail(1, QStringLiteral("分组编号已用完"));
        ++gid;
        // Kept before the link is stored, so a save that then fails uses up the number.
        c.env.store.setSetting(QStringLiteral("link_gid_last"), QString::number(gid));
    }
    Json fields = recordFields(c);
    // Set after the request's fields are read, so the number chosen above replaces whatever the
    // form sent.
    fields["gid"] = gid;
    return saveRecord(c, "link", intOf(c.form, "id"), fields).is_null() ? fail(1, QStringLiteral("记录不存在")) : ok();
}

Json codeLinkDelete(Call& c)
{
    const qint64 gid = intOf(c.form, "link_gid");
    const QList<qint64> rows = idsOf(c.form, "link_ids");
    const qint64 web = intOf(c.form, "web_id");
    // Three requests share this method, and the most specific is tried first: ticked links, then
    // one site, then the whole group. Ticked links from another group are skipped, and if none
    // remain the total is 0 and the group stays untouched.
    if (!rows.isEmpty()) {
        QList<qint64> mine;
        for (qint64 id : rows)
            if (auto l = c.env.store.get("link", id); l && intOf(*l, "gid") == gid)
                mine.append(id);
        return ok({{"total", c.env.store.remove("link", mine)}});
    }
    if (web > 0) {
        // Only the tie between group and site goes; the links themselves stay.
        unrelate(c, "link", gid, web);
        return ok();
    }
    QList<qint64> all;
    for (const Json& l : c.env.store.all("link"))
        if (intOf(l, "gid") == gid)
            all.append(intOf(l, "id"));
    // The 0 takes away the group's relations to every site, so none is left naming a group without
    // links.
    unrelate(c, "link", gid, 0);
    return ok({{"total", c.env.store.remove("link", all)}});
}

} // namespace

const std::vector<MethodRow>& libraryMethods()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. A row names either a generic kind or a special handler. Special rows still carry
    // collection, key, filter or field list where their handler passes the call to generic parts
    // such as doList, selection or recordFields, which read them from the row.
    static const std::vector<MethodRow> t{
        {.name = "article.keyword.group.search", .coll = "keyword_group", .key = "group_list", .asc = true, .special = keywordGroupSearch},
        {.name = "article.keyword.group.task", .special = keywordGroupTask},
        {.name = "article.keyword.group.save", .coll = "keyword_group", .key = "group", .only = "name|auto_write|script|api_id|cate_keys|publish|day_total", .special = keywordGroupSave},
        {.name = "article.keyword.group.delete", .coll = "keyword_group", .special = keywordGroupDelete},
        {.name = "article.keyword.search", .kind = Kind::List, .coll = "keyword", .key = "keyword_list", .filter = kKeyword, .paged = 100, .asc = true},
        {.name = "article.keyword.add", .coll = "keyword", .each = "keywords:name", .special = keywordAdd},
        {.name = "article.keyword.delete", .kind = Kind::Delete, .coll = "keyword", .filter = kKeyword, .sel = Sel::Ticked},
        {.name = "article.keyword.articles", .coll = "keyword", .filter = kKeyword, .sel = Sel::Ticked, .special = keywordArticles},
        {.name = "article.keyword.write", .coll = "keyword", .filter = kKeyword, .sel = Sel::Ticked, .special = keywordWrite},
        {.name = "image.album.search", .coll = "image_album", .key = "album_list", .asc = true, .special = imageAlbumSearch},
        {.name = "image.album.save", .kind = Kind::Save, .coll = "image_album", .key = "album", .id = "album_id", .only = "name"},
        {.name = "image.album.delete", .coll = "image_album", .id = "album_id", .special = imageAlbumDelete},
        {.name = "image.search", .kind = Kind::List, .coll = "image", .key = "image_list", .filter = "album_id[] ~keywords", .paged = 20},
        {.name = "image.upload", .files = true, .special = imageUpload},
        {.name = "image.keyword.set", .special = imageKeywordSet},
        {.name = "image.delete", .special = imageDelete},
        {.name = "image.url.get", .special = imageUrlGet},
        {.name = "image.base64.get", .special = imageBase64Get},
        {.name = "code.group.search", .kind = Kind::List, .coll = "code_group", .key = "group_list", .asc = true},
        {.name = "code.group.save", .kind = Kind::Save, .coll = "code_group", .key = "group", .only = "name"},
        {.name = "code.group.delete", .coll = "code_group", .special = codeGroupDelete},
        {.name = "code.search", .kind = Kind::List, .coll = "code", .key = "code_list", .filter = "gid ~content", .paged = 20},
        {.name = "code.add", .kind = Kind::Save, .coll = "code", .key = "code_list", .each = "content_list:content"},
        {.name = "code.update", .kind = Kind::Save, .coll = "code", .existing = true, .only = "content|sort"},
        {.name = "code.delete", .kind = Kind::Delete, .coll = "code"},
        {.name = "code.link.search", .special = codeLinkSearch},
        {.name = "code.link.save", .special = codeLinkSave},
        {.name = "code.link.delete", .special = codeLinkDelete},
        {.name = "code.link.relation", .paged = 20, .special = codeLinkRelation},
        {.name = "code.link.insert", .filter = kSiteFilter, .sel = Sel::Ticked, .special = codeLinkInsert},
        {.name = "code.web.search", .coll = "ad_code", .key = "code_list", .filter = "~name|base|script", .asc = true, .special = codeWebSearch},
        {.name = "code.web.get", .coll = "ad_code", .key = "item", .special = codeWebGet},
        {.name = "code.web.save", .coll = "ad_code", .key = "item", .only = "base|setup|script", .json = "setup", .special = codeWebSave},
        {.name = "code.web.delete", .kind = Kind::Delete, .coll = "ad_code"},
        {.name = "code.web.relation", .paged = 20, .special = codeWebRelation},
        {.name = "code.web.remove", .special = codeWebRemove},
        {.name = "code.web.insert", .filter = kSiteFilter, .sel = Sel::Ticked, .special = codeWebInsert},
    };
    return t;
}

} // namespace standin
