/*
 * Builds the form that adds or edits a server and sends it to the backend once the user has
 * accepted an agreement. Typed text reaches the form values through the validators, while key pair
 * and panel choices are written as they change and shown again by render(). A submit validates,
 * tidies the values, asks for consent and saves; it then finishes with the saved host, goes round
 * again after an account has been bound, or stops so that the user can try again. The dialog's
 * coroutines can outlive it, so they check a QPointer after every wait before touching a member.
 */
#include "servers/ServerEditDialog.h"

#include "core/ProtectedField.h"
#include "core/ServerRpc.h"
#include "servers/PanelAccountBindDialog.h"
#include "servers/SegmentSwitch.h"
#include "servers/ServerChecks.h"
#include "ui/ConfirmDialogs.h"
#include "ui/DialogRows.h"
#include "ui/Form.h"
#include "ui/FormCheckbox.h"
#include "ui/FormDropdown.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#if __has_include("servers/SshKeyPairDialog.h")
#include "servers/SshKeyPairDialog.h"
// Set only when the key pair dialog's header can be found; without it
// createKeyPairInServerDialog() just shows a hint.
#define TV_HAVE_KEY_PAIR_DIALOG 1
#endif

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <memory>

namespace {

constexpr int kServerEditContentWidth = 420;
constexpr int kServerEditContentHeight = 370;
constexpr int kPortWidth = 90;
constexpr int kServerEditFieldGap = 5;        // a field and the field or button beside it
constexpr int kPanelChoiceGap = 15; // the three panel checkboxes
constexpr int kAgreementWidth = 470;
constexpr int kAgreementHeight = 360;
const QMargins kAgreementInsets{0, 15, 0, 0};
// The reply code that makes submitServerForm() ask for a panel account and send the form again.
constexpr int kBindNeeded = -10;
// The values stored in "panel_name". The order has to match panelLabels in the constructor, since
// one index picks the kind, the label and the checkbox.
constexpr const char* kPanelKinds[3] = {"bt", "aaPanel", "installed"};

// Starting values of a server that does not exist yet. An "ssh_id" of 0 stands for no key pair,
// which is why the code tests for > 0 before showing one.
Json newServerForm()
{
    return Json{{"name", ""},  {"port", 22},          {"user", "root"}, {"password", ""},
                {"ssh_id", 0}, {"alias", ""},         {"panel_name", "bt"}, {"bt_username", ""}};
}


// Takes the shared pointer by value, so this coroutine's frame keeps the record alive until the
// call has returned.
QCoro::Task<Json> saveServerKept(std::shared_ptr<Json> record) { co_return co_await rpcHostAddOrUpdate(*record); }

// Answers false, and only if the sheet has no result yet, so it is not finished twice.
void declineAgreement(DialogSheet* d)
{
    if (d && !d->isFinished())
        d->finish(Json(false));
}

} // namespace

