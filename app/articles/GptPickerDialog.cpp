/*
 * Keeps the picked account as an id in the form state and lets the dropdown follow it. The
 * constructor shows a lone placeholder and starts the search, whose reply adds the accounts and
 * sets the id. A later pick goes through chooseAccount, which may replace the option list before
 * it settles on an id. Each path ends in render, so the dropdown always shows the stored id, even
 * after a pick that came to nothing.
 */
#include "articles/GptPickerDialog.h"

#include "articles/AccountChoice.h"
#include "articles/AiAccounts.h"
#include "core/AiFileRpc.h"
#include "ui/DialogRows.h"
#include "ui/FormDropdown.h"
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

constexpr QSize kGptPickerBodySize{370, 120};
const char* const kGptPickerPreference = "text_select_gpt";

// Its id 0 equals the initial api_id, so the dropdown has an entry to show while no account is
// chosen.
Json placeholder()
{
    return Json{{"id", 0}, {"name", "请选择GPT"}, {"title", "请选择GPT"}};
}

Json gptPickerSearchArgs()
{
    return Json{{"type", "text"}};
}

} // namespace

GptPickerDialog::GptPickerDialog(QWidget* parent)
    : SimpleDialog(QStringLiteral("选择GPT"), parent)
{
    setObjectName(QStringLiteral("gptPickerDialog"));
    styleDialogSheet(this);
    state_.options.push_back(placeholder());

    auto* body = new QWidget;
    body->setFixedSize(kGptPickerBodySize);
    QVBoxLayout* col = lay::column(body, st::gap);
    // The callbacks and the coroutines can outlive the dialog, so they hold a guarded pointer
    // instead of a bare this.
    QPointer<GptPickerDialog> self(this);
    FormDropdownOptions o;
    o.hint = QStringLiteral("请选择 GPT");
    o.value = QStringLiteral("0");
    o.items = state_.options;
    o.onChange = [self](const QString& value) {
        if (self)
            launch(self->chooseAccount(value));
    };
    dropdown_ = new FormDropdown(o);
    dropdown_->setObjectName(QStringLiteral("gptDropdown"));
    col->addWidget(formRow(QStringLiteral("GPT"), dropdown_));
    col->addStretch(1);
    submit_ = buildSubmitButton(QStringLiteral("提交"), [self] {
        if (self)
            self->submit();
    });
    addButtonRow(col, {submit_});
    contentLayout()->addWidget(body);
    launch(load());
}

QCoro::Task<> GptPickerDialog::load()
{
    QPointer<GptPickerDialog> self(this);
    const Json args = gptPickerSearchArgs();
    QCoro::Task<Json> searching = rpcApiAccountSearch(args);
    QCoro::Task<std::optional<Json>> step = aichoice::behindLoading(this, std::move(searching));
    const std::optional<Json> reply = co_await step;
    if (!reply) {
        if (self)
            render();
        co_return;
    }
    // The fallback has id 0, which stands for no remembered account.
    const Json remembered = aiaccounts::storedMap(kGptPickerPreference, Json{{"id", 0}, {"name", "请选择GPT模型"}});
    aichoice::AccountOptions accounts = aichoice::accountOptions(*reply, intOf(remembered, "id"));
    for (Json& option : accounts.options)
        state_.options.push_back(std::move(option));
    state_.form["api_id"] = intOf(accounts.chosen, "id");
    render();
}

void GptPickerDialog::render()
{
    dropdown_->setItems(state_.options);
    dropdown_->setValue(QString::number(intOf(state_.form, "api_id")));
}

QCoro::Task<> GptPickerDialog::chooseAccount(QString value)
{
    QPointer<GptPickerDialog> self(this);
    const std::int64_t id = value.toLongLong();
    // A copy for the length of the wait, since state_.options can change while the coroutine is
    // suspended.
    const Json options = state_.options;
    aiaccounts::OptionPick pick = co_await aiaccounts::pickAccountOption(this, options, id);
    if (!self)
        co_return;
    state_.options = pick.options;
    // A deleted account cannot stay chosen.
    if (pick.deleted && intOf(state_.form, "api_id") == id)
        state_.form["api_id"] = 0;
    // The dropdown already shows the entry the user clicked; render sets it back to the stored id.
    if (!pick.picked) {
        render();
        co_return;
    }
    const Json& option = pick.option;
    state_.form["api_id"] = intOf(option, "id");
    // An unusable account may stay selected here, but it is not stored as the preselection for the
    // next opening.
    if (aiaccounts::isUsable(option))
        aiaccounts::rememberAccount(kGptPickerPreference, option);
    render();
}

void GptPickerDialog::submit()
{
    if (isFinished())
        return;
    // Id 0 is the placeholder, so a finished dialog carries a real account id.
    if (intOf(state_.form, "api_id") <= 0) {
        showInfoToast(QStringLiteral("请选择GPT"));
        return;
    }
    finish(Json{{"api_id", intOf(state_.form, "api_id")}});
}

QCoro::Task<std::optional<Json>> showGptPickerDialog(QWidget* owner)
{
    co_return co_await dialogs::showSheet(new GptPickerDialog, owner);
}
