/*
 * Edits one Cloudflare account on a private copy of its record. The two field validators also
 * write the typed text into accountForm_, so form_->validate() has to run before that copy is read
 * for a save. A save finishes the dialog with the saved record, a deletion with a mark, and a
 * request without a reply leaves it open. The "api" part is brought into object form by cdnApiOf()
 * before the fields read it.
 */
#include "servers/CdnAccountDialog.h"

#include "core/ServerRpc.h"
#include "ui/BrowserLinks.h"
#include "ui/ConfirmDialogs.h"
#include "ui/DialogRows.h"
#include "ui/Form.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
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

constexpr int kCdnAccountContentWidth = 400;
constexpr int kCdnAccountContentHeight = 150;

// The shape of a record that is not stored yet: id 0, with "api" already an object so both fields
// can read it.
Json newAccount()
{
    Json a = Json::object();
    a["id"] = 0;
    a["base"] = "Cloudflare";
    a["name"] = "";
    a["api"] = Json{{"account", ""}, {"key", ""}};
    return a;
}

// Stores a non-empty text under "api"[key]; the text is taken as typed, spaces included.
TextValidator apiText(Json* form, const char* key)
{
    // The closure keeps the bare form and key pointers, so both must stay valid as long as the
    // validator can run; here they are a dialog member and string literals. An empty text returns
    // the message before anything is written, so the former value stays in the form.
    return [form, key](const QString& t) -> std::optional<QString> {
        if (t.isEmpty())
            return QStringLiteral("请输入API令牌");
        // Indexing a JSON string or number by key would throw, so anything but an object is
        // replaced first.
        if (!(*form)["api"].is_object())
            (*form)["api"] = Json::object();
        (*form)["api"][key] = json::s(t);
        return std::nullopt;
    };
}

// Sends just these four keys; other keys of the record stay out of the request. "api" goes out as
// an object even if the form holds it as text.
QCoro::Task<Json> saveRequest(const Json& form)
{
    Json a = Json::object();
    a["id"] = intOf(form, "id");
    a["base"] = textOf(form, "base", "Cloudflare");
    a["name"] = textOf(form, "name");
    a["api"] = cdnApiOf(form);
    return rpcCdnAccountSave(std::move(a));
}

QCoro::Task<Json> deleteRequest(qint64 id)
{
    Json a = Json::object();
    a["id"] = id;
    return rpcCdnAccountDelete(std::move(a));
}

// CdnAccountPage looks for "is_del" to tell a deletion from a saved record.
Json deletedMark()
{
    Json r = Json::object();
    r["is_del"] = true;
    return r;
}

} // namespace

Json cdnApiOf(const Json& account)
{
    const Json* api = json::find(account, "api");
    if (api && api->is_object())
        return *api;
    // Text such as {"key":"k"} becomes an object here. Text that does not parse, or parses to
    // something else such as [1], falls through to the empty object, so callers can read keys
    // without checking the type.
    if (api && api->is_string())
        if (auto parsed = json::parse(api->get<std::string>()); parsed && parsed->is_object())
            return *parsed;
    return Json::object();
}

bool openCloudflareTokenPage()
{
    const QString address = QString::fromLatin1(kCloudflareTokenPage);
    if (!launchUrlInBrowser(address)) {
        showErrorToast(QStringLiteral("无法在浏览器打开：") + address);
        return false;
    }
    showSuccessToast(QStringLiteral("已在浏览器打开"));
    return true;
}

QWidget* buildCloudflareTokenLink()
{
    TextView* link = buildPlainText(QStringLiteral("没有API密钥？去获取"),
                                    {.color = st::indigoAccent, .onTap = [] { openCloudflareTokenPage(); }, .maxLines = 1});
    link->setObjectName(QStringLiteral("tokenLink"));
    link->setCursor(Qt::PointingHandCursor);
    return link;
}

