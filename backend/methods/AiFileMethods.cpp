// ai.*, api.account.*, lan.*, file.*: AI accounts and helpers, uploaded files.
#include "methods/MethodTable.h"

#include "methods/Call.h"
#include "methods/Generic.h"
#include "methods/Support.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>


namespace standin {
namespace {

// Canned answers: nothing leaves the machine. An ask for "生成N个…标题" gets N titles drawn from the first ask;
// otherwise one title per ask.
Json aiTitleMake(Call& c)
{
    const QStringList asks = textList(c.form, "ask");
    Json titles = Json::array();
    static const QRegularExpression count(QStringLiteral("生成(\\d+)个"));
    for (const QString& ask : asks) {
        const QRegularExpressionMatch m = count.match(ask);
        if (!m.hasMatch() || asks.isEmpty())
            continue;
        const int n = std::clamp(m.captured(1).toInt(), 0, 100);
        const QString topic = asks.first().trimmed().left(12);
        for (int i = 1; i <= n; ++i)
            titles.push_back(QStringLiteral("%1 %2号站").arg(topic).arg(i).toStdString());
        return ok({{"title_list", titles}});
    }
    int i = 1;
    for (const QString& ask : asks)
        if (!ask.trimmed().isEmpty())
            titles.push_back(QStringLiteral("%1：标题%2").arg(ask.trimmed().left(30)).arg(i++).toStdString());
    return ok({{"title_list", titles}});
}

// The canned translation marks each run of text with the target language; markup stays as it is, so a body
// stays a body.
Json aiTrans(Call& c)
{
    const QString mark = QStringLiteral("[%1] ").arg(qtextOf(c.form, "to"));
    const QString query = qtextOf(c.form, "query");
    QString out;
    bool inTag = false, marked = false;
    for (const QChar ch : query) {
        if (ch == '<' && !inTag) {
            inTag = true;
            marked = false;
        } else if (ch == '>' && inTag) {
            inTag = false;
            out += ch;
            continue;
        }
        if (!inTag && !marked && !ch.isSpace()) {
            out += mark;
            marked = true;
        }
        out += ch;
    }
    return ok({{"res", (out.isEmpty() ? mark : out).toStdString()}});
}

Json aiCheck(Call& c)
{
    for (const char* banned : {"违禁", "赌博", "色情"})
        if (qtextOf(c.form, "prompt").contains(QString::fromUtf8(banned)))
            return fail(1, QStringLiteral("提示词包含违禁内容：%1").arg(QString::fromUtf8(banned)));
    return ok();
}

// The providers a fresh backend offers, not set up yet: the user fills in their keys on "/api".
constexpr const char* kPresetAccounts = R"([
  {"name": "讯飞星火", "type": "text", "api": {"APPID": "", "APISecret": "", "APIKey": "", "APIUrl": ""}},
  {"name": "通义千问", "type": "text", "api": {"API_KEY": "", "MODEL": "qwen-max"}},
  {"name": "智谱清言", "type": "text", "api": {"API_KEY": "", "MODEL": "glm-4-flash"}},
  {"name": "DeepSeek", "type": "text", "api": {"API_KEY": "", "MODEL": "deepseek-chat"}},
  {"name": "Kimi", "type": "text", "api": {"API_KEY": "", "MODEL": "moonshot-v1-auto"}},
  {"name": "OpenApi", "type": "text", "api": {"API_KEY": "", "MODEL": "", "BASE_URL": "", "MAX_TOKENS": ""}},
  {"name": "智谱清言", "type": "image", "api": {"API_KEY": "", "MODEL": "cogview-3-flash"}},
  {"name": "OpenApi", "type": "image", "api": {"API_KEY": "", "MODEL": "", "BASE_URL": ""}},
  {"name": "百度翻译", "type": "trans", "api": {"APPID": "", "APISecret": ""}},
  {"name": "DeepSeek", "type": "web", "api": {"API_KEY": "", "MODEL": "deepseek-chat"}},
  {"name": "通义千问", "type": "web", "api": {"API_KEY": "", "MODEL": "qwen-max"}},
  {"name": "OpenApi", "type": "web", "api": {"API_KEY": "", "MODEL": "", "BASE_URL": ""}}
])";

void seedPresetAccounts(Call& c)
{
    const QString flag = QStringLiteral("api_account_presets");
    if (!c.env.store.setting(flag).isEmpty())
        return;
    c.env.store.setSetting(flag, QStringLiteral("1"));
    for (const Json& p : Json::parse(kPresetAccounts)) {
        Json fields = p;
        fields["alias"] = "";
        fields["status"] = 0;
        saveRecord(c, QStringLiteral("api_account"), 0, fields);
    }
}

Json apiAccountSearch(Call& c)
{
    seedPresetAccounts(c);
    return doList(c);
}

// Kept beside a translation account's sealed keys: the "拒绝" part of its APPID or 密钥, the trigger of its
// simulated refusal (its form has no alias).
constexpr const char* kRefusalMark = "_refusal";

QString refusalPart(const QString& text)
{
    static const QRegularExpression part(QStringLiteral("拒绝\\d*"));
    return part.match(text).captured(0);
}

// A saved account is ready for use: the dialog accepts it only with its keys filled in. Saving it again starts
// its count of answered calls afresh (see simulatedRefusal).
Json apiAccountSave(Call& c)
{
    seedPresetAccounts(c);
    c.form["status"] = 1;
    const Json api = mapOf(c.form, "api");
    QString mark = refusalPart(qtextOf(api, "APPID"));
    if (mark.isEmpty())
        mark = refusalPart(qtextOf(api, "APISecret"));
    Json r = doSave(c);
    if (auto rec = isOk(r) ? c.env.store.get("api_account", intOf(mapOf(r, "account"), "id")) : std::nullopt) {
        rec->erase("_answered");
        rec->erase(kRefusalMark);
        if (textOf(*rec, "type") == "trans" && !mark.isEmpty())
            (*rec)[kRefusalMark] = mark.toStdString();
        c.env.store.put("api_account", *rec);
    }
    return r;
}

