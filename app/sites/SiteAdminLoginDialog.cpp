/*
 * Builds a dialog around one site record: its admin address, account and password go into the
 * form's values, which the copy, open and reset actions then read. The field validators write
 * accepted text back into those values, so a reset has to validate before it builds its request. A
 * successful reset leaves the dialog open and keeps the site record from the server's reply, and
 * both the cancel and close buttons hand that record, or an empty map, to the caller waiting in
 * showSiteAdminLoginDialog.
 */
#include "sites/SiteAdminLoginDialog.h"

#include "core/ProtectedField.h"
#include "core/SiteRpc.h"
#include "ui/BrowserLinks.h"
#include "ui/DialogRows.h"
#include "ui/Form.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <algorithm>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int siteAdminLoginContentWidth = 457;
constexpr int siteAdminLoginContentHeight = 170;
constexpr int fieldWidth = 150;
constexpr std::uint32_t resetIcon = 0xE5D5;

// Labels and links of the two short rows keep their whole text; the fields give way.
TextView* unsqueezed(TextView* t)
{
    t->setMinimumWidth(t->sizeHint().width());
    return t;
}

QWidget* siteAdminLoginLabel(const QString& text)
{
    return unsqueezed(buildPlainText(text, {.color = st::black87, .maxLines = 1}));
}

Json resetRequest(const Json& site, const Json& login)
{
    // Reads the account and password from the form's values, not from the site record, so the form
    // has to be validated first for newly typed text to be sent.
    Json a = Json::object();
    a["web_id"] = intOf(site, "id");
    a["a_user"] = textOf(login, "username");
    a["a_pwd"] = textOf(login, "password");
    return a;
}

} // namespace

SiteAdminLoginDialog::SiteAdminLoginDialog(const Json& site, QWidget* parent)
    : SimpleDialog(QStringLiteral("管理后台"), parent)
    , site_(site.is_object() ? site : Json::object())
{
    setObjectName(QStringLiteral("siteAdminLoginDialog"));
    styleDialogSheet(this);
    // The handlers below that need the dialog capture this guarded pointer instead of the bare
    // one: it turns null when the dialog is destroyed, and they test it before use.
    QPointer<SiteAdminLoginDialog> self(this);

    form_ = new Form(this);
    Json& v = form_->values();
    v["url"] = computeSiteUrls(site_).admin.toStdString();
    v["username"] = textOf(site_, "a_user");
    // Decrypted into this dialog only; a value that does not decrypt is never shown as if it were the password.
    const Json* stored = json::find(site_, "a_pwd");
    const std::optional<QString> clear = decryptStoredPassword(stored ? *stored : Json());
    // True just for a stored, non-empty password that failed to decrypt. A missing or empty one
    // leaves this false, so the field shows its ordinary prompt instead of the request to type the
    // password again.
    undecryptable_ = !clear && stored && !textOf(site_, "a_pwd").empty();
    v["password"] = clear.value_or(QString()).toStdString();

    TextView* url = buildPlainText(qtextOf(v, "url"), {.color = st::indigo, .maxLines = 1});
    url->setObjectName(QStringLiteral("adminUrl"));
    url->setTapAction([self] {
        if (self)
            self->openSiteAdminPage();
    });

    FormTextFieldOptions u = dialogField(QStringLiteral("请输入账号"));
    u.initialText = qtextOf(v, "username");
    u.width = fieldWidth;
    // Returning no text means accepted, and the accepted value is stored in the form. Text that is
    // refused leaves the earlier value in place: with "admin" stored, checking "ab" gives the
    // length error and the form still holds "admin".
    u.validator = [self](const QString& t) -> std::optional<QString> {
        if (t.isEmpty())
            return QStringLiteral("请输入账号");
        if (t.size() < 3)
            return QStringLiteral("账号长度不能小于3位");
        if (self)
            self->form_->values()["username"] = t.toStdString();
        return std::nullopt;
    };
    auto* user = form_->add(new FormTextField(u));
    user->setObjectName(QStringLiteral("usernameField"));

    FormTextFieldOptions p = dialogField(undecryptable_ ? QStringLiteral("无法解密，请重新输入密码")
                                                        : QStringLiteral("请输入密码"));
    p.initialText = qtextOf(v, "password");
    p.width = fieldWidth;
    p.obscure = true;
    p.validator = [self](const QString& t) -> std::optional<QString> {
        if (t.isEmpty())
            return QStringLiteral("请输入密码");
        if (t.size() < 5)
            return QStringLiteral("密码长度不能小于5位");
        if (self)
            self->form_->values()["password"] = t.toStdString();
        return std::nullopt;
    };
    auto* pass = form_->add(new FormTextField(p));
    pass->setObjectName(QStringLiteral("passwordField"));
    // Hidden while the dialog is on screen; the eye inside the field shows it on request.
    if (QLineEdit* e = pass->lineEdit()) {
        QAction* show = e->addAction(icons::qicon(icon::visibility, 18, st::grey), QLineEdit::TrailingPosition);
        show->setObjectName(QStringLiteral("showPassword"));
        show->setToolTip(QStringLiteral("显示密码"));
        // The field is the connection's context object, so the handler goes away with it. `hidden`
        // is the state before the click, and the tooltip then names what the next click will do.
        QObject::connect(show, &QAction::triggered, e, [e, show] {
            const bool hidden = e->echoMode() == QLineEdit::Password;
            e->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
            show->setToolTip(hidden ? QStringLiteral("隐藏密码") : QStringLiteral("显示密码"));
        });
    }

    QWidget* reset = buildIconLabelButton(icons::label(resetIcon, 16, st::indigo), [self] {
        if (self)
            launch(self->resetSiteAdmin());
    }, unsqueezed(buildPlainText(QStringLiteral("重置密码"), {.color = st::indigo, .maxLines = 1})),
                                          {.padding = QMargins(6, 4, 6, 4), .tooltip = QStringLiteral("重置账号密码"),
                                           .gap = 4});
    reset->setObjectName(QStringLiteral("resetButton"));

    auto* box = new QWidget;
    box->setFixedSize(siteAdminLoginContentWidth, siteAdminLoginContentHeight);
    // The two rows in the middle of the area, every label on its field's middle line.
    QVBoxLayout* col = lay::column(box, st::gapWide);
    col->addStretch(1);
    QHBoxLayout* first = lay::row(nullptr, st::gapItem);
    first->addWidget(siteAdminLoginLabel(QStringLiteral("地址:")), 0, Qt::AlignVCenter);
    first->addWidget(url, 1, Qt::AlignVCenter);
    col->addLayout(first);
    QHBoxLayout* second = lay::row(nullptr, st::gapItem);
    second->addWidget(siteAdminLoginLabel(QStringLiteral("账号:")), 0, Qt::AlignVCenter);
    second->addWidget(user, 0, Qt::AlignVCenter);
    second->addSpacing(st::gapItem); // the next label keeps off the account field
    second->addWidget(siteAdminLoginLabel(QStringLiteral("密码:")), 0, Qt::AlignVCenter);
    second->addWidget(pass, 0, Qt::AlignVCenter);
    second->addWidget(reset, 0, Qt::AlignVCenter);
    second->addStretch(1);
    col->addLayout(second);
    col->addStretch(1);
    // Two 150-px fields, their labels and the reset button need more than the area's 457 px in this font: the
    // area widens to the row rather than laying the labels over the fields.
    box->setFixedWidth(std::max(siteAdminLoginContentWidth, second->sizeHint().width()));
    contentLayout()->addWidget(box);

    QPushButton* cancel = buildSecondaryButton(QStringLiteral("取消"), [self] {
        if (self)
            self->closeWithResult();
    });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* copy = buildPrimaryButton(QStringLiteral("复制到粘贴板"), [self] {
        if (self)
            self->copySiteAdminInfo();
    });
    copy->setObjectName(QStringLiteral("copyButton"));
    addButtonRow(contentLayout(), {cancel, copy});

    // The close button hands back the reset site as well.
    QObject::disconnect(closeButton(), &QToolButton::clicked, nullptr, nullptr);
    // The line above dropped the button's other click handlers, so a click ends the dialog through
    // this one alone, with the reset record as its result.
    QObject::connect(closeButton(), &QToolButton::clicked, this, [self] {
        if (self)
            self->closeWithResult();
    });
}