CdnAccountDialog::CdnAccountDialog(const Json& record, QWidget* parent)
    : SimpleDialog(record.is_object() ? QStringLiteral("修改Cloudflare") : QStringLiteral("新增Cloudflare"), parent)
    , isNew_(!record.is_object())
{
    setObjectName(QStringLiteral("cdnAccountDialog"));
    // A copy: the list changes only with what the backend saved.
    accountForm_ = isNew_ ? newAccount() : record;
    // Normalised once here, because the initial texts below and the validators work on "api" as an
    // object.
    accountForm_["api"] = cdnApiOf(accountForm_);

    // The link sits 15 px right of the title, in the title row.
    if (auto* head = qobject_cast<QBoxLayout*>(layout()->itemAt(0)->layout())) {
        // The indexes build on each other: the title is item 0, the gap becomes 1, the link 2 and
        // the stretch 3. Clearing the title's own stretch lets the new one take the free width,
        // which keeps the link next to the title.
        head->insertSpacing(1, 15);
        head->insertWidget(2, buildCloudflareTokenLink(), 0, Qt::AlignVCenter);
        head->setStretch(0, 0);
        head->insertStretch(3, 1);
    }

    form_ = new Form(this);
    FormTextFieldOptions acc = dialogField(QStringLiteral("请输入Cloudflare邮箱账号"));
    acc.padding = st::fieldPadding;
    acc.initialText = qtextOf(accountForm_["api"], "account");
    acc.validator = apiText(&accountForm_, "account");
    auto* accField = form_->add(new FormTextField(acc));
    accField->setObjectName(QStringLiteral("accountField"));

    FormTextFieldOptions key = dialogField(QStringLiteral("请输入Global API Key"));
    key.padding = st::fieldPadding;
    key.obscure = true;
    key.initialText = qtextOf(accountForm_["api"], "key");
    key.validator = apiText(&accountForm_, "key");
    auto* keyField = form_->add(new FormTextField(key));
    keyField->setObjectName(QStringLiteral("keyField"));
    if (QLineEdit* edit = keyField->lineEdit())
        edit->setContextMenuPolicy(Qt::NoContextMenu); // the key is not copied out of the field

    auto* body = new QWidget;
    body->setFixedSize(kCdnAccountContentWidth, kCdnAccountContentHeight);
    QVBoxLayout* col = lay::column(body, st::gap);
    col->addWidget(formRow(QStringLiteral("账号"), accField));
    col->addWidget(formRow(QStringLiteral("API密钥"), keyField));
    col->addStretch(1);

    QPointer<CdnAccountDialog> self(this);
    // One button position serves both cases. The click handler is the same, and
    // closeOrDeleteCdnAccount() decides by isNew_ again.
    QPushButton* secondary = isNew_ ? buildSecondaryButton(QStringLiteral("取消"))
                                    : buildSecondaryButton(QStringLiteral("删除"), {}, st::red);
    secondary->setObjectName(isNew_ ? QStringLiteral("cancelButton") : QStringLiteral("deleteButton"));
    connect(secondary, &QPushButton::clicked, this, [self] {
        if (self)
            launch(self->closeOrDeleteCdnAccount());
    });
    QPushButton* submit = buildPrimaryButton(QStringLiteral("提交"), [self] {
        if (self)
            launch(self->saveCdnAccount());
    });
    submit->setObjectName(QStringLiteral("submitButton"));
    addButtonRow(col, {secondary, submit});
    contentLayout()->addWidget(body);
}

QCoro::Task<> CdnAccountDialog::saveCdnAccount()
{
    QPointer<CdnAccountDialog> self(this);
    // validate() also moves the typed texts into accountForm_; copying the form before it would
    // send the old values. The isFinished() test keeps a closed dialog from sending.
    if (isFinished() || !form_->validate())
        co_return;
    // A snapshot, so the fallback below hands back exactly what was sent, even if the form changes
    // during the request.
    const Json form = accountForm_;
    QCoro::Task<Json> call = saveRequest(form);
    QCoro::Task<std::optional<Json>> saving =
        requestBehindLoading(this, std::move(call), {.loadingText = QStringLiteral("正在保存令牌")});
    const std::optional<Json> reply = co_await saving;
    if (!reply)
        co_return;
    Json saved = mapOf(*reply, "account");
    if (saved.empty())
        saved = form; // a reply without the record: hand back what was saved
    // The dialog may have been finished while the request was out; it must not get a second
    // result.
    if (!isFinished())
        finish(saved);
}

QCoro::Task<> CdnAccountDialog::closeOrDeleteCdnAccount()
{
    QPointer<CdnAccountDialog> self(this);
    if (isFinished())
        co_return;
    // A new account has nothing stored to delete, so the button just closes the dialog without a
    // result.
    if (isNew_) {
        finish();
        co_return;
    }
    const QString thing = QStringLiteral("当前Cloudflare账号");
    const bool yes = co_await confirmTypedDelete(this, thing);
    // Waiting for the confirmation can outlast the dialog, and the next call uses its members.
    if (!self || !yes)
        co_return;
    co_await deleteCdnAccount();
}

QCoro::Task<> CdnAccountDialog::deleteCdnAccount()
{
    QPointer<CdnAccountDialog> self(this);
    // Nothing is asked here; the confirmation happens in closeOrDeleteCdnAccount(), so a direct
    // call deletes at once.
    QCoro::Task<Json> call = deleteRequest(intOf(accountForm_, "id"));
    QCoro::Task<std::optional<Json>> deleting = requestBehindLoading(this, std::move(call));
    const std::optional<Json> reply = co_await deleting;
    if (!reply)
        co_return;
    if (!isFinished())
        finish(deletedMark());
}

QCoro::Task<std::optional<Json>> showCdnAccountDialog(QWidget* owner, const Json& record)
{
    co_return co_await dialogs::showSheet(new CdnAccountDialog(record), owner);
}