// Source languages start with automatic detection; a translation needs a real target.
Json aiTransLan(Call& c)
{
    if (textOf(c.form, "name").empty())
        return fail(1, QStringLiteral("请选择翻译助手"));
    const bool from = boolOf(c.form, "is_from");
    Json list = Json::array();
    for (const Json& l : fixture("trans_languages"))
        if (from || textOf(l, "id") != "auto")
            list.push_back(l);
    return ok({{"lan_list", list}});
}

// The writing languages of the chosen model: each model writes its own set; no model named (the build page) or
// one of open settings writes them all.
Json lanSearch(Call& c)
{
    const std::string model = textOf(c.form, "g_name");
    Json codes;
    for (const Json& m : fixture("model_languages"))
        if (textOf(m, "model") == model)
            codes = listField(m, "languages");
    Json list = Json::array();
    for (const Json& l : fixture("languages"))
        if (codes.is_null() || std::find(codes.begin(), codes.end(), l.value("language", Json())) != codes.end())
            list.push_back(l);
    return ok({{"lan_list", list}});
}

Json fileUpload(Call& c)
{
    const QString path = qtextOf(c.form, "file");
    if (path.isEmpty() || !confined(path, uploadDir(c.env.dataDir)))
        return fail(1, QStringLiteral("请选择文件"));
    return ok({{"file", path.toStdString()}});
}

// The column titles of the first row and one sample per column from the first data row.
Json fileExcelHead(Call& c)
{
    QList<QStringList> rows;
    // The import reads the sheet again.
    if (auto failed = readUploadedTable(c, rows, true))
        return *failed;
    Json head = Json::array(), example = Json::array();
    for (const QString& h : rows.value(0))
        head.push_back(h.toStdString());
    for (const QString& e : rows.value(1))
        example.push_back(e.toStdString());
    return ok({{"excel", {{"head", head}, {"example", example}}}});
}

// The methods that ask an AI or translation service at once, and the account each names.
std::optional<Json> serviceAccount(Env& env, std::string_view method, const Json& form)
{
    if (method == "ai.trans") {
        const std::string name = textOf(form, "trans_name");
        for (const auto& [id, a] : env.store.rows("api_account"))
            if (textOf(a, "type") == "trans" && textOf(a, "name") == name)
                return a;
        return std::nullopt;
    }
    // A picture source of one negative id is the image account that draws the pictures.
    auto drawer = [&](const Json& settings) -> std::optional<Json> {
        for (const Json& item : listField(settings, "album_ids"))
            if (auto id = json::toInt(item); id && *id < 0)
                return env.store.get("api_account", -*id);
        return std::nullopt;
    };
    if (method == "article.img.insert")
        return drawer(form);
    if (method == "article.task.add") {
        const Json arg = mapOf(form, "arg");
        if (textOf(form, "name") == "配图")
            return drawer(arg);
        return textOf(form, "name") == "改写" ? env.store.get("api_account", intOf(arg, "api_id")) : std::nullopt;
    }
    // Writing queued by "article.write.add" and by keyword libraries asks when each article is written (jobOutcome).
    static const QSet<QString> byId{"ai.title.make", "article.title.take", "article.desc.take", "article.keywords.take",
                                    "article.write"};
    if (!byId.contains(qs(method)))
        return std::nullopt;
    return env.store.get("api_account", intOf(form, "api_id"));
}

} // namespace

std::optional<Json> simulatedRefusal(Env& env, std::string_view method, const Json& form)
{
    std::optional<Json> account = serviceAccount(env, method, form);
    if (!account)
        return std::nullopt;
    // A translation account has no alias: the mark taken from its keys stands in.
    const QString alias = qtextOf(*account, "alias") + QLatin1Char(' ') + qtextOf(*account, kRefusalMark);
    const qsizetype at = alias.indexOf(QStringLiteral("拒绝"));
    if (at < 0)
        return std::nullopt;
    // "拒绝" refuses every call; "拒绝3" answers three calls, then refuses.
    qsizetype end = at + 2;
    while (end < alias.size() && alias[end].isDigit())
        ++end;
    const qint64 allowed = alias.mid(at + 2, end - at - 2).toLongLong();
    const qint64 answered = intOf(*account, "_answered");
    if (answered < allowed) {
        (*account)["_answered"] = answered + 1;
        env.store.put("api_account", *account);
        return std::nullopt;
    }
    return fail(1, QStringLiteral("%1接口调用失败：账号额度已用完（模拟拒绝）").arg(qtextOf(*account, "name")));
}

const std::vector<MethodRow>& aiFileMethods()
{
    static const std::vector<MethodRow> t{
        {.name = "api.account.search", .coll = "api_account", .key = "account_list", .filter = "type", .asc = true, .special = apiAccountSearch},
        {.name = "api.account.save", .coll = "api_account", .key = "account", .json = "api", .special = apiAccountSave},
        {.name = "api.account.delete", .kind = Kind::Delete, .coll = "api_account"},
        {.name = "ai.check", .special = aiCheck},
        {.name = "ai.title.make", .special = aiTitleMake},
        {.name = "ai.trans", .special = aiTrans},
        {.name = "ai.trans.lan", .special = aiTransLan},
        {.name = "lan.search", .special = lanSearch},
        {.name = "file.upload", .files = true, .special = fileUpload},
        {.name = "file.excel.head", .special = fileExcelHead},
    };
    return t;
}

} // namespace standin
