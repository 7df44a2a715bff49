/*
 * Reads account records and stored choices, and runs the detour through the account dialog when an
 * unusable account is picked. pickAccountOption finds the option, calls repairAccount if its
 * status is not 1 and works the outcome into the options it hands back. repairAccount sorts the
 * dialog's result into deleted, saved or closed, and keepEntered carries over what was typed
 * before a refused save. The preference functions depend on AppGlobals::appPreferences and fall
 * back or do nothing while it is null.
 */
#include "articles/AiAccounts.h"

#include "articles/AccountChoice.h"
#include "articles/AiAccountEditDialog.h"
#include "core/AppGlobals.h"
#include "core/PackageRpc.h"
#include "core/Preferences.h"
#include "ui/Overlay.h"

#include <memory>

namespace aiaccounts {

namespace {

struct Model {
    const char* provider;
    const char* type; // "" any type, "!image" any but image
    const char* id;
    const char* name;
};

// modelsFor walks this table from the top, so its order is the order of the options. For 智谱清言 an
// "image" account gets the three cogview entries and an account of another type the eight glm
// ones.
constexpr Model kModels[] = {
    {"通义千问", "", "qwen-max", "通义千问-Max"},
    {"通义千问", "", "qwen-plus", "通义千问-Plus"},
    {"通义千问", "", "qwen-turbo", "通义千问-Turbo"},
    {"通义千问", "", "qwen-long", "通义千问-Long"},
    {"智谱清言", "!image", "glm-4-plus", "智谱-glm-4-plus"},
    {"智谱清言", "!image", "glm-4-0520", "智谱-glm-4-0520"},
    {"智谱清言", "!image", "glm-4", "智谱-glm-4"},
    {"智谱清言", "!image", "glm-4-air", "智谱-glm-4-air"},
    {"智谱清言", "!image", "glm-4-airx", "智谱-glm-4-airx"},
    {"智谱清言", "!image", "glm-4-long", "智谱-glm-4-long"},
    {"智谱清言", "!image", "glm-4-flashx", "智谱-glm-4-flashx"},
    {"智谱清言", "!image", "glm-4-flash", "智谱-glm-4-flash 免费"},
    {"智谱清言", "image", "cogview-3-plus", "智谱-cogview-3-plus"},
    {"智谱清言", "image", "cogview-3", "智谱-cogview-3"},
    {"智谱清言", "image", "cogview-3-flash", "智谱-cogview-3-flash 免费"},
    {"DeepSeek", "", "deepseek-chat", "deepseek-chat"},
    {"DeepSeek", "", "deepseek-reasoner", "deepseek-reasoner"},
    {"Kimi", "", "moonshot-v1-auto", "moonshot-v1-auto 自动选择模型"},
    {"Kimi", "", "moonshot-v1-8k", "moonshot-v1-8k"},
    {"Kimi", "", "moonshot-v1-32k", "moonshot-v1-32k"},
    {"Kimi", "", "moonshot-v1-128k", "moonshot-v1-128k"},
    {"豆包", "", "doubao-seed-1-6", "doubao-seed-1-6"},
};

// With the rule "!image" the type "text" fits, since it differs from what follows the mark, and
// "image" does not. A rule without the mark must equal the type.
bool typeFits(const char* rule, const QString& type)
{
    const QString r = QString::fromUtf8(rule);
    if (r.isEmpty())
        return true;
    if (r.startsWith(u'!'))
        return type != r.mid(1);
    return type == r;
}

} // namespace

bool isDeletion(const std::optional<Json>& result)
{
    return result && boolOf(*result, "is_del");
}

bool isUsable(const Json& account)
{
    return intOf(account, "status") == 1;
}

QString labelOf(const Json& account)
{
    const QString name = qtextOf(account, "name");
    const QString alias = qtextOf(account, "alias");
    return alias.isEmpty() ? name : name + QStringLiteral(" - ") + alias;
}

// Works on its own copy, so the caller's record is untouched. A value that is not an object turns
// into an object holding just an empty-named title.
Json withTitle(Json account)
{
    if (!account.is_object())
        account = Json::object();
    account["title"] = json::s(labelOf(account));
    return account;
}

Json modelsFor(const QString& name, const QString& type)
{
    Json out = Json::array();
    for (const Model& m : kModels)
        if (name == QString::fromUtf8(m.provider) && typeFits(m.type, type))
            out.push_back(Json{{"id", m.id}, {"name", m.name}});
    return out;
}

QString masked(const QString& secret)
{
    if (secret.isEmpty())
        return {};
    // The number of bullets is fixed, so it tells nothing about the length. A key of 12 characters
    // shows bullets alone, one of 13 shows them and its last 4.
    const QString bullets(8, QChar(0x2022));
    // Short keys show no characters at all; long ones end with their last 4 so two accounts can be told apart.
    return secret.size() > 12 ? bullets + secret.right(4) : bullets;
}

Json storedMap(const QString& key, const Json& fallback)
{
    Preferences* prefs = AppGlobals::appPreferences;
    if (!prefs)
        return fallback;
    const auto text = prefs->getText(key);
    if (!text)
        return fallback;
    auto parsed = json::parse(text->toStdString());
    return parsed && parsed->is_object() ? *parsed : fallback;
}

QString storedText(const QString& key, const QString& fallback)
{
    Preferences* prefs = AppGlobals::appPreferences;
    if (!prefs)
        return fallback;
    return prefs->getText(key).value_or(fallback);
}

void rememberAccount(const QString& key, const Json& account)
{
    if (Preferences* prefs = AppGlobals::appPreferences) {
        Json choice = Json::object();
        choice["id"] = intOf(account, "id");
        choice["name"] = textOf(account, "name");
        prefs->setJson(key, choice);
    }
}

// A list that is not an array gives -1, and with duplicate ids the first one counts.
qsizetype indexOfId(const Json& list, std::int64_t id)
{
    if (list.is_array())
        for (size_t i = 0; i < list.size(); ++i)
            if (intOf(list[i], "id") == id)
                return qsizetype(i);
    return -1;
}

QCoro::Task<Repair> repairAccount(QWidget* owner, const Json& account)
{
    // Shared by the callback inside the dialog and this coroutine. It becomes an object only when
    // a save was refused, which is what the last branch below tests.
    auto entered = std::make_shared<Json>();
    std::function<void(const Json&)> keep = [entered](const Json& record) { *entered = record; };
    std::optional<Json> result = co_await showAiAccountDialog(owner, account, false, keep);
    Repair r;
    // Tested before the saved case, because the deletion marker is an object too and would pass
    // for a record.
    if (isDeletion(result))
        r.outcome = Repair::Deleted;
    else if (result && result->is_object())
        r = Repair{Repair::Saved, *result, Json()};
    else if (entered->is_object())
        r.entered = *entered;
    co_return r;
}

void keepEntered(Json& account, const Repair& repair)
{
    // The entry keeps its status and label: only the typed values come along.
    if (repair.outcome != Repair::Closed || !repair.entered.is_object() || !account.is_object())
        return;
    account["api"] = mapOf(repair.entered, "api");
    account["alias"] = textOf(repair.entered, "alias");
}

// Takes the options by value and returns them changed, so nothing of the caller's is touched
// during the wait. An id that is not in the list comes back with picked false and the options as
// they were.
QCoro::Task<OptionPick> pickAccountOption(QWidget* owner, Json options, std::int64_t id)
{
    OptionPick pick;
    pick.options = std::move(options);
    qsizetype index = indexOfId(pick.options, id);
    if (index < 0)
        co_return pick;
    pick.option = pick.options[size_t(index)];
    // Only a positive id leads to the dialog; an option with id 0 or less is picked as it stands,
    // whatever its status.
    if (id > 0 && !isUsable(pick.option)) {
        const Repair repair = co_await repairAccount(owner, pick.option);
        if (repair.outcome == Repair::Deleted) {
            // index still fits after the wait, since this list belongs to the coroutine alone.
            pick.options.erase(pick.options.begin() + index);
            pick.deleted = true;
        } else {
            keepEntered(pick.options[size_t(index)], repair);
        }
        // Any saved record goes on to count as picked, even if its status is still not 1.
        if (repair.outcome != Repair::Saved)
            co_return pick;
        // The dialog's record need not carry the "title" the dropdown shows, so the label is built
        // anew.
        pick.option = withTitle(repair.record);
        pick.options[size_t(index)] = pick.option;
    }
    pick.picked = true;
    co_return pick;
}

QString failureText(const Json& reply)
{
    const QString msg = qtextOf(reply, "msg");
    return msg.isEmpty() ? QStringLiteral("请求失败，请稍后重试") : msg;
}

QString scriptHistoryLabel(const Json& entry)
{
    // The presence of "title" decides, not its content: an empty title is returned as it is.
    return json::has(entry, "title") ? qtextOf(entry, "title") : qtextOf(entry, "name");
}

// Both parameters are taken by value so that they stay valid across the wait.
QCoro::Task<bool> deleteScriptHistoryEntry(QPointer<QObject> owner, QString id)
{
    if (!owner)
        co_return false;
    const Json args = Json{{"id", id.toLongLong()}};
    QCoro::Task<Json> deleting = rpcScriptHistoryDelete(args);
    QCoro::Task<std::optional<Json>> step =
        aichoice::behindLoading(owner.data(), std::move(deleting), {.failAsInfo = true});
    const std::optional<Json> reply = co_await step;
    co_return reply.has_value();
}

} // namespace aiaccounts
