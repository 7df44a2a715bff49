/*
 * Lets the user pick a stored Cloudflare account or save a new one in a form inside the picker.
 * pickCloudflareAccount() loads the list, opens the picker and reports both whether it opened and
 * which account it closed with. Saving in the inline form closes that same picker with the saved
 * account, so both ways end in one result. The functions after it reduce the result to an id and
 * differ in how they treat a picker that failed to open or closed without an account.
 */
#include "servers/CloudflareAccountChooser.h"

#include "core/ServerRpc.h"
#include "servers/CdnAccountDialog.h"
#include "ui/DialogFrame.h"
#include "ui/DialogRows.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
#include "ui/ListPickerDialog.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kFormTop = 30;  // the form sits under the picker's list
constexpr int kCloudflareAccountChooserLinkGap = 25; // the token link and "提交"

// Here api is the inline form's whole content. The name is sent empty, and pickerItems() later
// labels such an account by its e-mail account.
QCoro::Task<Json> saveNewAccount(const Json& api)
{
    Json a = Json::object();
    a["id"] = 0;
    a["base"] = "Cloudflare";
    a["name"] = "";
    a["api"] = api;
    return rpcCdnAccountSave(std::move(a));
}

// Built outside the coroutine: the picker's arguments are copied here, not inside a co_await expression.
QCoro::Task<std::optional<Json>> openPicker(QWidget* owner, const QString& title, QWidget* emptyView,
                                            const Json& items, const ListPickerOptions& options)
{
    return showListPickerDialog(owner, title, emptyView, items, options);
}

// The picker labels entries by "name"; an account without one shows its e-mail account.
Json pickerItems(const Json& reply)
{
    Json out = Json::array();
    for (const Json& r : listOf(reply, "account_list")) {
        if (!r.is_object())
            continue;
        // Changes a copy, so the reply stays as received. An entry with name "" and account "shop"
        // is listed as "shop"; one that has a name keeps it.
        Json item = r;
        if (textOf(item, "name").empty())
            item["name"] = textOf(cdnApiOf(item), "account");
        out.push_back(std::move(item));
    }
    return out;
}

} // namespace

CloudflareInlineForm::CloudflareInlineForm(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("cloudflareInlineForm"));
    // Holds just the "api" part of an account; saveNewAccount() wraps it in a full record.
    newAccountForm_ = Json{{"account", ""}, {"key", ""}};
    QPointer<CloudflareInlineForm> self(this);

    FormTextFieldOptions acc = dialogField(QStringLiteral("请输入Cloudflare邮箱账号"));
    acc.padding = st::fieldPadding;
    // Each change is stored, an emptied field included, so the check before saving sees what the
    // field holds now. The guard covers a call after the form is gone.
    acc.onChange = [self](const QString& t) {
        if (self)
            self->newAccountForm_["account"] = json::s(t);
    };
    auto* accField = new FormTextField(acc);
    accField->setObjectName(QStringLiteral("accountField"));

    FormTextFieldOptions key = dialogField(QStringLiteral("请输入Global API Key"));
    key.padding = st::fieldPadding;
    key.obscure = true;
    key.onChange = [self](const QString& t) {
        if (self)
            self->newAccountForm_["key"] = json::s(t);
    };
    auto* keyField = new FormTextField(key);
    keyField->setObjectName(QStringLiteral("keyField"));
    if (QLineEdit* edit = keyField->lineEdit())
        edit->setContextMenuPolicy(Qt::NoContextMenu);

    QVBoxLayout* col = lay::column(this);
    col->addSpacing(kFormTop);
    col->addWidget(formRow(QStringLiteral("账号"), accField));
    col->addSpacing(st::gap);
    col->addWidget(formRow(QStringLiteral("API密钥"), keyField));
    col->addSpacing(st::gap);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(buildCloudflareTokenLink(), 0, Qt::AlignVCenter);
    actions->addSpacing(kCloudflareAccountChooserLinkGap);
    QPushButton* submit = buildPrimaryButton(QStringLiteral("提交"), [self] {
        if (self)
            launch(self->saveCloudflareAccountInChooser());
    });
    submit->setObjectName(QStringLiteral("submitButton"));
    actions->addWidget(submit);
    col->addLayout(actions);
    col->addStretch(1);
}