// The text is Markdown: the blank lines made by "\n\n" separate its blocks, and neighbouring
// literals are joined with nothing between them, so a line split in the source does not show.
QString serverControlAgreementText()
{
    return QStringLiteral(
        "**您即将授权本软件通过SSH控制并配置您的Linux服务器。点击“同意并开始配置”即表示您已完全理解以下条款，"
        "并授予开发者一项不可撤销的专项技术授权。**\n\n"
        "#### 一、资产归属与代为配置\n\n"
        "- **资产声明：** 您声明该服务器及其上安装的宝塔面板或aaPanel面板归您所有，或处于您的合法控制之下。\n"
        "- **代为配置：** 您委托本软件作为纯技术工具，使用您提供的SSH凭据登录服务器，并通过把面板配置文件"
        "（“/www/server/panel/config/api.json”及其兼容路径）中的接口状态设为开启，启用面板官方标准API。\n"
        "- **责任承担：** 这是您对自有资产的自行配置，一切后果由您自行承担。\n\n"
        "#### 二、技术中立\n\n"
        "- **无关联：** 开发者与宝塔面板的开发商、aaPanel团队及WordPress没有任何关联、合资、商业或许可关系，"
        "其权利归各自所有。\n"
        "- **不破解：** 本软件仅启用面板自带的标准API，不破解付费插件，不绕过反盗版措施，不去除广告，不削弱安全性。\n"
        "- **不担保：** 对其他厂商的面板及Linux系统不作任何担保。\n\n"
        "#### 三、隐私与本地闭环\n\n"
        "- **本地加密：** 所有API密钥与SSH凭据均经强加密保存在您自己的电脑上，您服务器的任何信息都不会上传或保存到开发者的服务器。\n"
        "- **仅限本机：** 启用API时，其白名单仅限服务器的回环地址“127.0.0.1”，之后的建站与发布指令由服务器自身（通过curl）发出，"
        "API绝不暴露到公网，也绝不向“0.0.0.0”开放。\n\n"
        "#### 四、面板厂商的变更\n\n"
        "- **供应链风险：** 面板厂商可能随时变更、限制或关闭其接口；由此导致的建站功能失效、配置错误、服务中断或数据丢失，"
        "属于普通的供应链风险，由您自行承担，开发者不予退款、赔偿，也不承担责任。\n\n"
        "---\n");
}

// Builds the sheet but does not show it. It finishes with a JSON boolean, true from the confirm
// button and false from the cancel handler, which is what confirmServerControlAgreement() reads.
AlertSheet* buildServerControlAgreement()
{
    auto* box = new QWidget;
    box->setFixedSize(kAgreementWidth, kAgreementHeight);
    QVBoxLayout* lay = lay::column(box);
    lay->setContentsMargins(kAgreementInsets);
    auto* view = new QTextBrowser(box);
    view->setObjectName(QStringLiteral("agreementText"));
    // A click on a link must not make the browser load another document in place of the agreement.
    view->setOpenLinks(false);
    view->setFrameShape(QFrame::NoFrame);
    view->setProperty("role", QStringLiteral("document"));
    QFont f = view->font();
    f.setPointSize(14);
    view->setFont(f);
    view->document()->setDefaultStyleSheet(QStringLiteral("b,strong{font-weight:700;}"));
    view->setMarkdown(serverControlAgreementText());
    lay->addWidget(view);

    ConfirmDialogOptions o;
    o.title = QStringLiteral("服务器控制与配置专项授权协议");
    o.content = box;
    o.cancelText = QStringLiteral("返回");
    o.confirmText = QStringLiteral("同意并开始配置");
    o.onCancel = declineAgreement;
    AlertSheet* sheet = buildConfirmDialog([](DialogSheet* d) {
        if (d && !d->isFinished())
            d->finish(Json(true));
    }, o);
    sheet->setObjectName(QStringLiteral("serverControlAgreement"));
    return sheet;
}

QCoro::Task<bool> confirmServerControlAgreement(QWidget* owner)
{
    const std::optional<Json> result = co_await dialogs::showSheet(buildServerControlAgreement(), owner);
    // Only the consent button is consent: Esc, the owner going away or "返回" all refuse.
    co_return result && result->is_boolean() && result->get<bool>();
}

