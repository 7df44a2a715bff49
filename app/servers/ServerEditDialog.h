#pragma once
// "添加服务器" / "编辑服务器": a Linux server's address, SSH port and account, password or stored key pair, alias and
// control panel. The dialog validates, asks for the server control agreement, and saves through
// rpcHostAddOrUpdate; a panel that needs a vendor account (code -10) goes through the binding dialog and is sent
// again. It works on its own copy of the record: a decrypted password stays inside the dialog.
#include "ui/DialogFrame.h"

#include <optional>
#include <qcoro/qcorotask.h>

class AlertSheet;
class Form;
class FormCheckbox;
class FormDropdown;
class FormTextField;
class QPushButton;
class SegmentSwitch;

class ServerEditDialog : public SimpleDialog {
    Q_OBJECT
public:
    // values: the row's record to edit, or null for a new server.
    explicit ServerEditDialog(const Json& values = Json(), QWidget* parent = nullptr);

    struct State {
        QString authTab = QStringLiteral("pwd"); // "pwd" or "ssh"
        Json keyPairs = Json::array();
        Json serverForm = Json::object();
    };
    const State& state() const { return state_; }
    bool isEditing() const { return editing_; }
    bool passwordUndecryptable() const { return undecryptable_; }
    Form* form() const { return form_; }

    QCoro::Task<> submitServerForm();
    QCoro::Task<> createKeyPairInServerDialog();
    void setAuthTab(const QString& tab);
    void setPanelKind(const QString& kind, bool value);

private:
    QCoro::Task<> loadKeyPairs();
    void render();

    State state_;
    bool editing_ = false;
    bool undecryptable_ = false;
    Form* form_ = nullptr;
    SegmentSwitch* authSwitch_ = nullptr;
    QWidget* passwordRow_ = nullptr;
    QWidget* keyRow_ = nullptr;
    FormDropdown* keyPair_ = nullptr;
    FormCheckbox* panels_[3] = {};
    bool submitting_ = false;
};

// The saved server record (the reply's "host"), or nothing when the dialog was closed.
QCoro::Task<std::optional<Json>> showServerEditDialog(QWidget* owner, Json values = Json());

// The agreement sheet, built but not shown; and the question: true only after "同意并开始配置".
AlertSheet* buildServerControlAgreement();
QCoro::Task<bool> confirmServerControlAgreement(QWidget* owner);
QString serverControlAgreementText();
