/*
 * Builds the settings sheet for AI writing: one column of rows, some of them hidden according to
 * the title, with settings_ and the base class's ws_ holding the state. The widgets are drawn from
 * that state, so a handler changes settings_ first and then calls render(). After the first
 * drawing, open() loads the accounts and then resolves the category keys the caller gave.
 * Submission checks the input, waits for the script check, copies the account, script and publish
 * setup from ws_ into settings_, and finishes with that map. Coroutines keep a QPointer to the
 * dialog, because it may be deleted while they wait.
 */
#include "articles/AiWritingSettingsDialog.h"

#include "articles/AiAccounts.h"
#include "articles/CategoryChips.h"
#include "core/AppGlobals.h"
#include "core/ArticleRpc.h"
#include "core/Preferences.h"
#include "ui/DialogFrame.h"
#include "ui/DialogRows.h"
#include "ui/Form.h"
#include "ui/FormCheckbox.h"
#include "ui/FormDropdown.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kAiWritingSettingsWidth = 500;
constexpr int kAiWritingSettingsCommandHeight = 80;
constexpr QMargins kAiWritingSettingsScrollBarRoom{0, 0, 8, 0}; // between the form and its scroll bar
constexpr int kRewriteGap = 14;                // between the 改写项 ticks
const char* const kSetupPreference = "article_publish_setup";

const QString kAssist = QStringLiteral("智能辅写");
const QString kRewrite = QStringLiteral("智能改写");
const QString kLibrary = QStringLiteral("写作设置");
const QString kKeywords = QStringLiteral("关键词写文章");

Preferences* aiWritingSettingsPrefs() { return AppGlobals::appPreferences; }

// An entry that has no text form is compared as an empty string.
bool holdsText(const Json& list, const std::string& item)
{
    for (const Json& v : json::asList(list))
        if (json::toText(v).value_or("") == item)
            return true;
    return false;
}

} // namespace

// Total sheet height by title; the constructor takes 70 off for the body, so 智能改写 gets 560 - 70 =
// 490. The last value serves 关键词写文章 and any title not listed.
int AiWritingSettingsDialog::heightFor(const QString& title)
{
    if (title == kRewrite || title == kLibrary)
        return 560;
    if (title == kAssist)
        return 520;
    return 600;
}