// An object in values means editing that server; anything else, such as null, means adding one
// with the defaults of newServerForm().
ServerEditDialog::ServerEditDialog(const Json& values, QWidget* parent)
    : SimpleDialog(values.is_object() ? QStringLiteral("编辑服务器") : QStringLiteral("添加服务器"), parent)
    , editing_(values.is_object())
{
    setObjectName(QStringLiteral("serverEditDialog"));
    styleDialogSheet(this);
    form_ = new Form(this);
    // A deep copy: nothing typed here reaches the row until the backend has saved it.
    state_.serverForm = editing_ ? values : newServerForm();
    Json& sf = state_.serverForm;
    std::optional<QString> password;
    if (editing_) {
        const Json* stored = json::find(values, "password");
        if (stored && stored->is_string() && !stored->get<std::string>().empty()) {
            // Nothing back from decryption marks the password as unreadable. The form then starts
            // with an empty password instead of the sealed text, the hint asks for a new one, and
            // the tab stays on the password even if a key pair is set.
            password = decryptStoredPassword(*stored);
            undecryptable_ = !password;
        }
        sf["password"] = password ? password->toStdString() : std::string();
        // Decided on the clear text: an empty password reaches us sealed, so the stored text is never empty.
        if (!undecryptable_ && (!password || password->isEmpty()) && intOf(sf, "ssh_id") > 0)
            state_.authTab = QStringLiteral("ssh");
    }
    // From here on the form values are the working copy that validators and choices write to;
    // state_.serverForm only supplies the initial contents of the fields.
    form_->values() = sf;

    Form* form = form_;
    // Callbacks that need the dialog itself go through this pointer and do nothing once it is
    // gone.
    QPointer<ServerEditDialog> self(this);
    auto* box = new QWidget;
    // A fixed size keeps the dialog from jumping when render() swaps the password row for the key
    // row.
    box->setFixedSize(kServerEditContentWidth, kServerEditContentHeight);
    QVBoxLayout* col = lay::column(box, st::gap);

    FormTextFieldOptions name = dialogField(QStringLiteral("输入服务器IP"));
    name.initialText = qtextOf(sf, "name");
    name.validator = [form](const QString& text) -> std::optional<QString> {
        const QString t = text.trimmed();
        if (t.isEmpty())
            return QStringLiteral("请输入服务器IP");
        if (!validateServerAddress(t))
            return QStringLiteral("服务器IP格式错误:") + t;
        form->values()["name"] = t.toStdString();
        return std::nullopt;
    };
    auto* nameField = form_->add(new FormTextField(name));
    nameField->setObjectName(QStringLiteral("nameField"));
    FormTextFieldOptions port = dialogField(QStringLiteral("端口"));
    port.initialText = qtextOf(sf, "port");
    port.width = kPortWidth;
    port.validator = [form](const QString& text) -> std::optional<QString> {
        const QString t = text.trimmed();
        if (t.isEmpty())
            return QStringLiteral("请输入端口");
        if (!isPortText(t))
            return QStringLiteral("端口格式不正确");
        // Stored as text, although a new form starts with the number 22, so a reader of "port"
        // must cope with both.
        form->values()["port"] = t.toStdString();
        return std::nullopt;
    };
    auto* portField = form_->add(new FormTextField(port));
    portField->setObjectName(QStringLiteral("portField"));
    auto* addressLine = new QWidget;
    QHBoxLayout* addressLay = lay::row(addressLine, kServerEditFieldGap);
    addressLay->addWidget(nameField, 1);
    addressLay->addWidget(portField);
    col->addWidget(formRow(QStringLiteral("服务器IP"), addressLine));

    FormTextFieldOptions user = dialogField(QStringLiteral("输入SSH账号"));
    user.initialText = qtextOf(sf, "user");
    user.validator = [form](const QString& text) -> std::optional<QString> {
        const QString t = text.trimmed();
        if (t.isEmpty())
            return QStringLiteral("请输入SSH账号");
        if (!isSshAccount(t))
            return QStringLiteral("SSH账号格式不正确");
        form->values()["user"] = t.toStdString();
        return std::nullopt;
    };
    auto* userField = form_->add(new FormTextField(user));
    userField->setObjectName(QStringLiteral("userField"));
    col->addWidget(formRow(QStringLiteral("SSH账号"), userField));

    // A tap comes back through setAuthTab() and render(), which calls setCurrent() with the key
    // already chosen, so the round ends there.
    authSwitch_ = new SegmentSwitch({{QStringLiteral("pwd"), QStringLiteral("密码验证")},
                                     {QStringLiteral("ssh"), QStringLiteral("密钥验证")}},
                                    [self](const QString& tab) {
                                        if (self)
                                            self->setAuthTab(tab);
                                    });
    authSwitch_->setObjectName(QStringLiteral("authSwitch"));
    auto* switchHolder = new QWidget;
    QHBoxLayout* switchLay = lay::row(switchHolder);
    switchLay->addWidget(authSwitch_);
    switchLay->addStretch(1);
    col->addWidget(formRow(QStringLiteral("验证方式"), switchHolder));

    // Only the shown way of signing in is checked.
    FormTextFieldOptions pass =
        dialogField(undecryptable_ ? QStringLiteral("无法解密，请重新输入密码") : QStringLiteral("请输入SSH密码"));
    pass.initialText = password.value_or(QString());
    pass.obscure = true;
    pass.validator = [self, form](const QString& text) -> std::optional<QString> {
        // With the key tab chosen this passes without storing anything, so an empty hidden
        // password cannot block the submit; submitServerForm() clears the stored one.
        if (!self || self->state_.authTab != QLatin1String("pwd"))
            return std::nullopt;
        const QString t = text.trimmed();
        if (t.isEmpty())
            return QStringLiteral("请输入SSH密码");
        form->values()["password"] = t.toStdString();
        return std::nullopt;
    };
    auto* passField = form_->add(new FormTextField(pass));
    passField->setObjectName(QStringLiteral("passwordField"));
    if (QLineEdit* e = passField->lineEdit())
        e->setContextMenuPolicy(Qt::NoContextMenu);
    passwordRow_ = formRow(QStringLiteral("密码"), passField);
    col->addWidget(passwordRow_);

    FormDropdownOptions key;
    key.hint = QStringLiteral("暂无密钥请先创建密钥对");
    // The dropdown works with the id as text, and an empty text means that nothing is chosen.
    key.value = intOf(sf, "ssh_id") > 0 ? qtextOf(sf, "ssh_id") : QString();
    key.validator = [self, form](const QString& v) -> std::optional<QString> {
        if (!self || self->state_.authTab != QLatin1String("ssh"))
            return std::nullopt;
        if (v.isEmpty())
            return QStringLiteral("请选择SSH密钥对");
        form->values()["ssh_id"] = v.toLongLong();
        return std::nullopt;
    };
    // Written at once and not only on validation, because render() sets the dropdown from the form
    // values and would otherwise put the old choice back. An empty text becomes 0.
    key.onChange = [form](const QString& v) { form->values()["ssh_id"] = v.toLongLong(); };
    keyPair_ = form_->add(new FormDropdown(key));
    keyPair_->setObjectName(QStringLiteral("keyPairField"));
    QPushButton* makeKey = buildSecondaryButton(QStringLiteral("创建密钥对"), [self] {
        if (self)
            launch(self->createKeyPairInServerDialog());
    });
    makeKey->setObjectName(QStringLiteral("createKeyPair"));
    auto* keyLine = new QWidget;
    QHBoxLayout* keyLay = lay::row(keyLine, kServerEditFieldGap);
    keyLay->addWidget(keyPair_, 1);
    keyLay->addWidget(makeKey);
    keyRow_ = formRow(QStringLiteral("密钥对"), keyLine);
    col->addWidget(keyRow_);

    FormTextFieldOptions alias = dialogField(QStringLiteral("给服务器设置个别名便于记忆，可为空"));
    alias.initialText = qtextOf(sf, "alias");
    alias.validator = [form](const QString& text) -> std::optional<QString> {
        form->values()["alias"] = text.trimmed().toStdString();
        return std::nullopt;
    };
    auto* aliasField = form_->add(new FormTextField(alias));
    aliasField->setObjectName(QStringLiteral("aliasField"));
    col->addWidget(formRow(QStringLiteral("别名"), aliasField));

    auto* panelLine = new QWidget;
    QHBoxLayout* panelLay = lay::row(panelLine, kPanelChoiceGap);
    const QString panelLabels[3] = {QStringLiteral("宝塔中文版"), QStringLiteral("宝塔海外版"), QStringLiteral("已安装")};
    for (int i = 0; i < 3; ++i) {
        const QString kind = QString::fromLatin1(kPanelKinds[i]);
        // The three boxes act as one choice: each reports to setPanelKind(), which stores a single
        // kind and redraws them all. They are locked while editing.
        panels_[i] = new FormCheckbox({.value = qtextOf(sf, "panel_name") == kind,
                                       .size = 18,
                                       .label = buildBoldText(panelLabels[i]),
                                       .onChange = [self, kind](bool v) {
                                           if (self)
                                               self->setPanelKind(kind, v);
                                       },
                                       .disabled = editing_});
        panels_[i]->setObjectName(QStringLiteral("panel_") + kind);
        panelLay->addWidget(panels_[i]);
    }
    QLabel* info = icons::label(icon::infoOutline, 16, st::greyDark);
    info->setToolTip(QStringLiteral("自动检测，已安装了宝塔面板不会再次安装。"));
    panelLay->addWidget(info);
    panelLay->addStretch(1);
    col->addWidget(formRow(QStringLiteral("安装面板"), panelLine));
    col->addStretch(1);
    contentLayout()->addWidget(box);

    contentLayout()->addLayout(buildCancelActionRow(this, QStringLiteral("提交"), [self] {
        if (self)
            launch(self->submitServerForm());
    }));

    // Shows the form at once with an empty key pair list; loadKeyPairs() renders again when the
    // reply is in.
    render();
    launch(loadKeyPairs());
}

