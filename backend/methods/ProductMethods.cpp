// product.*: products, their import and the product tasks.
#include "methods/MethodTable.h"

#include "methods/Call.h"
#include "methods/Generic.h"
#include "methods/Support.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

namespace standin {
namespace {

// One level of the tree: the empty key asks for the top level, not for every category.
Json productCateSearch(Call& c)
{
    const std::string parent = textOf(c.form, "parent_key");
    std::vector<Json> level;
    // The whole collection is read, not just the asked level, because the trail below looks up
    // parents that lie outside that level.
    const std::vector<Json> all = c.env.store.all("product_cate");
    for (Json cate : all) {
        if (textOf(cate, "parent_key") != parent)
            continue;
        // The trail above a sub-category, as the list of its parents' names.
        Json path = Json::array();
        // Climbs from the category to its topmost parent. With B under A, a search for the
        // children of B gives each of them the path ["A", "B"].
        for (std::string up = textOf(cate, "parent_key"); !up.empty();) {
            auto it = std::find_if(all.begin(), all.end(), [&](const Json& p) { return textOf(p, "uni_key") == up; });
            // A parent key that no category holds ends the trail with what was found so far. The
            // size test stops at nine names, so categories that name each other as parents cannot
            // keep the loop running.
            if (it == all.end() || path.size() > 8)
                break;
            // Inserted at the front because the climb meets the nearest parent first, while the
            // list reads from the top down.
            path.insert(path.begin(), textOf(*it, "name"));
            up = textOf(*it, "parent_key");
        }
        // A top-level category has no parents, so its row goes out without a "path", even if the
        // record holds one.
        if (parent.empty())
            cate.erase("path");
        else
            cate["path"] = path;
        level.push_back(std::move(cate));
    }
    return paged(c, std::move(level), "cate_list");
}

// The {"id", "name"} list a product card shows for its category or tag id.
Json namedList(Call& c, const QString& coll, std::int64_t id)
{
    Json out = Json::array();
    // An id of zero or below, or one whose record is gone, gives an empty list rather than an
    // entry without a name.
    if (auto rec = id > 0 ? c.env.store.get(coll, id) : std::nullopt)
        out.push_back({{"id", id}, {"name", textOf(*rec, "name")}});
    return out;
}

// 16 << 20 is 16,777,216 bytes. The same limit decides the refusal by size and is handed to the
// read itself.
constexpr qint64 kMaxCsvBytes = 16 << 20;

// The first CSV row names the fields and each later row becomes one new product. A file that fails
// a check imports nothing, while a row that cannot be saved is only left out of the count.
Json productImportCsv(Call& c)
{
    const QString path = qtextOf(c.form, "file");
    auto stored = confined(path, uploadDir(c.env.dataDir));
    if (!stored)
        return fail(1, QStringLiteral("请选择CSV文件"));
    // What was sent is refused by its name and the reason, and never kept.
    const QString name = uploadedFileName(*stored);
    // Exactly one branch below runs: either it writes the reason here, or readCsv gets this string
    // by reference along with the bytes. An unset table afterwards means the file was refused.
    QString refusal;
    std::optional<QList<QStringList>> table;
    if (!name.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        refusal = QStringLiteral("不是CSV文件");
    else if (QFileInfo(*stored).size() > kMaxCsvBytes)
        refusal = tooLargeText(kMaxCsvBytes);
    else if (auto bytes = readLocalFile(*stored, kMaxCsvBytes))
        table = readCsv(*bytes, refusal);
    else
        refusal = QStringLiteral("文件无法读取");
    // Removed before the outcome is looked at, so the accepted and the refused upload both go. The
    // rows are already in memory by now, and the name for the messages was taken earlier.
    QFile::remove(*stored);
    if (!table)
        return fail(1, aboutFile(name, refusal + QStringLiteral("，未导入任何产品")));
    const QList<QStringList>& rows = *table;
    // One row is only the header, so at least two are needed for a product.
    if (rows.size() < 2)
        return fail(1, aboutFile(name, QStringLiteral("CSV文件中没有产品")));
    const QStringList head = rows[0];
    int n = 0;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        Json fields = Json::object();
        // Stops at the shorter of header and row: missing cells leave their fields unset, and
        // cells beyond the header are dropped.
        for (qsizetype col = 0; col < head.size() && col < rows[i].size(); ++col) {
            const QString k = head[col].trimmed();
            // Columns without a heading have no field to go to. "id" and names starting with "_"
            // are kept out so that a CSV cannot set a record's id or internal marks of the
            // "_imported" kind.
            if (k.isEmpty() || k == "id" || k.startsWith('_'))
                continue;
            fields[k.toStdString()] = rows[i][col].toStdString();
        }
        // Cells arrive as text, but these two ids are stored as numbers. A column the file lacks
        // is not added here.
        for (const char* k : {"cate_id", "tag_id"})
            if (fields.contains(k))
                fields[k] = intOf(fields, k);
        // Both lists are derived from the ids just read and replace whatever the CSV had in
        // columns of these names.
        fields["cate_list"] = namedList(c, "product_cate", intOf(fields, "cate_id"));
        fields["tag_list"] = namedList(c, "product_tag", intOf(fields, "tag_id"));
        // Id 0 asks for a new record. If two of ten rows fail to save, the import still succeeds
        // and reports 8.
        if (!saveRecord(c, "product", 0, fields).is_null())
            ++n;
    }
    return ok({{"msg", QStringLiteral("成功导入%1个产品").arg(n).toStdString()}, {"total", n}});
}

// A price item is "<site id>-<amount added>-<factor>", each number as typed; a negative one brings its own "-"
// ("7--3-1.2"), and a cleared field leaves nothing between two dashes ("7--1").
struct PriceRule {
    qint64 site = 0;
    // Kept as text so that the card can show what was typed; empty means the default.
    QString diff, rate;
};

// Splits an item by shape only. "7-abc-1" passes here and is turned down by priceRefusal, which
// can name the wrong field.
std::optional<PriceRule> priceRule(const QString& item)
{
    // The optional "-" in front of each number is what tells a sign from a separator. In "7--1"
    // the match first tries "-1" as the second part, finds no dash after it, and falls back to an
    // empty second part and a factor of "1".
    static const QRegularExpression re(QStringLiteral("^(\\d+)-(-?[^-]*)-(-?[^-]*)$"));
    const QRegularExpressionMatch m = re.match(item.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    return PriceRule{m.captured(1).toLongLong(), m.captured(2).trimmed(), m.captured(3).trimmed()};
}

// Why a typed price cannot be used, naming its field; empty when it can (nothing typed means the default).
QString priceRefusal(const QString& text, const QString& field)
{
    static const QRegularExpression number(QStringLiteral("^-?\\d+(\\.\\d+)?$"));
    if (text.isEmpty())
        return {};
    // The pattern wants digits on both sides of the point, so ".5", "1." and "1e3" are refused.
    if (!number.match(text).hasMatch())
        return QStringLiteral("%1只能填写数字，如1或-1").arg(field);
    bool ok = false;
    const double v = text.toDouble(&ok);
    // Text can match the pattern and still not fit a double, such as a number of 400 digits.
    if (!ok || !std::isfinite(v))
        return QStringLiteral("%1的数值过大").arg(field);
    return {};
}

// Names a site by its first domain. A deleted site, or one without a domain, is shown by its
// number, as "网站7".
QString siteName(const Env& env, qint64 id)
{
    if (auto w = env.store.get("web", id))
        if (const Json d = listOf(*w, "domain"); !d.empty() && !scalarText(d[0]).empty())
            return qs(scalarText(d[0]));
    return QStringLiteral("网站%1").arg(id);
}

// What a task card shows of one price field: the value all its sites share, else each site's own.
QString priceShown(const Env& env, const std::vector<PriceRule>& rules, QString PriceRule::*field, const QString& unset)
{
    // Values are compared as text after the default is filled in. Sites with "5" and "5" show just
    // "5"; with "5" and an empty field, where the default is "0", both sites are listed with their
    // values. "5" and "5.0" count as different.
    QStringList each;
    QSet<QString> values;
    for (const PriceRule& r : rules) {
        const QString v = (r.*field).isEmpty() ? unset : r.*field;
        values.insert(v);
        each << siteName(env, r.site) + " " + v;
    }
    if (values.size() <= 1)
        return values.isEmpty() ? unset : *values.begin();
    return each.join(QStringLiteral("，"));
}

// Products an import brings from each site.
constexpr int kImportPerSite = 5;

// Everything in the request is checked before the task is saved, so a refusal leaves no half-made
// task behind. An import needs only sites; publishing also needs selected products.
Json productCronAdd(Call& c)
{
    const QString type = qtextOf(c.form, "type");
    if (type != "import" && type != "publish")
        return fail(1, QStringLiteral("任务类型无效"));
    const QList<qint64> sites = idsOf(c.form, "web_list");
    if (sites.isEmpty())
        return fail(1, QStringLiteral("请选择网站"));
    std::vector<PriceRule> rules;
    for (const QString& item : textList(c.form, "price_list")) {
        const auto rule = priceRule(item);
        if (!rule)
            return fail(1, QStringLiteral("价格规则格式不正确：%1").arg(item.left(40)));
        // The first pair spells out its type so that the second can be written in braces alone.
        for (const auto& [text, field] : {std::pair{rule->diff, QStringLiteral("原价加")}, {rule->rate, QStringLiteral("原价乘")}})
            if (const QString why = priceRefusal(text, field); !why.isEmpty())
                return fail(1, siteName(c.env, rule->site) + QStringLiteral("：") + why);
        rules.push_back(*rule);
    }
    Json fields = {{"title", type == "import" ? "导入产品" : "发布产品"},
                   {"type", type.toStdString()},
                   {"web_ids", listField(c.form, "web_list")},
                   {"price_list", listField(c.form, "price_list")},
                   // As typed: a typed 5 stays "5".
                   {"diff_price", priceShown(c.env, rules, &PriceRule::diff, QStringLiteral("0")).toStdString()},
                   {"rate_price", priceShown(c.env, rules, &PriceRule::rate, QStringLiteral("1")).toStdString()},
                   {"repeat", 0},
                   {"status", 1}};
    // The task's last message tells how it ended: the page shows it in place of the running one.
    QString end = QStringLiteral("导入完成：从%1个网站导入%2个商品").arg(sites.size()).arg(sites.size() * kImportPerSite);
    // Publishing replaces the closing message, since it counts the chosen products and not a fixed
    // number per site.
    if (type == "publish") {
        Call sel{c.env, c.row, c.form, c.session};
        Json ids = Json::array();
        for (qint64 id : selection(sel, "product"))
            ids.push_back(id);
        if (ids.empty())
            return fail(1, QStringLiteral("请选择商品"));
        end = QStringLiteral("发布完成：%1个商品已发布到%2个网站").arg(ids.size()).arg(sites.size());
        fields["product_ids"] = ids;
    }
    // Saved before the task starts, because startTasks needs the id the new record gets.
    Json rec = saveRecord(c, "product_cron", 0, fields);
    if (rec.is_null())
        return fail(1, "保存失败");
    // The record was saved with status 1; status 2 and the closing message go in here as the
    // fields of the finished task.
    startTasks(c, "product_cron", {intOf(rec, "id")}, QStringLiteral("任务执行中"), {},
               {{"status", 2}, {"msg", end.toStdString()}});
    return ok();
}

// A finished import from a site brings that site's products in, once: a few of its catalogue, filed under the
// shop's categories and tags.
void settleImports(Call& c)
{
    // A first pass that only asks whether an import is due: not yet marked "_imported" and with no
    // job left. The searches call this each time, and mostly the work below can be skipped.
    bool due = false;
    for (const auto& [id, cron] : c.env.store.rows("product_cron"))
        due = due || (textOf(cron, "type") == "import" && !boolOf(cron, "_imported") && !c.env.store.hasJob("product_cron", id));
    if (!due)
        return;
    // Must come before the two reads below, so that the shop's categories and tags are there to
    // file products under. It adds only what is missing, so repeating it makes no duplicates.
    addShopCatalogue(c.env);
    const std::vector<Json> cates = c.env.store.all("product_cate");
    const std::vector<Json> tags = c.env.store.all("product_tag");
    for (Json cron : c.env.store.all("product_cron")) {
        // Tested again per task, since the pass above only showed that at least one is due.
        if (textOf(cron, "type") != "import" || boolOf(cron, "_imported") || c.env.store.hasJob("product_cron", intOf(cron, "id")))
            continue;
        for (const Json& site : listField(cron, "web_ids")) {
            auto web = c.env.store.get("web", json::toInt(site).value_or(0));
            // The site may have been deleted while the task ran; its products then carry the
            // general word for a site in their titles.
            const QString shop = web ? qtextOf(*web, "title", QStringLiteral("网站")) : QStringLiteral("网站");
            // The same constant stands behind the closing message of productCronAdd: two sites
            // give the ten products announced there.
            for (int i = 0; i < kImportPerSite; ++i) {
                // Goes round the categories in turn: with three of them the five products get
                // numbers 0, 1, 2, 0, 1. The const reference keeps the temporary alive when the
                // list is empty.
                const Json& cate = cates.empty() ? Json::object() : cates[size_t(i) % cates.size()];
                const Json& tag = tags.empty() ? Json::object() : tags[size_t(i) % tags.size()];
                // Gives 9.90, 19.90 and so on up to 49.90, each with a maximum price 5 higher.
                const double price = 9.9 + 10 * i;
                Json fields = {{"title", QStringLiteral("%1 商品%2").arg(shop).arg(i + 1).toStdString()},
                               {"image", ""},
                               {"currency", "USD"},
                               {"min_price", QString::number(price, 'f', 2).toStdString()},
                               {"max_price", QString::number(price + 5, 'f', 2).toStdString()},
                               {"stock_quantity", 10 * (i + 1)},
                               {"sku", QStringLiteral("W%1-%2").arg(QString::fromStdString(scalarText(site))).arg(i + 1).toStdString()},
                               {"cate_id", intOf(cate, "id")},
                               {"tag_id", intOf(tag, "id")},
                               {"cate_list", namedList(c, "product_cate", intOf(cate, "id"))},
                               {"tag_list", namedList(c, "product_tag", intOf(tag, "id"))}};
                saveRecord(c, "product", 0, fields);
            }
        }
        // The mark is what makes the import happen once. Without it, each later search would add
        // the same products again. It is set on a copy, so the record has to be put back.
        cron["_imported"] = true;
        c.env.store.put("product_cron", cron);
    }
}

Json productSearch(Call& c)
{
    // Comes before the listing, so products of an import that has just ended are already in this
    // answer.
    settleImports(c);
    return doList(c);
}

Json productCronSearch(Call& c)
{
    settleImports(c);
    return doList(c);
}

// Closing a task ends it and takes it off the list.
Json productCronClose(Call& c)
{
    const qint64 id = intOf(c.form, "cron_id");
    if (!c.env.store.get("product_cron", id))
        return fail(1, QStringLiteral("任务不存在"));
    // The job goes as well as the record. As settleImports works from the stored records, an
    // import closed before it was settled brings in no products.
    c.env.store.dropJob("product_cron", id);
    c.env.store.remove("product_cron", {id});
    return ok();
}

Json productCronLogSearch(Call& c)
{
    settleImports(c);
    // Keyed by site id, so a site has one entry; if two running tasks cover it, the later one in
    // the store's order is shown.
    Json logs = Json::object();
    for (const Json& cron : c.env.store.all("product_cron")) {
        // Only the running imports: a finished one uncovers its site's card.
        if (textOf(cron, "type") != textOf(c.form, "type", "import") || !c.env.store.hasJob("product_cron", intOf(cron, "id")))
            continue;
        for (const Json& site : listField(cron, "web_ids"))
            logs[scalarText(site)] = {{"id", intOf(cron, "id")}, {"msg", textOf(cron, "msg")}, {"web_id", site}};
    }
    return ok({{"log_list", logs}});
}

} // namespace

// Adds the shop's categories and tags that the store lacks. Categories are recognised by
// "uni_key", so a renamed one is not added twice, but tags are recognised by name alone.
void addShopCatalogue(Env& env)
{
    for (const auto& [coll, list, key] :
         {std::tuple{"product_cate", "shop_cates", "uni_key"}, {"product_tag", "shop_tags", "name"}}) {
        for (Json rec : fixture(list)) {
            const std::string want = textOf(rec, key);
            bool held = false;
            for (const auto& [id, r] : env.store.rows(coll))
                held = held || textOf(r, key) == want;
            // A record already held is left as it is, including changes made to it since.
            if (!held)
                env.store.insert(coll, rec);
        }
    }
}

const std::vector<MethodRow>& productMethods()
{
    // Built once, on the first call, and handed out by reference from then on. The row of
    // product.cron.add has the same collection, filter and selection as product.delete, and
    // productCronAdd passes that row on to selection() when publishing.
    static const std::vector<MethodRow> t{
        {.name = "product.search", .coll = "product", .key = "product_list", .filter = "cate_id tag_id", .paged = 10, .special = productSearch},
        {.name = "product.cate.search", .coll = "product_cate", .key = "cate_list", .asc = true, .special = productCateSearch},
        {.name = "product.tag.search", .kind = Kind::List, .coll = "product_tag", .key = "tag_list", .asc = true},
        {.name = "product.delete", .kind = Kind::Delete, .coll = "product", .filter = "product_cate:cate_id product_tag:tag_id", .sel = Sel::Product},
        {.name = "product.import.csv", .files = true, .special = productImportCsv},
        {.name = "product.cron.add", .coll = "product", .filter = "product_cate:cate_id product_tag:tag_id", .sel = Sel::Product, .special = productCronAdd},
        {.name = "product.cron.search", .coll = "product_cron", .key = "web_list", .filter = "type", .special = productCronSearch},
        {.name = "product.cron.log.search", .special = productCronLogSearch},
        {.name = "product.cron.close", .coll = "product_cron", .id = "cron_id", .special = productCronClose},
    };
    return t;
}

} // namespace standin