QCoro::Task<> CloudflareInlineForm::saveCloudflareAccountInChooser()
{
    QPointer<CloudflareInlineForm> self(this);
    // Tests for empty text only: a field with nothing but spaces passes and is sent as typed.
    if (textOf(newAccountForm_, "account").empty() || textOf(newAccountForm_, "key").empty()) {
        showInfoToast(QStringLiteral("请输入账号和密钥"));
        co_return;
    }
    // A copy, so typing during the request does not alter what is sent.
    const Json api = newAccountForm_;
    QCoro::Task<Json> call = saveNewAccount(api);
    QCoro::Task<std::optional<Json>> saving =
        requestBehindLoading(this, std::move(call), {.loadingText = QStringLiteral("正在保存令牌")});
    const std::optional<Json> reply = co_await saving;
    // Without a reply the picker and the typed texts stay, and the user can submit again.
    if (!reply)
        co_return;
    // The saved account counts as the pick.
    closeDialogOf(this, mapOf(*reply, "account"));
}

QCoro::Task<CloudflarePick> pickCloudflareAccount(QWidget* owner, qint64 choice)
{
    // The owner can be destroyed during the request; it is tested before it becomes the picker's
    // parent.
    QPointer<QWidget> alive(owner);
    CloudflarePick pick;
    showLoadingOverlay();
    Json reply = co_await rpcCdnAccountSearch();
    if (!isOk(reply)) {
        // An information message, not an error: the caller's own dialog stays usable.
        showInfoToast(qtextOf(reply, "msg"));
        co_return pick;
    }
    // Closed before the owner test, so the overlay also goes away when the owner no longer exists.
    closeLoadingOverlay();
    if (!alive)
        co_return pick;
    const Json items = pickerItems(reply);
    const QString title = items.empty() ? QStringLiteral("设置Cloudflare") : QStringLiteral("选择Cloudflare");
    ListPickerOptions options;
    // A choice of 0 or less means no former account, so nothing is preselected; 42 is handed over
    // as the text "42".
    if (choice > 0)
        options.selectedValue = QString::number(choice);
    QWidget* form = new CloudflareInlineForm;
    // Marks that the picker was reached. The early returns above skip this, which lets callers
    // tell a failed load from a picker closed without an account.
    pick.opened = true;
    pick.account = co_await openPicker(owner, title, form, items, options);
    co_return pick;
}

QCoro::Task<std::optional<qint64>> chooseCloudflareAccount(QWidget* owner, qint64 choice)
{
    const CloudflarePick pick = co_await pickCloudflareAccount(owner, choice);
    // A failed load, a closed picker and an account without a positive id all end as 0 here and
    // give the caller no value.
    const qint64 id = pick.account ? intOf(*pick.account, "id") : 0;
    if (id > 0)
        co_return id;
    co_return std::nullopt;
}

namespace {
// The HTTPS choice of the site-building pages: a closed picker clears a former Cloudflare choice.
QCoro::Task<qint64> chooseForHttpsChoice(QWidget* owner, qint64 choice)
{
    const CloudflarePick pick = co_await pickCloudflareAccount(owner, choice);
    // For a former choice of 7: a failed load returns 7, a picker closed without an account
    // returns 0, and picking account 9 returns 9.
    if (!pick.opened)
        co_return choice;
    const qint64 id = pick.account ? intOf(*pick.account, "id") : 0;
    co_return id > 0 ? id : 0;
}
} // namespace

QCoro::Task<qint64> chooseCloudflareAccountForAiBuild(QWidget* owner, qint64 choice)
{
    // Hands on the task of the shared function without being a coroutine itself, so a co_await or
    // co_return added here would change how it has to return.
    return chooseForHttpsChoice(owner, choice);
}

QCoro::Task<qint64> chooseCloudflareAccountForInstall(QWidget* owner, qint64 choice)
{
    return chooseForHttpsChoice(owner, choice);
}