// Brings the widgets in line with the state: the tab and key pairs come from state_, the chosen
// key pair and panel from the form values. It leaves the text fields alone, so it can run at any
// time without losing what has been typed.
void ServerEditDialog::render()
{
    authSwitch_->setCurrent(state_.authTab);
    const bool pwd = state_.authTab == QLatin1String("pwd");
    passwordRow_->setVisible(pwd);
    keyRow_->setVisible(!pwd);
    keyPair_->setItems(state_.keyPairs);
    keyPair_->combo()->setPlaceholderText(state_.keyPairs.empty() ? QStringLiteral("暂无密钥请先创建密钥对")
                                                                  : QStringLiteral("请选择SSH密钥"));
    const Json& v = form_->values();
    // The choice is set again after the items have been replaced, so it follows the form values
    // and not the earlier list.
    keyPair_->setValue(intOf(v, "ssh_id") > 0 ? qtextOf(v, "ssh_id") : QString());
    for (int i = 0; i < 3; ++i)
        panels_[i]->setValue(textOf(v, "panel_name") == kPanelKinds[i]);
}

void ServerEditDialog::setAuthTab(const QString& tab)
{
    state_.authTab = tab;
    render();
}

// Holds one kind at most. With "bt" stored, ticking the second box stores "aaPanel" and render()
// unticks the first; unticking the stored one leaves an empty text, which submitServerForm() turns
// into "installed".
void ServerEditDialog::setPanelKind(const QString& kind, bool value)
{
    if (editing_)
        return;
    form_->values()["panel_name"] = value ? kind.toStdString() : std::string();
    render();
}