const Json& SiteAdminLoginDialog::loginForm() const
{
    return form_->values();
}

void SiteAdminLoginDialog::closeWithResult()
{
    // A dialog that has already finished is left alone, so a second click cannot deliver a second
    // result.
    if (!isFinished())
        finish(updated_);
}

void SiteAdminLoginDialog::copySiteAdminInfo()
{
    // The form's values are what gets copied, so after a reset the text holds the account and
    // password that were sent.
    const Json& v = form_->values();
    const QString text = qtextOf(site_, "title") + QStringLiteral("\n后台地址：") + qtextOf(v, "url")
        + QStringLiteral("\n账号：") + qtextOf(v, "username") + QStringLiteral("\n密码：") + qtextOf(v, "password");
    if (QClipboard* cb = QGuiApplication::clipboard())
        cb->setText(text);
    showSuccessToast(QStringLiteral("已成功复制到粘贴板"));
}

void SiteAdminLoginDialog::openSiteAdminPage()
{
    openInBrowser(qtextOf(form_->values(), "url"));
}

QCoro::Task<> SiteAdminLoginDialog::resetSiteAdmin()
{
    // The dialog may be destroyed while this coroutine waits for the server, so it is checked
    // through this pointer after the wait.
    QPointer<SiteAdminLoginDialog> self(this);
    // Validation also stores the fields' texts in the form, so it has to come before the request
    // is built; invalid input ends here with nothing sent.
    if (isFinished() || !form_->validate())
        co_return;
    const Json request = resetRequest(site_, form_->values());
    QCoro::Task<Json> call = rpcWebAdminReset(request);
    // Open on success: the success message takes the loading form's place.
    LoadingStep step;
    step.failText = QStringLiteral("重置失败");
    step.failAsInfo = true;
    step.keepOpen = true;
    step.loadingText = QStringLiteral("重置账号密码");
    QCoro::Task<std::optional<Json>> resetting = requestBehindLoading(this, std::move(call), step);
    const std::optional<Json> reply = co_await resetting;
    // No reply means the reset failed: `updated_` stays as it was and the dialog remains open.
    if (!reply)
        co_return;
    // With keepOpen set, success leaves the loading overlay up. When the dialog is gone or
    // finished no success message replaces it, so it is closed by hand. The pointer is tested
    // first because isFinished() needs a living dialog.
    if (!self || isFinished()) {
        closeLoadingOverlay();
        co_return;
    }
    showSuccessToast(QStringLiteral("重置成功"));
    updated_ = mapOf(*reply, "web");
}

QCoro::Task<std::optional<Json>> showSiteAdminLoginDialog(QWidget* owner, const Json& site)
{
    co_return co_await dialogs::showSheet(new SiteAdminLoginDialog(site), owner);
}
