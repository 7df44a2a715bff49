/*
 * Builds the form that picks a translation account and a language pair, and hands the result back
 * as one JSON object. The constructor seeds state_.form from the stored preferences and starts
 * load(), which fetches the accounts and both language lists. Handlers write a choice into
 * state_.form and the preferences; render() then carries the form back to the widgets. An account
 * passes through chooseAccount(), which may suspend for a repair, so the code after a wait checks
 * that the dialog still exists. submit() ends the dialog only when all three form values are
 * filled.
 */
#include "articles/TranslationSettingsDialog.h"

#include "articles/AiAccounts.h"
#include "articles/ChoiceButton.h"
#include "core/AiFileRpc.h"
#include "core/AppGlobals.h"
#include "core/Preferences.h"
#include "ui/DialogFrame.h"
#include "ui/DialogRows.h"
#include "ui/FormDropdown.h"
#include "ui/FramedBox.h"
#include "ui/Guard.h"
#include "ui/Layouts.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr QSize kTranslationSettingsBodySize{420, 220};
constexpr int kTranslationSettingsRowGap = 12;                     // between the form's rows
constexpr QMargins kAccountInsets{6, 6, 6, 6};  // the account choices inside their frame

Json translationSettingsAccountArgs() { return Json{{"type", "trans"}}; }
// The same request serves both lists: is_from true asks for source languages, false for target
// languages, each for the translator called name.
Json languageArgs(const std::string& name, bool from) { return Json{{"name", name}, {"is_from", from}}; }

// Without a preference store the choice still holds in the open form, it just isn't remembered.
void setPreference(const QString& key, const QString& value)
{
    if (Preferences* p = AppGlobals::appPreferences)
        p->setText(key, value);
}

void removePreference(const QString& key)
{
    if (Preferences* p = AppGlobals::appPreferences)
        p->remove(key);
}

} // namespace

TranslationSettingsDialog::TranslationSettingsDialog(QWidget* parent)
    : SimpleDialog(QStringLiteral("翻译文章"), parent)
{
    setObjectName(QStringLiteral("translationSettingsDialog"));
    styleDialogSheet(this);
    // The second argument is the value used when nothing is stored, so a first opening starts with
    // 百度翻译 and "auto". The target has no such default, and submit() asks for it while it is empty.
    state_.form["api_name"] = json::s(aiaccounts::storedText(QStringLiteral("api_name"), QStringLiteral("百度翻译")));
    state_.form["lan_from"] = json::s(aiaccounts::storedText(QStringLiteral("trans_from"), QStringLiteral("auto")));
    state_.form["lan_to"] = json::s(aiaccounts::storedText(QStringLiteral("trans_to")));

    auto* body = new QWidget;
    body->setFixedSize(kTranslationSettingsBodySize);
    QVBoxLayout* col = lay::column(body, kTranslationSettingsRowGap);

    auto* holder = new QWidget;
    accountRow_ = lay::row(holder, st::gapRow);
    accountRow_->setContentsMargins(kAccountInsets);
    // The stretch stays last in the row: render() inserts button i at position i, in front of it,
    // which keeps the buttons packed to the left.
    accountRow_->addStretch(1);
    accountBox_ = new FramedBox(holder);
    accountBox_->setObjectName(QStringLiteral("accountBox"));
    col->addWidget(formRow(QStringLiteral("翻译助手"), accountBox_));

    QPointer<TranslationSettingsDialog> self(this);
    FormDropdownOptions fromOptions;
    fromOptions.hint = QStringLiteral("选择当前文章语言");
    fromOptions.value = qtextOf(state_.form, "lan_from");
    // The handler can outlive the dialog, hence the guarded pointer instead of this. No render()
    // is needed, as the dropdown already shows what was picked.
    fromOptions.onChange = [self](const QString& id) {
        if (!self)
            return;
        self->state_.form["lan_from"] = json::s(id);
        setPreference(QStringLiteral("trans_from"), id);
    };
    from_ = new FormDropdown(fromOptions);
    from_->setObjectName(QStringLiteral("fromDropdown"));
    col->addWidget(formRow(QStringLiteral("源语言"), from_));

    FormDropdownOptions toOptions;
    toOptions.hint = QStringLiteral("选择翻译后的语言");
    toOptions.value = qtextOf(state_.form, "lan_to");
    toOptions.onChange = [self](const QString& id) {
        if (!self)
            return;
        self->state_.form["lan_to"] = json::s(id);
        setPreference(QStringLiteral("trans_to"), id);
    };
    to_ = new FormDropdown(toOptions);
    to_->setObjectName(QStringLiteral("toDropdown"));
    col->addWidget(formRow(QStringLiteral("目标语言"), to_));
    col->addStretch(1);

    submit_ = buildSubmitButton(QStringLiteral("翻译"), [self] {
        if (self)
            self->submit();
    });
    addButtonRow(col, {submit_});
    contentLayout()->addWidget(body);
    // Started last because load() and the render() it ends with use the dropdowns and the account
    // row built above.
    launch(load());
}

