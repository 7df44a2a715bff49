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
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <optional>

namespace standin {
namespace {

// The filters an article selection carries: a select-all acts on the tab's status only ("status" 1 drafts, 2
// published), as the list shows it, and on the category with its sub-categories.
constexpr std::string_view kArticle = "cate_key^cate_keys keyword_id status ~title";

// True where a word found at [at, at + len) stands on its own: a word ending in a Latin letter or digit is not the
// start of a longer one ("外贸 6" is not found in "外贸 60").
bool standsAlone(const QString& text, qsizetype at, qsizetype len)
{
    auto latin = [](QChar ch) { return ch.unicode() < 128 && ch.isLetterOrNumber(); };
    const bool before = at > 0 && latin(text[at - 1]) && latin(text[at]);
    const bool after = at + len < text.size() && latin(text[at + len]) && latin(text[at + len - 1]);
    return !before && !after;
}

// The library's words found in the text, in library order. A library keeps its words under "name".
QStringList libraryKeywordsIn(Store& store, const QString& text)
{
    QStringList out;
    for (const auto& [id, k] : store.rows("keyword")) {
        QString word = qtextOf(k, "name").trimmed();
        if (word.isEmpty())
            word = qtextOf(k, "keyword").trimmed();
        if (word.isEmpty() || out.contains(word))
            continue;
        for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1))
            if (standsAlone(text, at, word.size())) {
                out << word;
                break;
            }
    }
    return out;
}

// Canned writing: the same input always gives the same text, and nothing leaves the machine.
QString plainContent(const Call& c) { return stripTags(qtextOf(c.form, "content")); }