// A failed reply shows its message and leaves the list as it was, so the rest of the form stays
// usable.
QCoro::Task<> ServerEditDialog::loadKeyPairs()
{
    QPointer<ServerEditDialog> self(this);
    Json reply = co_await rpcSshSearch();
    if (!self)
        co_return;
    if (isOk(reply)) {
        state_.keyPairs = listOf(reply, "ssh_list");
    } else {
        showErrorToast(qtextOf(reply, "msg"));
    }
    // The hint follows whether there is anything to choose.
    render();
}

QCoro::Task<> ServerEditDialog::createKeyPairInServerDialog()
{
    QPointer<ServerEditDialog> self(this);
#ifdef TV_HAVE_KEY_PAIR_DIALOG
    std::optional<Json> made = co_await showSshKeyPairDialog(this);
    // Closing the key pair dialog without a result leaves the list and the choice unchanged.
    if (!self || !made || !made->is_object())
        co_return;
    // The new pair is added to the list here, without asking the backend again, and chosen
    // straight away; the list has to hold it before render() selects its id.
    state_.keyPairs.push_back(*made);
    form_->values()["ssh_id"] = intOf(*made, "id");
    render();
#else
    showInfoToast(QStringLiteral("请先在密钥页面创建密钥对"));
    co_return;
#endif
}

