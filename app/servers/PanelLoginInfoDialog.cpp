/*
 * Fetches a server's panel login for the chosen tab, shows it, and lets the user open, copy or
 * reset it. State flows one way: a load puts the reply into state_, render() pushes state_ into
 * the widgets, and the open and copy actions read state_ rather than the fields. Each load takes a
 * new generation number so that only the latest reply is used. Typed values reach state_ only
 * through a successful reset. A non-empty blocking notice stops opening and resetting, but not
 * copying.
 */
#include "servers/PanelLoginInfoDialog.h"

#include "core/ServerRpc.h"
#include "servers/SegmentSwitch.h"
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

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Both pages share this fixed area, so switching tabs does not resize the dialog.
constexpr int kPanelLoginInfoContentWidth = 457;
constexpr int kPanelLoginInfoContentHeight = 220;
// The two fields take 324 of the 457 and the gaps named below 16 (twice 4, then 6 and 2), which
// leaves 117 for both labels and the reset button. Check that sum before widening anything in the
// row.
constexpr int kPanelLoginInfoFieldWidth = 162; // two fields, their labels and the reset button in 457
constexpr int kPanelLoginInfoLabelGap = 4;      // a label and its field
constexpr int kGroupGap = 6;      // the account pair and the password pair
constexpr int kResetGap = 2;      // the password field and "重置"
const QMargins kResetPadding{4, 4, 4, 4};
constexpr int kResetIconGap = 2;
constexpr int kAddressLabelWidth = 45;
constexpr int kNoteGap = 6;       // the notes under the temporary link
constexpr int kNoteDotGap = 6;
constexpr int kNoteDotSize = 6;
constexpr int kNoteText = 11;
constexpr int kTabText = 13;
const QString kCopied = QStringLiteral("已成功复制到粘贴板");

// The tab key doubles as the request's "type", so the keys given to the tab switch are part of
// what the backend receives.
QCoro::Task<Json> fetchLogin(qint64 hostId, const QString& tab)
{
    Json args = Json::object();
    args["host_id"] = hostId;
    args["type"] = tab.toStdString();
    return rpcHostBtDefaultGet(std::move(args));
}

// The panel address travels with the new name and password, so the map passed in must hold all
// three.
QCoro::Task<Json> panelLoginInfoSendLogin(qint64 hostId, const Json& login)
{
    Json args = Json::object();
    args["host_id"] = hostId;
    args["panel_url"] = textOf(login, "panel_url");
    args["username"] = textOf(login, "username");
    args["password"] = textOf(login, "password");
    return rpcHostBtDefaultSet(std::move(args));
}

// A small grey dot and an 11-pixel grey line.
QWidget* note(const QString& text)
{
    auto* row = new QWidget;
    QHBoxLayout* lay = lay::row(row, kNoteDotGap);
    auto* dot = new QLabel(QStringLiteral("●"));
    QFont f = dot->font();
    f.setPixelSize(kNoteDotSize);
    dot->setFont(f);
    lay->addWidget(dot, 0, Qt::AlignTop);
    TextView* t = buildPlainText(text, {.color = st::grey});
    t->setPixelSize(kNoteText);
    lay->addWidget(t, 1);
    return row;
}

// Reduces a reply to the three texts the dialog uses. The result has all three keys whatever the
// reply contained, and anything else in it is dropped.
Json normalisedLogin(const Json& reply)
{
    Json got = mapOf(reply, "bt_default");
    Json login = Json::object();
    login["panel_url"] = textOf(got, "panel_url");
    login["username"] = textOf(got, "username");
    login["password"] = textOf(got, "password");
    return login;
}

} // namespace

