#pragma once
// "绑定宝塔账号": asks for the panel vendor account (a phone number and its password) and has the backend bind it
// to a server ("host.bt.bind") or, with no server yet, only verify it ("bt.account.check"); then the backend
// keeps it ("bt.account.save"). The entry is remembered for the next opening only while its box is ticked.
#include "ui/ConfirmDialogs.h"

#include <optional>
#include <qcoro/qcorotask.h>

class Form;
class FormCheckbox;

class PanelAccountBindDialog : public AlertSheet {
    Q_OBJECT
public:
    // hostId 0: no registered server is concerned.
    explicit PanelAccountBindDialog(int hostId, QWidget* parent = nullptr);
    Form* form() const { return form_; }
    const Json& bindForm() const;

    // The remembered entry, or the defaults when the preference is absent or not of the expected shape.
    static Json rememberedEntry();
    // What the preference keeps after a success: the entry, or only the unticked box.
    static Json entryToRemember(const Json& bindForm);

private:
    QCoro::Task<> bindPanelAccount();
    Form* form_ = nullptr;
    int hostId_ = 0;
};

// The entered account {"username", "password", "cache"} after a successful binding or check, an empty map after
// "取消", nothing when the owner went away.
QCoro::Task<std::optional<Json>> showPanelAccountBindDialog(QWidget* owner, int hostId = 0);