QCoro::Task<> TranslationSettingsDialog::load()
{
    QPointer<TranslationSettingsDialog> self(this);
    showLoadingOverlay();
    // The three requests run side by side; the languages belong to the name chosen at opening.
    const std::string name = textOf(state_.form, "api_name");
    // The arguments are locals of the coroutine, so they stay alive until all three replies are
    // in, even if a request holds only a reference.
    const Json a1 = translationSettingsAccountArgs();
    const Json a2 = languageArgs(name, true);
    const Json a3 = languageArgs(name, false);
    auto accountsTask = rpcApiAccountSearch(a1);
    auto fromTask = rpcAiTransLan(a2);
    auto toTask = rpcAiTransLan(a3);
    Json accounts = co_await accountsTask;
    Json from = co_await fromTask;
    Json to = co_await toTask;
    if (!self) {
        closeLoadingOverlay();
        co_return;
    }
    // A refused language list reads as an empty one.
    state_.fromLanguages = listOf(from, "lan_list");
    state_.toLanguages = listOf(to, "lan_list");
    if (isOk(accounts)) {
        for (const Json& a : listOf(accounts, "account_list"))
            if (a.is_object())
                state_.accounts.push_back(a);
        // Has to be set before dropUnusableChoice(), which does nothing while the flag is false.
        state_.accountsLoaded = true;
        dropUnusableChoice();
        closeLoadingOverlay();
    } else {
        showErrorToast(aiaccounts::failureText(accounts));
    }
    // The lists go in before render() sets the values, and also when the account request failed,
    // so the languages can still be chosen.
    from_->setItems(state_.fromLanguages);
    to_->setItems(state_.toLanguages);
    render();
}

// Checks the chosen name against the loaded accounts. Names may repeat, and one usable account of
// that name is enough to keep the choice. If only unusable ones carry it, both the form value and
// the preference go. If no account carries it, the form value is cleared but the preference stays
// for the next opening.
void TranslationSettingsDialog::dropUnusableChoice()
{
    const QString name = qtextOf(state_.form, "api_name");
    if (name.isEmpty() || !state_.accountsLoaded)
        return;
    bool usable = false, unusable = false;
    for (const Json& a : state_.accounts)
        if (qtextOf(a, "name") == name)
            (aiaccounts::isUsable(a) ? usable : unusable) = true;
    if (usable)
        return;
    // A name no usable account carries cannot translate: the user picks again.
    state_.form["api_name"] = "";
    if (unusable)
        removePreference(QStringLiteral("api_name"));
}

