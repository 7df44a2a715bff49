/*
 * Collects an account and runs it through two backend requests in a row, first a bind or a check,
 * then a save. The form starts from the entry kept in the preferences, and its validators copy the
 * typed text into the form's map. Only when both requests succeed is the preference rewritten and
 * the dialog finished with the entry; a failure leaves the dialog open for another try. Cancelling
 * finishes with an empty object, which the opener can tell apart from no result at all.
 */
#include "servers/PanelAccountBindDialog.h"

#include "core/AppGlobals.h"
#include "core/Preferences.h"
#include "core/ServerRpc.h"
#include "ui/Form.h"
#include "ui/FormCheckbox.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kPhoneLength = 11;
constexpr int kDialogWidth = 360;
const QString kPanelAccountBindPreference = QStringLiteral("bt_account");

// The starting point without a usable preference: empty fields and a ticked box.
Json defaultEntry()
{
    return Json{{"username", ""}, {"password", ""}, {"cache", true}};
}

// The host id decides the request: from 1 up the account is bound to that server, while 0 or below
// only checks the account and sends no "host_id".
QCoro::Task<Json> sendFirst(int hostId, const Json& form)
{
    Json args = Json::object();
    if (hostId >= 1) {
        args["host_id"] = hostId;
        args["username"] = textOf(form, "username");
        args["password"] = textOf(form, "password");
        return rpcHostBtBind(std::move(args));
    }
    args["username"] = textOf(form, "username");
    args["password"] = textOf(form, "password");
    return rpcBtAccountCheck(std::move(args));
}

QCoro::Task<Json> panelAccountBindSendSave(const Json& form)
{
    Json args = Json::object();
    args["username"] = textOf(form, "username");
    args["password"] = textOf(form, "password");
    return rpcBtAccountSave(std::move(args));
}

} // namespace

Json PanelAccountBindDialog::rememberedEntry()
{
    // Preferences may not be set up; the dialog then works with the defaults and remembers
    // nothing.
    Preferences* prefs = AppGlobals::appPreferences;
    const std::optional<QString> text = prefs ? prefs->getText(kPanelAccountBindPreference) : std::nullopt;
    if (!text || text->isEmpty())
        return defaultEntry();
    std::optional<Json> parsed = json::parse(text->toStdString());
    // Anything but the expected object opens with the defaults.
    if (!parsed || !parsed->is_object())
        return defaultEntry();
    const Json* u = json::find(*parsed, "username");
    const Json* p = json::find(*parsed, "password");
    const Json* c = json::find(*parsed, "cache");
    // All three keys must be present with the right type, otherwise the whole entry is dropped. An
    // object with a username and password but no "cache" opens as the defaults, not half filled.
    if (!u || !u->is_string() || !p || !p->is_string() || !c || !c->is_boolean())
        return defaultEntry();
    // Rebuilt from the three checked values, so other keys in the stored text do not reach the
    // form.
    return Json{{"username", *u}, {"password", *p}, {"cache", *c}};
}

// The result has the three keys and types that rememberedEntry() demands; change the two together,
// or stored entries will be discarded on the next opening.
Json PanelAccountBindDialog::entryToRemember(const Json& form)
{
    // Declining the box keeps no account: only the unticked box is remembered.
    if (!boolOf(form, "cache"))
        return Json{{"username", ""}, {"password", ""}, {"cache", false}};
    return Json{{"username", textOf(form, "username")}, {"password", textOf(form, "password")}, {"cache", true}};
}

