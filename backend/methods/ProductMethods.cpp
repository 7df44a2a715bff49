// product.*: products, their import and the product tasks.
#include "methods/MethodTable.h"

#include "methods/Call.h"
#include "methods/Generic.h"
#include "methods/Support.h"

#include <QFile>
#include <algorithm>

namespace standin {
namespace {

// One level of the tree: the empty key asks for the top level, not for every category.
Json productCateSearch(Call& c)
{
    const std::string parent = textOf(c.form, "parent_key");
    std::vector<Json> level;
    const std::vector<Json> all = c.env.store.all("product_cate");
    for (Json cate : all) {
        if (textOf(cate, "parent_key") != parent)
            continue;
        // The trail above a sub-category, as the list of its parents' names.
        Json path = Json::array();
        for (std::string up = textOf(cate, "parent_key"); !up.empty();) {
            auto it = std::find_if(all.begin(), all.end(), [&](const Json& p) { return textOf(p, "uni_key") == up; });
            if (it == all.end() || path.size() > 8)
                break;
            path.insert(path.begin(), textOf(*it, "name"));
            up = textOf(*it, "parent_key");
        }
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
    if (auto rec = id > 0 ? c.env.store.get(coll, id) : std::nullopt)
        out.push_back({{"id", id}, {"name", textOf(*rec, "name")}});
    return out;
}

Json productImportCsv(Call& c)
{
    const QString path = qtextOf(c.form, "file");
    auto stored = confined(path, uploadDir(c.env.dataDir));
    auto bytes = stored ? readLocalFile(*stored, 64 << 20) : std::nullopt;
    if (stored)
        QFile::remove(*stored);
    if (!bytes)
        return fail(1, QStringLiteral("请选择CSV文件"));
    QString refusal;
    const auto table = readCsv(*bytes, refusal);
    if (!table)
        return fail(1, refusal + QStringLiteral("，未导入任何产品"));
    const QList<QStringList>& rows = *table;
    if (rows.size() < 2)
        return fail(1, QStringLiteral("CSV文件中没有产品"));
    const QStringList head = rows[0];
    int n = 0;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        Json fields = Json::object();
        for (qsizetype col = 0; col < head.size() && col < rows[i].size(); ++col) {
            const QString k = head[col].trimmed();
            if (k.isEmpty() || k == "id" || k.startsWith('_'))
                continue;
            fields[k.toStdString()] = rows[i][col].toStdString();
        }
        for (const char* k : {"cate_id", "tag_id"})
            if (fields.contains(k))
                fields[k] = intOf(fields, k);
        fields["cate_list"] = namedList(c, "product_cate", intOf(fields, "cate_id"));
        fields["tag_list"] = namedList(c, "product_tag", intOf(fields, "tag_id"));
        if (!saveRecord(c, "product", 0, fields).is_null())
            ++n;
    }
    return ok({{"msg", QStringLiteral("成功导入%1个产品").arg(n).toStdString()}, {"total", n}});
}

Json productCronAdd(Call& c)
{
    const QString type = qtextOf(c.form, "type");
    if (type != "import" && type != "publish")
        return fail(1, QStringLiteral("任务类型无效"));
    const QList<qint64> sites = idsOf(c.form, "web_list");
    if (sites.isEmpty())
        return fail(1, QStringLiteral("请选择网站"));
    const QStringList rules = textList(c.form, "price_list");
    const QStringList first = rules.value(0).split('-');
    Json fields = {{"title", type == "import" ? "导入产品" : "发布产品"},
                   {"type", type.toStdString()},
                   {"web_ids", listField(c.form, "web_list")},
                   {"price_list", listField(c.form, "price_list")},
                   {"diff_price", first.size() == 3 ? first[1].toDouble() : 0.0},
                   {"rate_price", first.size() == 3 ? first[2].toDouble() : 1.0},
                   {"repeat", 0},
                   {"status", 1}};
    if (type == "publish") {
        Call sel{c.env, c.row, c.form, c.session};
        Json ids = Json::array();
        for (qint64 id : selection(sel, "product"))
            ids.push_back(id);
        fields["product_ids"] = ids;
    }
    Json rec = saveRecord(c, "product_cron", 0, fields);
    if (rec.is_null())
        return fail(1, "保存失败");
    startTasks(c, "product_cron", {intOf(rec, "id")}, QStringLiteral("任务执行中"), QStringLiteral("任务已完成"),
               {{"status", 2}});
    return ok();
}

Json productCronLogSearch(Call& c)
{
    Json logs = Json::object();
    for (const Json& cron : c.env.store.all("product_cron")) {
        if (textOf(cron, "type") != textOf(c.form, "type", "import") || textOf(cron, "msg").empty())
            continue;
        for (const Json& site : listField(cron, "web_ids"))
            logs[scalarText(site)] = {{"id", intOf(cron, "id")}, {"msg", textOf(cron, "msg")}, {"web_id", site}};
    }
    return ok({{"log_list", logs}});
}

} // namespace

const std::vector<MethodRow>& productMethods()
{
    static const std::vector<MethodRow> t{
        {.name = "product.search", .kind = Kind::List, .coll = "product", .key = "product_list", .filter = "cate_id tag_id", .paged = 10},
        {.name = "product.cate.search", .coll = "product_cate", .key = "cate_list", .asc = true, .special = productCateSearch},
        {.name = "product.tag.search", .kind = Kind::List, .coll = "product_tag", .key = "tag_list", .asc = true},
        {.name = "product.delete", .kind = Kind::Delete, .coll = "product", .filter = "product_cate:cate_id product_tag:tag_id", .sel = Sel::Product},
        {.name = "product.import.csv", .files = true, .special = productImportCsv},
        {.name = "product.cron.add", .coll = "product", .filter = "product_cate:cate_id product_tag:tag_id", .sel = Sel::Product, .special = productCronAdd},
        {.name = "product.cron.search", .kind = Kind::List, .coll = "product_cron", .key = "web_list", .filter = "type"},
        {.name = "product.cron.log.search", .special = productCronLogSearch},
        {.name = "product.cron.close", .kind = Kind::TaskStop, .coll = "product_cron", .id = "cron_id", .set = R"({"status":0})"},
    };
    return t;
}

} // namespace standin
