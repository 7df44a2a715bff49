#pragma once
// Choosing a Cloudflare account for HTTPS certificates or CDN acceleration: the backend's accounts in the list
// picker, or, while there is none, a small form that saves a first account and picks it at once.
//
// One flow serves three callers; they differ only in what they make of the pick:
// - the site list's HTTPS dialog (chooseCloudflareAccount): a picked id becomes the dialog's result, no pick
//   leaves the dialog as it was;
// - the HTTPS choice of the AI site build and install pages (chooseCloudflareAccountForAiBuild / ...ForInstall):
//   the answer is the new choice, the picked id, or 0 when the picker was closed without a pick; the caller
//   stores it and redraws.
#include "core/Json.h"

#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class FormTextField;

struct CloudflarePick {
    bool opened = false;          // false: the list could not be loaded or the owner went away; nothing shown
    std::optional<Json> account;  // the picked (or newly saved) account, when one was picked
};

// The shared flow: loads the accounts and shows the picker with choice marked (when above 0).
QCoro::Task<CloudflarePick> pickCloudflareAccount(QWidget* owner, qint64 choice);

// The picked account's id (above 0), or nothing.
QCoro::Task<std::optional<qint64>> chooseCloudflareAccount(QWidget* owner, qint64 choice);
// The new HTTPS choice: the picked id, 0 after a picker closed without a pick, or choice unchanged when no
// picker opened.
QCoro::Task<qint64> chooseCloudflareAccountForAiBuild(QWidget* owner, qint64 choice);
QCoro::Task<qint64> chooseCloudflareAccountForInstall(QWidget* owner, qint64 choice);

// The form the picker shows while no account exists: account, Global API Key, the token page link, "提交".
class CloudflareInlineForm : public QWidget {
    Q_OBJECT
public:
    explicit CloudflareInlineForm(QWidget* parent = nullptr);
    const Json& newAccountForm() const { return newAccountForm_; }
    // "提交": saves the account and closes the picker with it.
    QCoro::Task<> saveCloudflareAccountInChooser();

private:
    Json newAccountForm_;
};