void TranslationSettingsDialog::render()
{
    // Buttons are rebuilt only when the number of accounts changes; otherwise they are reused and
    // just get new text and look below. That works because a button knows its position, not its
    // account.
    if (accountButtons_.size() != qsizetype(state_.accounts.size())) {
        for (QPushButton* b : accountButtons_) {
            // Deletion is deferred, since a render() may stem from a click on one of these
            // buttons; hiding takes the old button off the screen until then.
            b->hide();
            b->deleteLater();
        }
        accountButtons_.clear();
        QPointer<TranslationSettingsDialog> self(this);
        for (int i = 0; i < int(state_.accounts.size()); ++i) {
            QPushButton* b = buildChoiceButton(QString(), false, [self, i] {
                if (self)
                    launch(self->chooseAccount(i));
            });
            b->setProperty("role", QStringLiteral("translationAccount"));
            accountRow_->insertWidget(i, b);
            accountButtons_ << b;
        }
    }
    const QString chosen = qtextOf(state_.form, "api_name");
    for (int i = 0; i < int(accountButtons_.size()); ++i) {
        const QString name = qtextOf(state_.accounts[size_t(i)], "name");
        accountButtons_[i]->setText(name);
        // The empty check keeps a nameless account from looking chosen when no choice is made.
        setChosenLook(accountButtons_[i], !chosen.isEmpty() && name == chosen);
    }
    from_->setValue(qtextOf(state_.form, "lan_from"));
    to_->setValue(qtextOf(state_.form, "lan_to"));
}

// Makes the account at position the chosen one, repairing it first if it is unusable. It is chosen
// only if the repair was saved and the saved record is usable; the other outcomes redraw and leave
// the form's choice alone, except that deleting the account may clear it.
QCoro::Task<> TranslationSettingsDialog::chooseAccount(int position)
{
    QPointer<TranslationSettingsDialog> self(this);
    if (position < 0 || position >= int(state_.accounts.size()))
        co_return;
    // A copy, because the list may change during the repair and a reference into it could dangle.
    Json account = state_.accounts[size_t(position)];
    const std::int64_t id = intOf(account, "id");
    if (!aiaccounts::isUsable(account)) {
        const aiaccounts::Repair repair = co_await aiaccounts::repairAccount(this, account);
        if (!self)
            co_return;
        // The list may have changed while the dialog was open: find the entry again by its id.
        const qsizetype index = aiaccounts::indexOfId(state_.accounts, id);
        if (repair.outcome == aiaccounts::Repair::Deleted && index >= 0) {
            state_.accounts.erase(state_.accounts.begin() + index);
            dropUnusableChoice();
        }
        if (repair.outcome != aiaccounts::Repair::Saved || index < 0) {
            // Closing the repair without saving still keeps what was typed, so the next attempt
            // can start from it.
            if (repair.outcome == aiaccounts::Repair::Closed && index >= 0)
                aiaccounts::keepEntered(state_.accounts[size_t(index)], repair);
            render();
            co_return;
        }
        state_.accounts[size_t(index)] = repair.record;
        account = repair.record;
        if (!aiaccounts::isUsable(account)) {
            render();
            co_return;
        }
    }
    state_.form["api_name"] = textOf(account, "name");
    setPreference(QStringLiteral("api_name"), qtextOf(account, "name"));
    render();
}

// Reports the first missing value in the order of the rows and stays open. A source of "auto"
// counts as filled.
void TranslationSettingsDialog::submit()
{
    if (isFinished())
        return;
    if (textOf(state_.form, "api_name").empty()) {
        showInfoToast(QStringLiteral("请选择翻译助手"));
        return;
    }
    if (textOf(state_.form, "lan_from").empty()) {
        showInfoToast(QStringLiteral("请选择源语言"));
        return;
    }
    if (textOf(state_.form, "lan_to").empty()) {
        showInfoToast(QStringLiteral("请选择目标语言"));
        return;
    }
    finish(state_.form);
}

QCoro::Task<std::optional<Json>> showTranslationSettingsDialog(QWidget* owner)
{
    co_return co_await dialogs::showSheet(new TranslationSettingsDialog, owner);
}