AiWritingSettingsDialog::AiWritingSettingsDialog(const QString& title, qint64 apiId, const QStringList& cateKeys,
                                                 const QString& script, QWidget* parent)
    : WritingScriptDialog(title, parent)
    , title_(title)
    , apiId_(apiId)
    , givenKeys_(cateKeys)
{
    setObjectName(QStringLiteral("aiWritingSettingsDialog"));
    QPointer<AiWritingSettingsDialog> self(this);
    // True when the caller names no account. It has to be set before open() starts loading the
    // accounts.
    rememberChoice_ = apiId <= 0;
    historyHeight_ = 300;
    // The account, script and publish setup stay blank here until a submission passes its checks.
    // All four parts start in "rewrite", so the check for an empty list also passes under titles
    // that hide the ticks.
    settings_ = Json{{"api_id", 0},
                     {"script", ""},
                     {"publish", ""},
                     {"rewrite", Json::array({"title", "keywords", "description", "content"})},
                     {"cate_keys", Json::array()},
                     {"cate_list", Json::array()}};

    // The stored script, or the default one, is put in first, so it remains in place when the
    // caller's script turns out not to be a JSON object.
    ws_.script = writing::readWritingScript().value_or(writing::defaultScript());
    if (!script.trimmed().isEmpty()) {
        // Set before parsing: even an unreadable script counts as given, and the submission then
        // leaves the stored script alone.
        scriptGiven_ = true;
        const std::optional<Json> given = json::parse(script.toStdString());
        if (given && given->is_object())
            ws_.script = *given;
        else
            showInfoToast(QStringLiteral("写作指令无法读取，已使用上次的指令"));
    }
    ws_.publish = aiaccounts::storedMap(kSetupPreference, Json::object());

    auto* holder = new QWidget;
    QVBoxLayout* col = lay::column(holder, st::gapItem);
    col->setContentsMargins(kAiWritingSettingsScrollBarRoom);
    col->addWidget(formRow(QStringLiteral("模型"), buildModelDropdown(QStringLiteral("请选择模型"))));
    addScriptRows(col, st::formLabelWidth, kAiWritingSettingsCommandHeight);

    auto* rewrite = new QWidget;
    QHBoxLayout* rl = lay::row(rewrite, kRewriteGap);
    const std::pair<const char*, const char*> items[] = {
        {"title", "标题"}, {"keywords", "关键词"}, {"description", "摘要"}, {"content", "内容"}};
    for (const auto& [key, text] : items) {
        const QString k = QString::fromLatin1(key);
        FormCheckboxOptions o;
        o.label = buildPlainText(QString::fromUtf8(text), {.color = st::black87, .maxLines = 1});
        // The new value is ignored: the click toggles the item in settings_, and render() sets the
        // ticks from there.
        o.onChange = [self, k](bool) {
            if (self)
                self->toggleRewriteItem(k);
        };
        auto* box = new FormCheckbox(o);
        box->setObjectName(QStringLiteral("rewrite_") + k);
        rewriteBoxes_ << box;
        rl->addWidget(box);
    }
    rl->addStretch(1);
    rewriteRow_ = formRow(QStringLiteral("改写项"), rewrite);
    col->addWidget(rewriteRow_);

    addCategory_ = buildCategoryLink(QStringLiteral("添加分类"), QStringLiteral("添加文章分类"), "addCategory", [self] {
        if (self)
            launch(self->addSettingsCategory());
    });
    chips_ = new CategoryChips(addCategory_);
    categoryRow_ = formRow(QStringLiteral("分类"), chips_);
    col->addWidget(categoryRow_);

    auto* publishHolder = new QWidget;
    auto* pl = new QHBoxLayout(publishHolder);
    lay::flush(pl);
    pl->addWidget(buildPublishButton());
    pl->addStretch(1);
    publishRow_ = formRow(QStringLiteral("发布"), publishHolder);
    col->addWidget(publishRow_);
    col->addStretch(1);

    // Every row is built under every title and only hidden, so render() needs no null checks. The
    // rows are already in the column at this point; setVisible(true) on a widget without a parent
    // would open it as a window of its own.
    rewriteRow_->setVisible(title == kRewrite);
    categoryRow_->setVisible(title != kAssist && title != kRewrite);
    publishRow_->setVisible(title == kKeywords);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(holder);
    auto* body = new QWidget;
    body->setFixedSize(kAiWritingSettingsWidth, heightFor(title) - 70);
    QVBoxLayout* bl = lay::column(body, st::gap);
    bl->addWidget(scroll, 1);
    submit_ = buildSubmitButton(QStringLiteral("提交"), [self] {
        if (self)
            launch(self->submitAiWritingSettings());
    });
    addButtonRow(bl, {submit_});
    contentLayout()->addWidget(body);

    render();
    // Runs after render(), so the sheet has its rows filled from the initial state while the
    // accounts are still loading.
    launch(open());
}

QCoro::Task<> AiWritingSettingsDialog::open()
{
    QPointer<AiWritingSettingsDialog> self(this);
    co_await loadAccounts(apiId_);
    if (!self || isFinished())
        co_return;
    // Launched rather than awaited, so the accounts are drawn without waiting for the category
    // search.
    if (!givenKeys_.isEmpty())
        launch(loadGivenCategories());
    render();
}

// Turns the given keys into full category records. A failed search shows its message and leaves
// both lists as they were.
QCoro::Task<> AiWritingSettingsDialog::loadGivenCategories()
{
    QPointer<AiWritingSettingsDialog> self(this);
    auto searching = rpcArticleCateSearch();
    Json reply = co_await searching;
    if (!self || isFinished())
        co_return;
    if (!isOk(reply)) {
        showErrorToast(aiaccounts::failureText(reply));
        co_return;
    }
    // The chips follow the backend's order; keys that no longer exist are dropped.
    Json keys = Json::array(), list = Json::array();
    // Keys and records are pushed together, so the two lists stay parallel, and a key the backend
    // sends twice is taken once. Given b, a, x and a backend order of a, b, the result is a, b.
    for (const Json& c : listOf(reply, "cate_list"))
        if (c.is_object() && givenKeys_.contains(qtextOf(c, "uni_key")) && !holdsText(keys, textOf(c, "uni_key"))) {
            keys.push_back(textOf(c, "uni_key"));
            list.push_back(c);
        }
    settings_["cate_keys"] = keys;
    settings_["cate_list"] = list;
    render();
}