PanelLoginInfoDialog::PanelLoginInfoDialog(qint64 hostId, QWidget* parent)
    : SimpleDialog(QStringLiteral("宝塔面板"), parent)
    , hostId_(hostId)
{
    setObjectName(QStringLiteral("panelLoginInfoDialog"));
    styleDialogSheet(this);
    form_ = new Form(this);
    // The callbacks below can fire after the dialog is destroyed, so each one tests this pointer
    // before using it.
    QPointer<PanelLoginInfoDialog> self(this);

    auto* box = new QWidget;
    box->setFixedSize(kPanelLoginInfoContentWidth, kPanelLoginInfoContentHeight);
    QVBoxLayout* col = lay::column(box, st::gap);

    // The first string of each pair is the key that chooseTab() receives and render() compares,
    // the second the text shown.
    tabs_ = new SegmentSwitch({{QStringLiteral("account"), QStringLiteral("账号密码")},
                               {QStringLiteral("temp"), QStringLiteral("临时授权")}},
                              [self](const QString& tab) {
                                  if (self)
                                      self->chooseTab(tab);
                              },
                              kTabText);
    tabs_->setObjectName(QStringLiteral("loginTabs"));
    col->addWidget(tabs_, 0, Qt::AlignHCenter);

    pages_ = new QStackedLayout;
    accountPage_ = new QWidget;
    QVBoxLayout* acc = lay::column(accountPage_, st::gap);
    address_ = buildPlainText(QString(), {.color = st::indigo, .onTap = [self] {
        if (self)
            self->openPanelAddress();
    }, .maxLines = 2});
    address_->setObjectName(QStringLiteral("panelAddress"));
    acc->addWidget(labelledRow(buildPlainText(QStringLiteral("地址:"), {.color = st::black87, .maxLines = 1}),
                               address_, kAddressLabelWidth));

    Form* form = form_;
    FormTextFieldOptions u;
    u.hint = QStringLiteral("请输入账号");
    u.width = kPanelLoginInfoFieldWidth;
    u.padding = st::fieldPadding;
    // Emptiness is tested first to give it its own message; "ab", with two characters, then fails
    // the length rule and "abc" passes. Accepted text goes into the form's map, not into state_.
    u.validator = [form](const QString& t) -> std::optional<QString> {
        if (t.isEmpty())
            return QStringLiteral("请输入账号");
        if (t.size() < 3)
            return QStringLiteral("账号长度不能小于3位");
        form->values()["username"] = t.toStdString();
        return std::nullopt;
    };
    user_ = form_->add(new FormTextField(u));
    user_->setObjectName(QStringLiteral("panelUser"));
    // Copied for the width and padding. The hint and the validator must both be replaced, or this
    // field would write its text under "username".
    FormTextFieldOptions p = u;
    p.hint = QStringLiteral("请输入密码");
    p.validator = [form](const QString& t) -> std::optional<QString> {
        if (t.isEmpty())
            return QStringLiteral("请输入密码");
        if (t.size() < 5)
            return QStringLiteral("密码长度不能小于5位");
        form->values()["password"] = t.toStdString();
        return std::nullopt;
    };
    // Shown in clear: showing the login is what this dialog is for.
    pass_ = form_->add(new FormTextField(p));
    pass_->setObjectName(QStringLiteral("panelPassword"));
    QHBoxLayout* fields = lay::row();
    auto fieldLabel = [](const QString& text) {
        TextView* t = buildPlainText(text, {.color = st::black87, .maxLines = 1});
        // Pinned to the width of its own text, so a tight row cannot squeeze the label.
        t->setFixedWidth(t->sizeHint().width());
        return t;
    };
    // Labels sit on their field's middle line, a little apart from it.
    fields->addWidget(fieldLabel(QStringLiteral("账号:")), 0, Qt::AlignVCenter);
    fields->addSpacing(kPanelLoginInfoLabelGap);
    fields->addWidget(user_, 0, Qt::AlignVCenter);
    fields->addSpacing(kGroupGap);
    fields->addWidget(fieldLabel(QStringLiteral("密码:")), 0, Qt::AlignVCenter);
    fields->addSpacing(kPanelLoginInfoLabelGap);
    fields->addWidget(pass_, 0, Qt::AlignVCenter);
    fields->addSpacing(kResetGap);
    TextView* resetText = fieldLabel(QStringLiteral("重置"));
    resetText->setColor(st::indigo);
    QWidget* reset = buildIconLabelButton(icons::label(icon::refresh, 16, st::indigo),
                                          [self] {
                                              if (self)
                                                  launch(self->resetPanelLogin());
                                          },
                                          resetText,
                                          {.padding = kResetPadding, .tooltip = QStringLiteral("重置账号密码"), .gap = kResetIconGap});
    reset->setObjectName(QStringLiteral("resetLogin"));
    fields->addWidget(reset, 0, Qt::AlignVCenter);
    fields->addStretch(1);
    acc->addLayout(fields);
    acc->addStretch(1);
    pages_->addWidget(accountPage_);

    tempPage_ = new QWidget;
    QVBoxLayout* tmp = lay::column(tempPage_, kNoteGap);
    // Opens through the same method as the address on the other page, as both labels show the one
    // "panel_url" in state_.
    tempLink_ = buildPlainText(QString(), {.color = st::indigo, .onTap = [self] {
        if (self)
            self->openPanelAddress();
    }, .maxLines = 2});
    tempLink_->setObjectName(QStringLiteral("tempLink"));
    tmp->addWidget(labelledRow(buildPlainText(QStringLiteral("临时授权:"), {.color = st::black87, .maxLines = 1}),
                               tempLink_, st::formLabelWidth));
    tmp->addWidget(note(QStringLiteral("临时授权生成后1小时内使用有效，为一次性授权，使用后立即失效")));
    tmp->addWidget(note(QStringLiteral("使用临时授权登录面板后1小时内拥有面板所有权限，请勿在公共场合发布临时授权连接")));
    tmp->addWidget(note(QStringLiteral("授权连接信息仅在此处显示一次，若在使用前忘记，请重新生成")));
    tmp->addStretch(1);
    pages_->addWidget(tempPage_);
    col->addLayout(pages_, 1);

    // Placed below the pages rather than inside one, so it is visible on either tab. It stays
    // hidden until a reply brings a notice.
    notice_ = buildWrapAnywhereText(QString(), {.color = st::red, .onTap = [self] {
        if (self)
            self->copyPanelPort();
    }});
    notice_->setObjectName(QStringLiteral("blockingNotice"));
    notice_->hide();
    col->addWidget(notice_);
    contentLayout()->addWidget(box);

    QPushButton* copyAddress = buildSecondaryButton(QStringLiteral("仅复制地址"), [self] {
        if (self)
            self->copyPanelAddress();
    });
    copyAddress->setObjectName(QStringLiteral("copyAddress"));
    QPushButton* copyInfo = buildPrimaryButton(QStringLiteral("复制面板信息"), [self] {
        if (self)
            self->copyPanelInfo();
    });
    copyInfo->setObjectName(QStringLiteral("copyInfo"));
    addButtonRow(contentLayout(), {copyAddress, copyInfo});

    render();
    // Started last because the load ends in render(), which needs every widget above to exist.
    launch(loadPanelLoginInfo());
}

