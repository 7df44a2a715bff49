#pragma once
// "Fail2ban-批量设置": the anti-brute-force rules of one server (CC floods and site scans side by side), sent with
// "host.config.set". The dialog edits its own copy of the server's "config"."fail2Ban" map; what the backend
// accepted comes back to the opener when the dialog closes.
#include "ui/DialogFrame.h"

#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class Form;
class FormCheckbox;

class Fail2banDialog : public SimpleDialog {
    Q_OBJECT
public:
    // saved receives the map each time the backend accepts it.
    Fail2banDialog(const Json& server, std::shared_ptr<std::optional<Json>> saved, QWidget* parent = nullptr);
    Form* form() const { return form_; }
    const Json& settings() const;

    // The server's rules with unset numbers and ports replaced by the defaults; the defaults alone when the record
    // has none.
    static Json withDefaults(const Json& server);

    QCoro::Task<> saveFail2banSettings();

private:
    void render();
    Form* form_ = nullptr;
    int hostId_ = 0;
    FormCheckbox* on_ = nullptr;
    FormCheckbox* off_ = nullptr;
    std::shared_ptr<std::optional<Json>> saved_;
};

// The server record with the rules the backend accepted while the dialog was open, or nothing when none was sent.
QCoro::Task<std::optional<Json>> showFail2banDialog(QWidget* owner, Json server);