PanelAccountBindDialog::PanelAccountBindDialog(int hostId, QWidget* parent)
    : AlertSheet(confirmAlertStyle, parent)
    , hostId_(hostId)
{
    setObjectName(QStringLiteral("panelAccountBindDialog"));
    setFixedWidth(kDialogWidth);
    form_ = new Form(this);
    // Loaded before the fields are created, since their initial texts and the box are read from
    // it.
    form_->values() = rememberedEntry();
    const bool cached = boolOf(form_->values(), "cache");

    TextView* title = buildBoldText(QStringLiteral("绑定宝塔账号"), {.color = st::black});
    title->setPixelSize(st::textTitle);
    contentLayout()->addWidget(title);
    contentLayout()->addSpacing(st::gap);
    TextView* note = buildPlainText(QStringLiteral("宝塔官方规定中文版宝塔面板必须绑定账号"), {});
    note->setPixelSize(st::textSmall);
    contentLayout()->addWidget(note);
    contentLayout()->addSpacing(st::gap);

    Form* form = form_;
    // The remembered account is filled in only if its box was ticked; otherwise both fields start
    // empty.
    FormTextFieldOptions phone = dialogField(QStringLiteral("手机号"));
    phone.initialText = cached ? qtextOf(form->values(), "username") : QString();
    // A validator stores its text only when it accepts it, so bindPanelAccount() must validate
    // before it reads the map.
    phone.validator = [form](const QString& text) -> std::optional<QString> {
        if (text.size() != kPhoneLength)
            return QStringLiteral("请输入正确的手机号");
        form->values()["username"] = text.toStdString();
        return std::nullopt;
    };
    auto* phoneField = form_->add(new FormTextField(phone));
    phoneField->setObjectName(QStringLiteral("phoneField"));
    contentLayout()->addWidget(phoneField);
    contentLayout()->addSpacing(st::gap);

    FormTextFieldOptions pass = dialogField(QStringLiteral("密码"));
    pass.initialText = cached ? qtextOf(form->values(), "password") : QString();
    pass.obscure = true;
    pass.validator = [form](const QString& text) -> std::optional<QString> {
        if (text.isEmpty())
            return QStringLiteral("请输入密码");
        form->values()["password"] = text.toStdString();
        return std::nullopt;
    };
    auto* passField = form_->add(new FormTextField(pass));
    passField->setObjectName(QStringLiteral("bindPasswordField"));
    // Turns off the field's own right-click menu, and with it the copy and paste entries for the
    // password.
    if (QLineEdit* e = passField->lineEdit())
        e->setContextMenuPolicy(Qt::NoContextMenu);
    contentLayout()->addWidget(passField);
    contentLayout()->addSpacing(st::gap);

    TextView* boxLabel = buildBoldText(QStringLiteral("下次自动使用该账号"));
    auto* cache = new FormCheckbox({.value = cached, .size = 16, .label = boxLabel, .onChange = [form](bool v) {
        form->values()["cache"] = v;
    }});
    cache->setObjectName(QStringLiteral("cacheBox"));
    contentLayout()->addWidget(cache);

    QPointer<PanelAccountBindDialog> self(this);
    QPushButton* cancel = buildFilledButton(QStringLiteral("取消"), st::grey, [self] {
        // An empty object, not nullopt: the opener reads it as a deliberate cancel.
        if (self && !self->isFinished())
            self->finish(Json::object());
    });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* bind = buildFilledButton(QStringLiteral("绑定"), st::indigoAccent, [self] {
        if (self)
            launch(self->bindPanelAccount());
    });
    bind->setObjectName(QStringLiteral("bindButton"));
    addButton(cancel);
    addButton(bind);
}

const Json& PanelAccountBindDialog::bindForm() const { return form_->values(); }

QCoro::Task<> PanelAccountBindDialog::bindPanelAccount()
{
    QPointer<PanelAccountBindDialog> self(this);
    if (isFinished() || !form_->validate())
        co_return;
    // Both requests, the preference and the result use this one copy, so edits made while waiting
    // cannot mix two accounts.
    const Json entry = form_->values();
    QCoro::Task<Json> call = sendFirst(hostId_, entry);
    // The loading form stays up over the second request.
    QCoro::Task<std::optional<Json>> binding =
        requestBehindLoading(this, std::move(call), {.keepOpen = true, .loadingText = QStringLiteral("正在绑定宝塔账号")});
    const std::optional<Json> first = co_await binding;
    if (!first)
        co_return;
    // Reached only after the first request succeeded. If this one is refused, the first has
    // already taken effect, but nothing is remembered and the dialog stays open.
    Json saved = co_await panelAccountBindSendSave(entry);
    if (!self) {
        closeLoadingOverlay(); // gone while waiting: drop the loading form it showed
        co_return;
    }
    if (!isOk(saved)) {
        showErrorToast(qtextOf(saved, "msg"));
        co_return;
    }
    co_await hideLoadingOverlay();
    // Hiding the loading form is another wait, during which the dialog may have been destroyed or
    // finished, so both are checked again before members are used.
    if (!self || isFinished())
        co_return;
    // Written after both successes only, so a refused account never replaces the one remembered
    // before. With the box unticked this also erases the earlier account.
    if (Preferences* prefs = AppGlobals::appPreferences)
        prefs->setText(kPanelAccountBindPreference, QString::fromStdString(json::dump(entryToRemember(entry))));
    finish(entry);
}

// Passes the dialog's result through unchanged, keeping the empty object and nullopt distinct.
QCoro::Task<std::optional<Json>> showPanelAccountBindDialog(QWidget* owner, int hostId)
{
    co_return co_await dialogs::showSheet(new PanelAccountBindDialog(hostId), owner);
}