// Brings all widgets in line with state_; call it after changing the tab, the login or the notice.
void PanelLoginInfoDialog::render()
{
    tabs_->setCurrent(state_.loginTab);
    const bool account = state_.loginTab == QLatin1String("account");
    pages_->setCurrentWidget(account ? accountPage_ : tempPage_);
    const QString url = qtextOf(state_.panelLogin, "panel_url");
    address_->setText(url);
    tempLink_->setText(url);
    // The fields are overwritten with the stored login here, so text typed but not yet reset is
    // replaced on a tab change or reload.
    user_->syncFrom(qtextOf(state_.panelLogin, "username"));
    pass_->syncFrom(qtextOf(state_.panelLogin, "password"));
    notice_->setVisible(!state_.blockingNotice.isEmpty());
    notice_->setText(state_.blockingNotice.isEmpty() ? QString()
                                                     : state_.blockingNotice + QStringLiteral("，点我可复制端口到粘贴板。"));
}

// The page switches at once, then the login for that tab is requested. The tab must be set first,
// because the load reads it from state_.
void PanelLoginInfoDialog::chooseTab(const QString& tab)
{
    state_.loginTab = tab;
    render();
    launch(loadPanelLoginInfo());
}

QCoro::Task<> PanelLoginInfoDialog::loadPanelLoginInfo()
{
    QPointer<PanelLoginInfoDialog> self(this);
    // A quick second tab switch makes the first reply stale.
    const quint64 gen = ++loadGeneration_;
    showLoadingOverlay();
    Json reply = co_await fetchLogin(hostId_, state_.loginTab);
    // Comes before the generation test, since loadGeneration_ is a member and cannot be read once
    // the dialog is gone.
    if (!self) {
        closeLoadingOverlay(); // gone while waiting: drop the loading form it showed
        co_return;
    }
    // Leaves without touching the loading form, which now belongs to the newer load.
    if (gen != loadGeneration_)
        co_return;
    if (!isOk(reply)) {
        showErrorToast(qtextOf(reply, "msg"));
        render();
        co_return;
    }
    state_.panelLogin = normalisedLogin(reply);
    // The message of a successful reply is what blocks: when it has text, opening and resetting
    // are refused. It is replaced together with the login, so an empty message lifts an earlier
    // block.
    state_.blockingNotice = qtextOf(reply, "msg");
    render();
    co_await hideLoadingOverlay();
}