// The text of each block of a body (heading, paragraph, list item, line), in order, without the empty ones.
QStringList blockTexts(const QString& html)
{
    static const QRegularExpression blocks(
        QStringLiteral("<\\s*/?\\s*(p|h[1-6]|div|li|ul|ol|table|tr|td|th|blockquote|pre|section|figure|br|hr)\\b[^>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    QString text = html;
    text.replace(blocks, QStringLiteral("\n")).remove(tags);
    QStringList out;
    for (const QString& line : text.split('\n'))
        if (const QString t = line.simplified(); !t.isEmpty())
            out << t;
    return out;
}

// At most `most` characters of text, cut where a clause or a word ends: at punctuation, else at a space, else
// before a bracket left open; only a run without any of them is cut at the limit.
QString clipped(const QString& text, qsizetype most)
{
    if (text.size() <= most)
        return text;
    static const QString clauseEnds = QStringLiteral("，。！？；：、,.!?;:");
    static const QString opening = QStringLiteral("（(【[《“");
    static const QString closing = QStringLiteral("）)】]》”");
    constexpr qsizetype kShortest = 4;
    qsizetype clause = -1, space = -1, open = -1;
    int depth = 0;
    for (qsizetype i = 0; i <= most; ++i) {
        const QChar ch = text[i];
        if (opening.contains(ch)) {
            if (depth++ == 0)
                open = i;
        } else if (closing.contains(ch) && depth > 0) {
            --depth;
        } else if (depth == 0 && clauseEnds.contains(ch)) {
            clause = i;
        } else if (depth == 0 && ch.isSpace()) {
            space = i;
        }
    }
    qsizetype cut = clause >= kShortest ? clause
                  : space >= kShortest  ? space
                  : depth > 0 && open >= kShortest ? open
                                                   : most;
    if (text[cut].isLowSurrogate())
        --cut;
    return text.left(cut).trimmed();
}

constexpr qsizetype kTitleMost = 30;

// A title is the body's first block (its heading, where it starts with one), cut where a clause or word ends.
QString cannedTitle(const QString& html)
{
    const QStringList blocks = blockTexts(html);
    return blocks.isEmpty() ? QStringLiteral("未命名文章") : clipped(blocks.first(), kTitleMost);
}
QString cannedDescription(const QString& plain) { return plain.left(120); }

// The pieces of a text between punctuation, brackets and spaces that can serve as keywords: 2 to 12 characters
// and no digits (a number, as "第42篇", names no subject).
QStringList keywordPieces(const QString& text)
{
    static const QRegularExpression cut(QStringLiteral("[\\s\\p{P}\\p{S}]+"));
    static const QRegularExpression digit(QStringLiteral("\\d"));
    QStringList out;
    for (const QString& piece : text.split(cut, Qt::SkipEmptyParts))
        if (piece.size() >= 2 && piece.size() <= 12 && !piece.contains(digit))
            out << piece;
    return out;
}

constexpr int kMostKeywords = 5;

// The library's keywords found in the body, then the pieces of its title, then the given words that the body
// still names, then the pieces of the rest; each once, five at most.
QStringList cannedKeywords(Store& store, const QString& html, const QStringList& given = {})
{
    const QString plain = stripTags(html);
    const QStringList blocks = blockTexts(html);
    QStringList candidates = libraryKeywordsIn(store, plain);
    if (!blocks.isEmpty())
        candidates += keywordPieces(clipped(blocks.first(), kTitleMost));
    for (const QString& w : given)
        if (!w.trimmed().isEmpty() && plain.contains(w.trimmed()))
            candidates << w.trimmed();
    for (qsizetype b = 1; b < blocks.size() && candidates.size() < 4 * kMostKeywords; ++b)
        candidates += keywordPieces(blocks[b]);
    QStringList words;
    for (const QString& w : candidates)
        if (!words.contains(w) && words.size() < kMostKeywords)
            words << w;
    return words;
}

// The writing language a script names ("language", as "英语"); empty for none.
QString scriptLanguage(const Json& settings)
{
    Json script = mapOf(settings, "script");
    if (script.empty())
        if (auto parsed = json::parse(textOf(settings, "script")); parsed && parsed->is_object())
            script = *parsed;
    const QString named = qtextOf(script, "language").trimmed();
    return named.isEmpty() ? qtextOf(settings, "language").trimmed() : named;
}

// The canned article's two sentences in each writing language the models offer; %1 the title, %2 the keywords.
struct Phrases {
    const char* language;
    const char* about;
    const char* points;
    const char* joiner;
};
constexpr Phrases kPhrases[] = {
    {"中文", "本文围绕%2展开。", "%1的要点整理如下。", "、"},
    {"英语", "This article is about %2.", "The key points of %1 follow.", ", "},
    {"日语", "この記事は%2について説明します。", "%1の要点は次のとおりです。", "、"},
    {"韩语", "이 글은 %2에 대해 설명합니다.", "%1의 요점은 다음과 같습니다.", ", "},
    {"法语", "Cet article traite de %2.", "Voici les points clés de %1.", ", "},
    {"德语", "Dieser Artikel behandelt %2.", "Die wichtigsten Punkte zu %1 folgen.", ", "},
    {"西班牙语", "Este artículo trata sobre %2.", "Estos son los puntos clave de %1.", ", "},
    {"俄语", "Эта статья посвящена теме %2.", "Основные моменты темы %1 приведены ниже.", ", "},
    {"葡萄牙语", "Este artigo trata de %2.", "Os pontos principais de %1 seguem abaixo.", ", "},
    {"阿拉伯语", "يتناول هذا المقال %2.", "فيما يلي النقاط الرئيسية حول %1.", "، "},
};

// Written in the given language; Chinese when none is given or it is not one the models write.
QString cannedArticle(const QString& title, const QStringList& keywords, const QString& language = {})
{
    const Phrases* phrases = &kPhrases[0];
    for (const Phrases& p : kPhrases)
        if (language == QString::fromUtf8(p.language))
            phrases = &p;
    const QString t = title.toHtmlEscaped();
    const QString kws = keywords.join(QString::fromUtf8(phrases->joiner)).toHtmlEscaped();
    return QStringLiteral("<h2>%1</h2><p>%2</p><p>%3</p>")
        .arg(t, QString::fromUtf8(phrases->about).arg(kws.isEmpty() ? t : kws), QString::fromUtf8(phrases->points).arg(t));
}

Json articleTitleTake(Call& c) { return ok({{"title", cannedTitle(qtextOf(c.form, "content")).toStdString()}}); }

Json articleDescTake(Call& c) { return ok({{"desc", cannedDescription(plainContent(c)).toStdString()}}); }

Json keywordReply(const QStringList& words)
{
    Json list = Json::array();
    for (const QString& w : words)
        list.push_back(w.toStdString());
    return ok({{"keywords", list}});
}

// The library's keywords found in the text.
Json articleKeywordTake(Call& c) { return keywordReply(libraryKeywordsIn(c.env.store, plainContent(c))); }

Json articleKeywordsTake(Call& c) { return keywordReply(cannedKeywords(c.env.store, qtextOf(c.form, "content"))); }

Json articleWrite(Call& c)
{
    return ok({{"content", cannedArticle(qtextOf(c.form, "title"), textList(c.form, "keywords"), scriptLanguage(c.form))
                               .toStdString()}});
}

// ---- pictures and codes placed into a body --------------------------------------------------------------

// Most pictures or codes one insertion puts into one body: a short interval over a long text stays a bounded reply.
constexpr int kMostInserts = 100;

// Block elements after whose end something may be placed without splitting them.
bool endsBlock(QStringView tag)
{
    static const QRegularExpression block(
        QStringLiteral("^</(p|h[1-6]|div|ul|ol|table|blockquote|pre|section|figure)\\b|^<(br|hr)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return block.match(tag.toString()).hasMatch();
}

// The places, in order, where a text of every characters has gone by since the last one: ends of blocks in
// markup; line ends in plain text, or any place in plain text of one line.
QList<qsizetype> intervalSpots(const QString& html, qint64 every, int most)
{
    QList<qsizetype> spots;
    if (every <= 0)
        return spots;
    const bool plain = !html.contains('<');
    const bool anyPlace = plain && !html.contains('\n');
    qint64 run = 0;
    qsizetype tagFrom = -1;
    for (qsizetype i = 0; i < html.size() && spots.size() < most; ++i) {
        const QChar ch = html[i];
        if (tagFrom >= 0) {
            if (ch == '>') {
                if (run >= every && endsBlock(QStringView(html).mid(tagFrom, i + 1 - tagFrom))) {
                    spots << i + 1;
                    run = 0;
                }
                tagFrom = -1;
            }
            continue;
        }
        if (ch == '<' && !plain) {
            tagFrom = i;
            continue;
        }
        if (ch == '\n' && plain) {
            if (run >= every) {
                spots << i + 1;
                run = 0;
            }
            continue;
        }
        if (ch.isSpace() || ch.isLowSurrogate())
            continue;
        ++run;
        // Never between the halves of a character.
        if (anyPlace && run >= every && !(i + 1 < html.size() && html[i + 1].isLowSurrogate())) {
            spots << i + 1;
            run = 0;
        }
    }
    return spots;
}

// What an image insertion asks for: the pictures in the order they go in, one per h2 section ("replace") and,
// where there is none, one every so many characters of text ("every"), their alignment and their description.
// With an image-generation account ("drawer") the pictures are drawn for the places instead.
struct PicturePlan {
    QStringList pictures;
    const Env* drawer = nullptr;
    qint64 account = 0;
    QString refusal; // why there is nothing to insert
    qint64 every = 0;
    bool replace = false;
    QString align;
    QString alt;
    bool empty() const { return pictures.isEmpty() && !drawer; }
};

// A picture an image account draws: the same account, topic and place always give the same one, drawn into the
// public folder the first time it is asked for.
QString drawnPicture(const PicturePlan& plan, int n)
{
    const QByteArray seed = QStringLiteral("%1|%2|%3").arg(plan.account).arg(plan.alt).arg(n).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(seed, QCryptographicHash::Md5);
    const QString name = QString::fromLatin1(hash.toHex().left(16)) + ".png";
    const QString file = publicDir(plan.drawer->dataDir) + "/drawn/" + name;
    if (!QFileInfo::exists(file)) {
        QDir().mkpath(QFileInfo(file).path());
        const int hue = (quint8(hash[0]) * 360) / 256;
        QImage img(640, 400, QImage::Format_RGB32);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, 640, 400);
        g.setColorAt(0, QColor::fromHsv(hue, 120, 240));
        g.setColorAt(1, QColor::fromHsv((hue + 60) % 360, 200, 140));
        p.fillRect(img.rect(), g);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 90));
        p.drawEllipse(QPointF(120 + quint8(hash[1]) * 1.6, 90 + quint8(hash[2]) / 3.0), 60, 60);
        p.setBrush(QColor(0, 0, 0, 50));
        QPolygonF hills;
        hills << QPointF(0, 400) << QPointF(0, 300) << QPointF(180 + quint8(hash[3]) / 2.0, 180)
              << QPointF(380, 290) << QPointF(500 + quint8(hash[4]) / 4.0, 220) << QPointF(640, 300) << QPointF(640, 400);
        p.drawPolygon(hills);
        p.end();
        img.save(file, "PNG");
    }
    return "/files/drawn/" + name;
}

// The pictures of the chosen albums in id order, those whose keywords meet the article's first; with no album
// chosen, the whole library's. A negative id names the image-generation account that draws them instead.
PicturePlan picturePlan(Env& env, const Json& settings, const QStringList& keywords)
{
    PicturePlan plan;
    QList<qint64> albums;
    qint64 account = 0;
    for (const Json& item : listField(settings, "album_ids"))
        if (auto id = json::toInt(item); id && *id > 0)
            albums << *id;
        else if (id && *id < 0)
            account = -*id;
    plan.every = std::max<qint64>(0, intOf(settings, "every"));
    plan.replace = boolOf(settings, "replace");
    const QString align = qtextOf(settings, "align");
    if (align == "left" || align == "center" || align == "right")
        plan.align = align;
    for (const QString& k : keywords)
        if (!k.trimmed().isEmpty()) {
            plan.alt = k.trimmed();
            break;
        }
    if (account > 0 && albums.isEmpty()) {
        const auto drawer = env.store.get("api_account", account);
        if (!drawer || textOf(*drawer, "type") != "image")
            plan.refusal = QStringLiteral("图片生成账号不存在，请重新选择");
        else {
            plan.drawer = &env;
            plan.account = account;
        }
        return plan;
    }
    QStringList matching, others;
    for (const auto& [id, image] : env.store.rows("image")) {
        if (!albums.isEmpty() && !albums.contains(intOf(image, "album_id")))
            continue;
        const QString path = qtextOf(image, "image_path");
        if (path.isEmpty())
            continue;
        bool meets = false;
        for (const QString& k : textList(image, "keywords"))
            meets = meets || (!k.isEmpty() && keywords.contains(k));
        (meets ? matching : others) << path;
    }
    plan.pictures = matching + others;
    if (plan.pictures.isEmpty())
        plan.refusal = QStringLiteral("图库中没有可插入的图片");
    return plan;
}

QString pictureTag(const PicturePlan& plan, int n)
{
    const QString style = plan.align.isEmpty() ? QString() : QStringLiteral(" style=\"text-align:%1\"").arg(plan.align);
    const QString alt = plan.alt.isEmpty() ? QString() : QStringLiteral(" alt=\"%1\"").arg(plan.alt.toHtmlEscaped());
    const QString src = plan.drawer ? drawnPicture(plan, n) : plan.pictures[n % plan.pictures.size()];
    return QStringLiteral("<p%1><img src=\"%2\"%3></p>").arg(style, src.toHtmlEscaped(), alt);
}

// The body with the pictures placed into it; its own markup and text stay as they are. One picture goes under each
// h2 heading; without h2 (or without "replace") one every "every" characters; where neither finds a place, one
// picture: first when sections were asked for, else last.
QString withPictures(const QString& html, const PicturePlan& plan)
{
    if (plan.empty())
        return html;
    QList<qsizetype> spots;
    if (plan.replace) {
        static const QRegularExpression h2(QStringLiteral("</h2\\s*>"), QRegularExpression::CaseInsensitiveOption);
        for (auto it = h2.globalMatch(html); it.hasNext() && spots.size() < kMostInserts;)
            spots << it.next().capturedEnd();
    }
    if (spots.isEmpty())
        spots = intervalSpots(html, plan.every, kMostInserts);
    if (spots.isEmpty())
        spots << (plan.replace ? 0 : html.size());
    QString out = html;
    for (qsizetype n = spots.size() - 1; n >= 0; --n)
        out.insert(spots[n], pictureTag(plan, int(n)));
    return out;
}

Json articleImgInsert(Call& c)
{
    const PicturePlan plan = picturePlan(c.env, c.form, textList(c.form, "keywords"));
    if (plan.empty())
        return fail(1, plan.refusal);
    return ok({{"res", withPictures(qtextOf(c.form, "content"), plan).toStdString()}});
}

// The codes of the groups a request names ("gid_list"), in id order.
QStringList groupCodes(const Call& c, const Json& form)
{
    const QList<qint64> groups = idsOf(form, "gid_list");
    QStringList codes;
    for (const auto& [id, code] : c.env.store.rows("code"))
        if (groups.contains(intOf(code, "gid")) && !textOf(code, "content").empty())
            codes << qtextOf(code, "content");
    return codes;
}

// One code every "every" characters of text, "max" at most, the codes taken in turn; where the text gives no
// place (a short text, no interval), up to "max" of them at its end.
QString withCodes(const QString& html, const QStringList& codes, qint64 every, qint64 max)
{
    if (codes.isEmpty())
        return html;
    max = std::clamp<qint64>(max, 1, kMostInserts);
    const QList<qsizetype> spots = intervalSpots(html, every, int(max));
    QString out = html;
    if (spots.isEmpty()) {
        for (qsizetype k = 0; k < std::min<qsizetype>(max, codes.size()); ++k)
            out += codes[k];
        return out;
    }
    for (qsizetype n = spots.size() - 1; n >= 0; --n)
        out.insert(spots[n], codes[n % codes.size()]);
    return out;
}

Json articleCodeInsert(Call& c)
{
    return ok({{"res", withCodes(qtextOf(c.form, "content"), groupCodes(c, c.form), intOf(c.form, "every", 100),
                                 intOf(c.form, "max", 1))
                           .toStdString()}});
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

// ---- categories -----------------------------------------------------------------------------------------

// Category keys are paths: 6 characters a level, a child's key starts with its parent's. "path" holds the
// names above it, top first. Articles and keyword libraries are filed under keys ("cate_keys").
constexpr qsizetype kCateLevel = 6;
constexpr const char* kFiledUnderCategories[] = {"article", "keyword_group"};

QString parentKeyOf(const QString& key) { return key.size() > kCateLevel ? key.left(key.size() - kCateLevel) : QString(); }
bool underKey(const QString& key, const QString& top) { return !top.isEmpty() && key.startsWith(top); }

// The names above key, top first, as the categories now hold them.
Json pathOf(const QHash<QString, QString>& names, const QString& key)
{
    Json path = Json::array();
    for (qsizetype n = kCateLevel; n < key.size(); n += kCateLevel)
        if (auto it = names.constFind(key.left(n)); it != names.constEnd())
            path.push_back(it->toStdString());
    return path;
}

QHash<QString, QString> categoryNames(const Call& c)
{
    QHash<QString, QString> names;
    for (const auto& [id, cate] : c.env.store.rows("article_cate"))
        names.insert(qtextOf(cate, "uni_key"), qtextOf(cate, "name"));
    return names;
}

// Every category key at or below from, where articles and libraries hold it, becomes the same key below to;
// with to empty they lose it.
void refileCategoryKeys(Call& c, const QString& from, const QString& to)
{
    for (const char* coll : kFiledUnderCategories) {
        std::vector<Json> changed;
        for (const auto& [id, rec] : c.env.store.rows(coll)) {
            const Json keys = listField(rec, "cate_keys");
            Json now = Json::array();
            bool touched = false;
            for (const Json& k : keys) {
                const QString key = QString::fromStdString(scalarText(k));
                if (!underKey(key, from)) {
                    now.push_back(k);
                    continue;
                }
                touched = true;
                const Json moved = (to + key.mid(from.size())).toStdString();
                if (!to.isEmpty() && std::find(now.begin(), now.end(), moved) == now.end())
                    now.push_back(moved);
            }
            if (touched) {
                changed.push_back(rec);
                changed.back()["cate_keys"] = now;
            }
        }
        for (const Json& rec : changed)
            c.env.store.put(coll, rec);
    }
}

// A save names the category ("id", 0 for a new one), its "name" and its parent ("parent_id", 0 for the top).
// Moving a category to another parent gives it and everything below it keys under the new parent, and what was
// filed under them follows; a rename or a move brings the paths below it up to date.
Json articleCateSave(Call& c)
{
    const qint64 id = std::max<qint64>(0, intOf(c.form, "id"));
    std::optional<Json> old;
    if (id > 0 && !(old = c.env.store.get("article_cate", id)))
        return fail(1, QStringLiteral("分类不存在"));
    const QString name = qtextOf(c.form, "name").trimmed();
    if (name.isEmpty() && (!old || json::find(c.form, "name")))
        return fail(1, QStringLiteral("请输入分类名称"));
    const QString oldKey = old ? qtextOf(*old, "uni_key") : QString();
    qint64 parentId = old ? intOf(*old, "parent_id") : 0;
    QString parentKey = parentKeyOf(oldKey);
    if (!old || json::find(c.form, "parent_id")) {
        parentId = std::max<qint64>(0, intOf(c.form, "parent_id"));
        parentKey.clear();
        if (parentId > 0) {
            auto parent = c.env.store.get("article_cate", parentId);
            if (!parent || textOf(*parent, "uni_key").empty())
                return fail(1, QStringLiteral("上级分类不存在"));
            parentKey = qtextOf(*parent, "uni_key");
            if (parentId == id || underKey(parentKey, oldKey))
                return fail(1, QStringLiteral("不能移动到自身或其子分类下"));
        }
    }
    QString key = oldKey;
    if (oldKey.size() < kCateLevel || parentKeyOf(oldKey) != parentKey) {
        // Its own last characters under the new parent, unless a category there holds them already.
        QString own = oldKey.size() >= kCateLevel ? oldKey.right(kCateLevel) : QString();
        auto taken = [&](const QString& k) {
            for (const auto& [cid, cate] : c.env.store.rows("article_cate"))
                if (const QString other = qtextOf(cate, "uni_key"); !underKey(other, oldKey) && other.startsWith(k))
                    return true;
            return false;
        };
        while (own.size() != kCateLevel || taken(parentKey + own))
            own = crypto::randomHex(int(kCateLevel));
        key = parentKey + own;
    }
    if (!oldKey.isEmpty() && key != oldKey) {
        std::vector<Json> below;
        for (const auto& [cid, cate] : c.env.store.rows("article_cate"))
            if (cid != id && underKey(qtextOf(cate, "uni_key"), oldKey))
                below.push_back(cate);
        for (Json& cate : below) {
            cate["uni_key"] = (key + qtextOf(cate, "uni_key").mid(oldKey.size())).toStdString();
            c.env.store.put("article_cate", cate);
        }
        refileCategoryKeys(c, oldKey, key);
    }
    Json fields = {{"parent_id", parentId}, {"uni_key", key.toStdString()}};
    if (!name.isEmpty())
        fields["name"] = name.toStdString();
    Json saved = saveRecord(c, "article_cate", id, fields);
    if (saved.is_null())
        return fail(1, QStringLiteral("保存失败"));
    const QHash<QString, QString> names = categoryNames(c);
    std::vector<Json> repathed;
    for (const auto& [cid, cate] : c.env.store.rows("article_cate"))
        if (const QString k = qtextOf(cate, "uni_key"); k == key || underKey(k, key))
            if (const Json path = pathOf(names, k); listField(cate, "path") != path) {
                repathed.push_back(cate);
                repathed.back()["path"] = path;
            }
    for (const Json& cate : repathed)
        c.env.store.put("article_cate", cate);
    return ok({{"cate", present(c, "article_cate", *c.env.store.get("article_cate", intOf(saved, "id")))}});
}

// A category goes with everything below it: the tree shows nothing under a key that is gone. Articles and
// libraries filed there stay, filed under the categories they have besides.
Json articleCateDelete(Call& c)
{
    QList<qint64> gone;
    for (qint64 id : idsOf(c.form, "cate_id")) {
        auto cate = c.env.store.get("article_cate", id);
        if (!cate)
            continue;
        gone << id;
        const QString key = qtextOf(*cate, "uni_key");
        if (key.isEmpty())
            continue;
        for (const auto& [cid, other] : c.env.store.rows("article_cate"))
            if (underKey(qtextOf(other, "uni_key"), key) && !gone.contains(cid))
                gone << cid;
        refileCategoryKeys(c, key, QString());
    }
    return ok({{"total", c.env.store.remove("article_cate", gone)}});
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
    // Each readable file becomes an article; the others are named with their reasons, so one bad file in a
    // drop costs only itself.
    std::vector<Json> articles;
    QStringList refused;
    for (const QString& p : files) {
        QString refusal;
        auto bytes = readUserFile(c.env, p, UserFile::Text, 8 << 20, refusal);
        const auto text = bytes ? decodeText(*bytes, refusal) : std::nullopt;
        if (!text) {
            refused << QStringLiteral("%1：%2").arg(QFileInfo(p).fileName(), refusal);
            continue;
        }
        articles.push_back({{"title", QFileInfo(p).completeBaseName().toStdString()},
                            {"content", text->toStdString()}, {"cate_keys", cates}, {"status", 1}});
    }
    int n = 0;
    for (const Json& fields : articles)
        if (!saveRecord(c, "article", 0, fields).is_null())
            ++n;
    if (refused.isEmpty())
        return n ? ok({{"total", n}}) : fail(1, QStringLiteral("没有可导入的文本文件"));
    const QString list = refused.join(QStringLiteral("\n"));
    if (n == 0)
        return fail(1, QStringLiteral("未导入任何文章：\n%1").arg(list));
    // Done in part: a message with the reply keeps the dialog open on its list, naming what was left out.
    return ok({{"total", n}, {"msg", QStringLiteral("已导入%1篇文章，%2个文件未导入：\n%3").arg(n).arg(refused.size()).arg(list).toStdString()}});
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

// The sites a publish task group goes to: the "web" selection of its settings (the ticked sites, or every
// site of its group and search but the unticked ones) over the sites the settings dialog offers, the ready ones.
std::vector<Json> publishSites(Call& c, const Json& web)
{
    static const MethodRow sites{.name = "article.publish.sites", .coll = "web", .filter = "status[] gid ~domain|title",
                                 .sel = Sel::Ticked};
    const Json form = {{"check_all", boolOf(web, "check_all")}, {"check_ids", listField(web, "check_ids")},
                       {"uncheck_ids", listField(web, "uncheck_ids")}, {"gid", intOf(web, "gid")},
                       {"keyword", textOf(web, "keyword")}, {"status", Json::array({1})}};
    Call pick{c.env, sites, form, c.session};
    return selectedRecords(pick, "web");
}

// "HH:MM" (hours of one or two digits) as minutes of the day.
std::optional<int> minuteOfDay(const QString& text)
{
    static const QRegularExpression time(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    const QRegularExpressionMatch m = time.match(text.trimmed());
    if (!m.hasMatch() || m.captured(1).toInt() > 23 || m.captured(2).toInt() > 59)
        return std::nullopt;
    return m.captured(1).toInt() * 60 + m.captured(2).toInt();
}

// When each of count tasks is due: a few seconds apart, or with the daily schedule on, inside its daily window,
// "every" minutes apart and at most "max" a day, from now on.
QList<qint64> publishTimes(qint64 now, const Json& cron, qsizetype count)
{
    QList<qint64> out;
    const auto from = minuteOfDay(qtextOf(cron, "start_time", "00:00"));
    const auto to = minuteOfDay(qtextOf(cron, "end_time", "23:59"));
    if (boolOf(cron, "open") && from && to && *from < *to) {
        const qint64 every = std::max<qint64>(1, intOf(cron, "every", 3)) * 60000;
        const qint64 most = std::max<qint64>(1, intOf(cron, "max", 10));
        for (QDate day = QDateTime::fromMSecsSinceEpoch(now).date(); out.size() < count; day = day.addDays(1)) {
            const qint64 start = QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch();
            qint64 today = 0;
            for (qint64 t = start + *from * 60000LL; t <= start + *to * 60000LL && today < most && out.size() < count; t += every)
                if (t >= now) {
                    out << t;
                    ++today;
                }
        }
        return out;
    }
    for (qsizetype n = 0; n < count; ++n)
        out << now + 5000 * n;
    return out;
}

// One task publishes one article to one site: each article goes to one of the chosen sites in turn, or with
// "one2more" to every one of them. De-duplication ("only") leaves out an article already waiting for or
// published to that site. The tasks carry the group's name ("title") and what is done on the way; they fall due
// as the schedule says, and "article.publish.log" moves them on.
Json queuePublish(Call& c, const std::vector<Json>& articles)
{
    const std::string publish = textOf(c.form, "publish");
    Json settings = parseBounded(publish).value_or(Json());
    if (!settings.is_object())
        settings = Json::object();
    if (articles.empty())
        return fail(1, QStringLiteral("没有可发布的文章"));
    const std::vector<Json> sites = publishSites(c, mapOf(settings, "web"));
    if (sites.empty())
        return fail(1, QStringLiteral("请选择网站"));
    const qint64 now = nowMs(c.env);
    const qint64 gid = intOf(settings, "gid") > 0 ? intOf(settings, "gid") : now * 1000;
    QString title = qtextOf(settings, "title").trimmed();
    if (title.isEmpty())
        title = QStringLiteral("任务_%1").arg(gid);
    const bool toEvery = boolOf(settings, "one2more");
    QSet<QString> published;
    if (boolOf(settings, "only", true))
        for (const auto& [id, t] : c.env.store.rows("article_publish"))
            if (intOf(t, "status") != -1)
                published.insert(QStringLiteral("%1:%2").arg(intOf(t, "article_id")).arg(intOf(t, "web_id")));
    std::vector<std::pair<const Json*, const Json*>> pairs;
    for (size_t n = 0; n < articles.size(); ++n)
        for (size_t s = toEvery ? 0 : n % sites.size(); s < sites.size(); s += toEvery ? 1 : sites.size())
            if (!published.contains(QStringLiteral("%1:%2").arg(intOf(articles[n], "id")).arg(intOf(sites[s], "id"))))
                pairs.emplace_back(&articles[n], &sites[s]);
    if (pairs.empty())
        return fail(1, QStringLiteral("所选文章已发布到这些网站"));
    const Json trans = mapOf(settings, "trans"), img = mapOf(settings, "insert_img"), code = mapOf(settings, "insert_code");
    const QList<qint64> due = publishTimes(now, mapOf(settings, "cron"), qsizetype(pairs.size()));
    int n = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const Json& a = *pairs[i].first;
        const Json& site = *pairs[i].second;
        const Json domains = listField(site, "domain");
        Json fields = {{"article_id", intOf(a, "id")}, {"article_title", textOf(a, "title")},
                       {"title", title.toStdString()}, {"gid", gid}, {"web_id", intOf(site, "id")},
                       {"web_domain", domains.empty() ? std::string() : scalarText(domains[0])}, {"publish", publish},
                       {"send_time", publishTime(due[qsizetype(i)]).toStdString()}, {"status", 0}, {"msg", ""},
                       {"due_ms", due[qsizetype(i)]}, {"trans_name", textOf(trans, "api_name")},
                       {"img_every", img.empty() ? 0 : intOf(img, "every")}, {"img_replace", !img.empty() && boolOf(img, "replace")},
                       {"code_every", code.empty() ? 0 : intOf(code, "every")}};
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

// How long a finished task's message stays in the log: the page shows it in place of the task's old status until
// its list is read again.
constexpr qint64 kFinishedMessageMs = 3600 * 1000;
constexpr const char* kDoneAt = "_done_ms"; // when the task finished; never sent

// Due tasks go through their steps two seconds each; every fourth one fails the first time (a retry succeeds),
// the others publish and put their article on "已发布". A task that has finished says so for a while.
Json articlePublishLog(Call& c)
{
    const qint64 now = nowMs(c.env);
    Json messages = Json::object();
    for (Json t : c.env.store.all("article_publish")) {
        const qint64 status = intOf(t, "status");
        if (status != 0) {
            if (json::find(t, kDoneAt) && now - intOf(t, kDoneAt) < kFinishedMessageMs)
                messages[publishKey(t).toStdString()] = status == 1 ? std::string("发布完成") : textOf(t, "msg");
            continue;
        }
        const qint64 since = now - intOf(t, "due_ms");
        if (since < 0)
            continue;
        const QString domain = qtextOf(t, "web_domain");
        const int step = int(since / 2000);
        if (step >= 2) {
            const bool fails = intOf(t, "id") % 4 == 0 && !boolOf(t, "retried");
            t["status"] = fails ? -1 : 1;
            t["msg"] = fails ? QStringLiteral("error: 连接 %1 超时").arg(domain).toStdString() : std::string();
            t[kDoneAt] = now;
            c.env.store.put("article_publish", t);
            if (!fails)
                if (auto a = c.env.store.get("article", intOf(t, "article_id"))) {
                    (*a)["status"] = 2;
                    c.env.store.put("article", *a);
                }
            messages[publishKey(t).toStdString()] = fails ? textOf(t, "msg") : std::string("发布完成");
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

// What a finished task leaves in its article, worked out from the article as it is when the task ends, so a save
// made while it ran is what the task works on. A rewrite does to each part it names ("rewrite"; all four when it
// names none) what the editor's own helpers do: 生成标题, 智能辅写, 提取摘要 and 智能提取, one after the other on
// what the one before wrote, in the language of its script. An illustration does what 图库配图 does with the
// task's settings.
Json taskResult(Env& env, const QString& name, const Json& arg, const Json& article)
{
    Json done = Json::object();
    QString content = qtextOf(article, "content");
    if (name == QStringLiteral("配图")) {
        done["content"] = withPictures(content, picturePlan(env, arg, textList(article, "keywords"))).toStdString();
        return done;
    }
    const QStringList parts = json::find(arg, "rewrite") ? textList(arg, "rewrite")
                                                         : QStringList{"title", "keywords", "description", "content"};
    QString title = qtextOf(article, "title");
    const QStringList keywords = textList(article, "keywords");
    if (parts.contains("title"))
        done["title"] = (title = cannedTitle(content)).toStdString();
    if (parts.contains("content"))
        done["content"] = (content = cannedArticle(title, keywords, scriptLanguage(arg))).toStdString();
    if (parts.contains("description"))
        done["description"] = cannedDescription(stripTags(content)).toStdString();
    if (parts.contains("keywords")) {
        Json list = Json::array();
        for (const QString& w : cannedKeywords(env.store, content, keywords))
            list.push_back(w.toStdString());
        done["keywords"] = list;
    }
    return done;
}

// A queued rewrite or illustration carries what to do, not its result.
constexpr const char* kTaskWork = "_task";

// Rewriting and illustrating: each selected article is queued, changed when its task ends and back at its own
// status.
Json articleTaskAdd(Call& c)
{
    const QString name = qtextOf(c.form, "name");
    if (name != QStringLiteral("改写") && name != QStringLiteral("配图"))
        return fail(1, QStringLiteral("未知的任务"));
    const Json arg = mapOf(c.form, "arg");
    if (name == QStringLiteral("配图"))
        if (const PicturePlan plan = picturePlan(c.env, arg, {}); plan.empty())
            return fail(1, plan.refusal);
    if (name == QStringLiteral("改写") && json::find(arg, "rewrite") && textList(arg, "rewrite").isEmpty())
        return fail(1, QStringLiteral("改写项请至少选择一项"));
    const std::vector<Json> picked = selectedRecords(c, "article");
    if (picked.empty())
        return fail(1, QStringLiteral("请选择文章"));
    int n = 0;
    for (Json a : picked) {
        const qint64 back = std::max<qint64>(1, intOf(a, "status", 1));
        const Json done = {{"status", back}, {"tip", ""}, {kTaskWork, {{"name", name.toStdString()}, {"arg", arg}}}};
        a["status"] = -1;
        a[kTaskStatus] = back;
        a[kTaskFrom] = nowMs(c.env);
        a[kTaskLabel] = (QStringLiteral("正在") + name).toStdString();
        c.env.store.put("article", a);
        n += startTasks(c, "article", {intOf(a, "id")}, QStringLiteral("准备") + name, QString(), done);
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
    const QStringList codes = groupCodes(c, c.form);
    const std::vector<Json> picked = selectedRecords(c, "article");
    if (picked.empty())
        return fail(1, QStringLiteral("请选择文章"));
    for (Json a : picked) {
        a["content"] = withCodes(qtextOf(a, "content"), codes, intOf(c.form, "every", 100), intOf(c.form, "max", 1)).toStdString();
        c.env.store.put("article", a);
    }
    return ok({{"total", picked.size()}});
}

} // namespace

// Writing (the jobs that leave "写作完成": the AI writing dialog's and the keyword libraries') asks its account
// when the article is written, so a refusing account ends the article with the refusal as its message.
Json jobOutcome(Env& env, const QString& coll, const Json& done, const Json& record)
{
    if (coll != QStringLiteral("article"))
        return done;
    Json out = done;
    if (const Json* work = json::find(done, kTaskWork); work && work->is_object()) {
        const Json result = taskResult(env, qtextOf(*work, "name"), mapOf(*work, "arg"), record);
        out.erase(kTaskWork);
        for (auto it = result.begin(); it != result.end(); ++it)
            out[it.key()] = it.value();
        return out;
    }
    if (textOf(done, "tip") == "写作完成")
        if (auto refused = simulatedRefusal(env, "article.write", record))
            return {{"status", 1}, {"msg", textOf(*refused, "msg")}, {"tip", ""}};
    return out;
}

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
        {.name = "article.cate.delete", .coll = "article_cate", .id = "cate_id", .special = articleCateDelete},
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
