// ai.*, api.account.*, lan.*, file.*: AI accounts and helpers, uploaded files.
#include "methods/MethodTable.h"

#include "methods/Call.h"
#include "methods/Generic.h"
#include "methods/Support.h"


namespace standin {
namespace {

// Canned answers: nothing leaves the machine.
Json aiTitleMake(Call& c)
{
    Json titles = Json::array();
    int i = 1;
    for (const QString& ask : textList(c.form, "ask"))
        if (!ask.trimmed().isEmpty())
            titles.push_back(QStringLiteral("%1：标题%2").arg(ask.trimmed().left(30)).arg(i++).toStdString());
    return ok({{"title_list", titles}});
}

Json aiTrans(Call& c)
{
    return ok({{"res", QStringLiteral("[%1] %2").arg(qtextOf(c.form, "to"), qtextOf(c.form, "query")).toStdString()}});
}

Json aiCheck(Call& c)
{
    for (const char* banned : {"违禁", "赌博", "色情"})
        if (qtextOf(c.form, "prompt").contains(QString::fromUtf8(banned)))
            return fail(1, QStringLiteral("提示词包含违禁内容：%1").arg(QString::fromUtf8(banned)));
    return ok();
}

Json fileUpload(Call& c)
{
    const QString path = qtextOf(c.form, "file");
    if (path.isEmpty() || !confined(path, uploadDir(c.env.dataDir)))
        return fail(1, QStringLiteral("请选择文件"));
    return ok({{"file", path.toStdString()}});
}

Json fileExcelHead(Call& c)
{
    QList<QStringList> rows;
    if (auto failed = readUploadedTable(c, rows))
        return *failed;
    Json columns = Json::array();
    for (const QString& h : rows.value(0))
        columns.push_back(h.toStdString());
    return ok({{"excel", {{"columns", columns}, {"rows", std::max<qsizetype>(0, rows.size() - 1)}}}});
}

} // namespace

const std::vector<MethodRow>& aiFileMethods()
{
    static const std::vector<MethodRow> t{
        {.name = "api.account.search", .kind = Kind::List, .coll = "api_account", .key = "account_list", .filter = "type", .asc = true},
        {.name = "api.account.save", .kind = Kind::Save, .coll = "api_account", .key = "account", .json = "api"},
        {.name = "api.account.delete", .kind = Kind::Delete, .coll = "api_account"},
        {.name = "ai.check", .special = aiCheck},
        {.name = "ai.title.make", .special = aiTitleMake},
        {.name = "ai.trans", .special = aiTrans},
        {.name = "ai.trans.lan", .kind = Kind::Fixture, .key = "lan_list", .asc = true, .fixture = "trans_languages"},
        {.name = "lan.search", .kind = Kind::Fixture, .key = "lan_list", .asc = true, .fixture = "languages"},
        {.name = "file.upload", .files = true, .special = fileUpload},
        {.name = "file.excel.head", .special = fileExcelHead},
    };
    return t;
}

} // namespace standin
