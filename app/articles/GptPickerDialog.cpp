#include "articles/GptPickerDialog.h"

#include "articles/AiAccounts.h"
#include "articles/DialogRows.h"
#include "core/AiFileRpc.h"
#include "ui/FormDropdown.h"
#include "ui/Guard.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kLabelWidth = 70;
const char* const kPreference = "text_select_gpt";

Json placeholder()
{
    return Json{{"id", 0}, {"name", "请选择GPT"}, {"title", "请选择GPT"}};
}

Json searchArgs()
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
    body->setFixedSize(370, 120);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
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
    col->addWidget(formRow(QStringLiteral("GPT"), dropdown_, kLabelWidth));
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
    showLoadingOverlay();
    const Json args = searchArgs();
    auto searching = rpcApiAccountSearch(args);
    Json reply = co_await searching;
    if (!self) {
        closeLoadingOverlay();
        co_return;
    }
    if (!isOk(reply)) {
        showErrorToast(aiaccounts::failureText(reply));
        render();
        co_return;
    }
    const Json remembered = aiaccounts::storedMap(kPreference, Json{{"id", 0}, {"name", "请选择GPT模型"}});
    const std::int64_t wanted = intOf(remembered, "id");
    std::int64_t chosen = 0;
    for (const Json& a : listOf(reply, "account_list")) {
        if (!a.is_object())
            continue;
        // The label goes to "title": the provider name stays as the backend knows it.
        state_.options.push_back(aiaccounts::withTitle(a));
        if (wanted > 0 && intOf(a, "id") == wanted && chosen == 0 && aiaccounts::isUsable(a))
            chosen = wanted;
    }
    state_.form["api_id"] = chosen;
    closeLoadingOverlay();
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
    const Json options = state_.options;
    aiaccounts::OptionPick pick = co_await aiaccounts::pickAccountOption(this, options, id);
    if (!self)
        co_return;
    state_.options = pick.options;
    // A deleted account cannot stay chosen.
    if (pick.deleted && intOf(state_.form, "api_id") == id)
        state_.form["api_id"] = 0;
    if (!pick.picked) {
        render();
        co_return;
    }
    const Json& option = pick.option;
    state_.form["api_id"] = intOf(option, "id");
    if (aiaccounts::isUsable(option))
        aiaccounts::rememberAccount(kPreference, option);
    render();
}

void GptPickerDialog::submit()
{
    if (isFinished())
        return;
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