// Rebuilds the list without the item, or appends the item if it was not there. The order therefore
// follows the clicks: unticking and ticking "title" again moves it behind "content".
void AiWritingSettingsDialog::toggleRewriteItem(const QString& item)
{
    const std::string k = item.toStdString();
    Json out = Json::array();
    bool had = false;
    for (const Json& v : listOf(settings_, "rewrite")) {
        if (json::toText(v).value_or("") == k)
            had = true;
        else
            out.push_back(v);
    }
    if (!had)
        out.push_back(k);
    settings_["rewrite"] = out;
    render();
}

QCoro::Task<> AiWritingSettingsDialog::addSettingsCategory()
{
    QPointer<AiWritingSettingsDialog> self(this);
    const bool added = co_await pickCategoryInto(&settings_);
    // self is tested first, as the dialog may have gone while the category picker was open.
    if (self && added)
        render();
}

QCoro::Task<> AiWritingSettingsDialog::submitAiWritingSettings()
{
    QPointer<AiWritingSettingsDialog> self(this);
    // submitting_ turns away a second click while the first submission is still waiting.
    if (isFinished() || submitting_ || !form_->validate())
        co_return;
    if (intOf(ws_.chosen, "id") <= 0) {
        showInfoToast(QStringLiteral("请选择GPT模型"));
        co_return;
    }
    if (listOf(settings_, "rewrite").empty()) {
        showInfoToast(QStringLiteral("改写项请至少选择一项"));
        co_return;
    }
    submitting_ = true;
    const bool checked = co_await checkScript();
    if (!self)
        co_return;
    submitting_ = false;
    if (!checked)
        co_return;
    // Filled in only after the script check has passed, so a rejected submission leaves these
    // entries untouched. Script and publish setup go in as JSON text, not as nested objects.
    settings_["api_id"] = intOf(ws_.chosen, "id");
    settings_["script"] = json::dump(ws_.script);
    settings_["publish"] = json::dump(ws_.publish);
    // A script handed in by the caller is used for this run without replacing the stored one.
    if (!scriptGiven_)
        writing::saveWritingScript(ws_.script);
    // An empty setup removes the stored entry, so the next dialog starts from an empty map.
    if (ws_.publish.empty())
        if (Preferences* p = aiWritingSettingsPrefs())
            p->remove(kSetupPreference);
    // Raised again for the second wait; nothing suspends between the two, so no click can slip in.
    submitting_ = true;
    co_await addScriptToHistory();
    // The overlay is closed on this way out too, as it would otherwise stay up after the dialog
    // has gone.
    if (!self) {
        closeLoadingOverlay();
        co_return;
    }
    submitting_ = false;
    closeLoadingOverlay();
    // The user may have closed the dialog during the wait, and it must not be finished twice.
    if (!isFinished())
        finish(settings_);
}

void AiWritingSettingsDialog::render()
{
    renderScript();
    const Json rewrite = listOf(settings_, "rewrite");
    // Must keep the order in which the constructor made the boxes, since ticks and keys are
    // matched by index.
    const char* keys[] = {"title", "keywords", "description", "content"};
    for (int i = 0; i < rewriteBoxes_.size(); ++i)
        rewriteBoxes_[i]->setValue(holdsText(rewrite, keys[i]));
    QPointer<AiWritingSettingsDialog> self(this);
    // Removing a chip edits settings_ and draws again, so the chips show what will be submitted.
    chips_->setCategories(settings_["cate_list"], [self](const QString& key) {
        if (!self)
            return;
        removeCategoryKey(self->settings_, key);
        self->render();
    });
}

// The arguments are taken by value because a coroutine keeps its own copies, while references
// could dangle once it is suspended.
QCoro::Task<std::optional<Json>> showAiWritingSettingsDialog(QWidget* owner, QString title, std::int64_t apiId,
                                                             QStringList cateKeys, QString script)
{
    co_return co_await dialogs::showSheet(new AiWritingSettingsDialog(title, apiId, cateKeys, script), owner);
}