QCoro::Task<> ServerEditDialog::submitServerForm()
{
    QPointer<ServerEditDialog> self(this);
    if (isFinished() || submitting_)
        co_return;
    submitting_ = true;
    // One submit at a time; a -10 reply binds the panel account and submits once more.
    for (;;) {
        if (!form_->validate())
            break;
        Json& v = form_->values();
        // No box ticked counts as "installed", so an empty panel name is not sent.
        if (textOf(v, "panel_name").empty())
            v["panel_name"] = "installed";
        // Only one way of signing in is sent. The validator of the hidden one has left its old
        // value in place, so it is cleared here.
        if (state_.authTab == QLatin1String("ssh"))
            v["password"] = "";
        else
            v["ssh_id"] = 0;
        // Shows what was just changed: the "installed" box may now be ticked, and a dropped key
        // pair disappears from the dropdown, so it has to be chosen again after a switch back to
        // the key tab.
        render();
        const bool agreed = co_await confirmServerControlAgreement(this);
        if (!self)
            co_return;
        // Refusing keeps the dialog and everything typed in it; nothing has been sent yet.
        if (!agreed)
            break;
        showLoadingOverlay(editing_ ? QStringLiteral("提交修改") : QStringLiteral("添加服务器"));
        // A copy taken now, so later changes to the form values cannot alter the record while it
        // is being saved.
        auto record = std::make_shared<Json>(form_->values());
        Json reply = co_await saveServerKept(record);
        if (!self) {
            closeLoadingOverlay(); // gone while waiting: drop the loading form it showed
            co_return;
        }
        // Success without a host is treated as an error, because that host is the dialog's result
        // and the caller would get an empty one.
        if (isOk(reply) && mapOf(reply, "host").empty()) {
            showErrorToast(QStringLiteral("服务器保存结果格式错误"));
            break;
        }
        if (isOk(reply)) {
            co_await hideLoadingOverlay();
            if (!self)
                co_return;
            if (!isFinished())
                finish(mapOf(reply, "host"));
            co_return;
        }
        const Json* code = json::find(reply, "code");
        // The type is checked before get(), which throws on a value such as text; any other code
        // falls through to the error message below.
        if (code && code->is_number_integer() && code->get<long long>() == kBindNeeded && !isFinished()) {
            co_await hideLoadingOverlay();
            if (!self)
                co_return;
            std::optional<Json> bound = co_await showPanelAccountBindDialog(this, 0);
            if (!self)
                co_return;
            // Without a bound account the same request would be sent again unchanged, so the
            // submit ends here.
            if (!bound || !bound->is_object() || bound->empty())
                break;
            // The next round goes through everything again, including validation and the
            // agreement, and now sends the bound name too. A further -10 asks for an account once
            // more.
            form_->values()["bt_username"] = textOf(*bound, "username");
            continue;
        }
        showErrorToast(qtextOf(reply, "msg"));
        break;
    }
    // Reached only through a break, where the user may submit again. The early returns leave the
    // flag set, as the dialog is then finished or gone.
    submitting_ = false;
}

// After a successful save the result is the host from the backend's reply, not the values that
// were typed.
QCoro::Task<std::optional<Json>> showServerEditDialog(QWidget* owner, Json values)
{
    co_return co_await dialogs::showSheet(new ServerEditDialog(values), owner);
}
