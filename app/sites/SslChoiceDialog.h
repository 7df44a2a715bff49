#pragma once
// How the backend should get, renew or drop a site's HTTPS certificate: automatic, a Cloudflare account,
// ZeroSSL, Let's Encrypt, or (when renewing) closing HTTPS. The result is the choice as the backend keeps it in
// "ssl_auto": -1 automatic, an account id, -2 ZeroSSL, -3 Let's Encrypt, 0 close.
#include "servers/CloudflareAccountChooser.h"
#include "ui/DialogFrame.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QPushButton;

// The Cloudflare account chooser the dialog's "Cloudflare" option opens: the picked account's id, or nothing.
using CloudflareChooser = std::function<QCoro::Task<std::optional<qint64>>(QWidget* owner, qint64 choice)>;

class SslChoiceDialog : public SimpleDialog {
    Q_OBJECT
public:
    SslChoiceDialog(bool renew, std::int64_t last, QWidget* parent = nullptr,
                    CloudflareChooser chooseCloudflareAccount = ::chooseCloudflareAccount);

    // The option buttons by their role ("auto", "cloudflare", "zerossl", "letsencrypt", "close").
    QPushButton* option(const QString& role) const;
    QList<QPushButton*> options() const { return options_; }

private:
    QCoro::Task<> chooseCloudflare();
    QPushButton* addOption(const QString& role, const QString& label, bool marked, const QColor& colour,
                           std::function<void()> action);

    bool renew_;
    std::int64_t last_;
    CloudflareChooser chooseCloudflareAccount_;
    QList<QPushButton*> options_;
};

// The choice as an integer, or nothing when the dialog was closed.
QCoro::Task<std::optional<std::int64_t>> showSslChoiceDialog(QWidget* owner, bool renew, std::int64_t last,
                                                             CloudflareChooser chooseCloudflareAccount = ::chooseCloudflareAccount);