void PanelLoginInfoDialog::openPanelAddress()
{
    // A blocked panel is not opened; the notice is repeated as a message instead.
    if (!state_.blockingNotice.isEmpty()) {
        showInfoToast(state_.blockingNotice);
        return;
    }
    openInBrowser(qtextOf(state_.panelLogin, "panel_url"));
}

QCoro::Task<> PanelLoginInfoDialog::resetPanelLogin()
{
    QPointer<PanelLoginInfoDialog> self(this);
    if (!state_.blockingNotice.isEmpty()) {
        showInfoToast(state_.blockingNotice);
        co_return;
    }
    // The typed values go into a scratch map: the shown login changes only when the panel took them.
    form_->values() = state_.panelLogin;
    if (!form_->validate())
        co_return;
    // A copy that stays the same during the wait, so what is stored below is exactly what was
    // sent.
    const Json typed = form_->values();
    QCoro::Task<Json> call = panelLoginInfoSendLogin(hostId_, typed);
    // The success message takes the loading form's place.
    QCoro::Task<std::optional<Json>> resetting =
        requestBehindLoading(this, std::move(call), {.keepOpen = true, .loadingText = QStringLiteral("重置账号密码")});
    const std::optional<Json> reply = co_await resetting;
    // Without an accepted reply the stored login stays as it was, and the copy actions keep giving
    // the old values.
    if (!reply)
        co_return;
    // No render() is needed, because the fields already show the typed values.
    state_.panelLogin["username"] = textOf(typed, "username");
    state_.panelLogin["password"] = textOf(typed, "password");
    showSuccessToast(QStringLiteral("重置成功"));
}

// The text for the clipboard. On "temp" it is the link alone, without a name or password; every
// other tab value gives the address, account and password on separate lines.
QString PanelLoginInfoDialog::panelInfoText(const QString& tab, const Json& login)
{
    if (tab == QLatin1String("temp"))
        return QStringLiteral("宝塔临时授权访问：") + qtextOf(login, "panel_url");
    return QStringLiteral("宝塔面板\n网址：") + qtextOf(login, "panel_url") + QStringLiteral("\n账号：")
        + qtextOf(login, "username") + QStringLiteral("\n密码：") + qtextOf(login, "password");
}

// Returns the port as text, or nothing if the address is malformed, has no host or gives no usable
// port.
std::optional<QString> PanelLoginInfoDialog::panelPort(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    // The -1 marks an address without an explicit port. The scheme then decides: https gives
    // "443", http gives "80", and any other scheme keeps -1 and is turned down by the range test.
    // An explicit 8888 is returned as it is, whatever the scheme.
    int port = url.port(-1);
    if (port < 0) {
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("http"))
            port = 80;
        else if (scheme == QLatin1String("https"))
            port = 443;
    }
    if (port < 1 || port > 65535)
        return std::nullopt;
    return QString::number(port);
}

// Copies the stored login, so edits in the fields that were not sent by a reset are not included.
void PanelLoginInfoDialog::copyPanelInfo()
{
    QApplication::clipboard()->setText(panelInfoText(state_.loginTab, state_.panelLogin));
    showSuccessToast(kCopied);
}

void PanelLoginInfoDialog::copyPanelAddress()
{
    QApplication::clipboard()->setText(qtextOf(state_.panelLogin, "panel_url"));
    showSuccessToast(kCopied);
}

// Runs when the notice is tapped. If no port can be found, the clipboard keeps its contents and a
// message says so.
void PanelLoginInfoDialog::copyPanelPort()
{
    const std::optional<QString> port = panelPort(qtextOf(state_.panelLogin, "panel_url"));
    if (!port) {
        showInfoToast(QStringLiteral("无法识别端口"));
        return;
    }
    QApplication::clipboard()->setText(*port);
    showSuccessToast(kCopied);
}

// Completes when the dialog closes; there is no result, as a reset has already been sent by then.
QCoro::Task<> showPanelLoginInfoDialog(QWidget* owner, qint64 hostId)
{
    co_await dialogs::showSheet(new PanelLoginInfoDialog(hostId), owner);
}
