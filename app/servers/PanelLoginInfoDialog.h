#pragma once
// "宝塔面板": how to reach one server's control panel, either its address with the login account and password or a
// one-time login link. The address can be opened, the address or all of the login copied, and the login reset.
// A notice from the backend blocks opening and resetting and offers the panel's port instead.
#include "ui/DialogFrame.h"

#include <optional>
#include <qcoro/qcorotask.h>

class Form;
class FormTextField;
class SegmentSwitch;
class TextView;
class QStackedLayout;

class PanelLoginInfoDialog : public SimpleDialog {
    Q_OBJECT
public:
    explicit PanelLoginInfoDialog(qint64 hostId, QWidget* parent = nullptr);

    struct State {
        QString loginTab = QStringLiteral("account"); // "account" or "temp"
        Json panelLogin = Json{{"panel_url", ""}, {"username", ""}, {"password", ""}};
        QString blockingNotice;
    };
    const State& state() const { return state_; }
    Form* form() const { return form_; }

    QCoro::Task<> loadPanelLoginInfo();
    void chooseTab(const QString& tab);
    void openPanelAddress();
    QCoro::Task<> resetPanelLogin();
    void copyPanelInfo();
    void copyPanelAddress();
    void copyPanelPort();
    // The copied text of "复制面板信息" for a tab and login.
    static QString panelInfoText(const QString& tab, const Json& login);
    // The port of a panel address as decimal text (the scheme's default when none is named); nothing when the
    // address names no usable port.
    static std::optional<QString> panelPort(const QString& address);

private:
    void render();

    qint64 hostId_ = 0;
    State state_;
    quint64 loadGeneration_ = 0;
    Form* form_ = nullptr;
    SegmentSwitch* tabs_ = nullptr;
    QStackedLayout* pages_ = nullptr;
    QWidget* accountPage_ = nullptr;
    QWidget* tempPage_ = nullptr;
    TextView* address_ = nullptr;
    TextView* tempLink_ = nullptr;
    FormTextField* user_ = nullptr;
    FormTextField* pass_ = nullptr;
    TextView* notice_ = nullptr;
};

// Closes only through its close button, without a result.
QCoro::Task<> showPanelLoginInfoDialog(QWidget* owner, qint64 hostId);
