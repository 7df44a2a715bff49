#pragma once
// "确认是否安装以下网站": every planned site of the ticked servers, and how the new sites get HTTPS
// (Cloudflare, ZeroSSL, Let's Encrypt, automatic, or none). Confirming asks for the sites' administrator
// account; the result is the installation settings that go with every "web.add".
// The AI site build page opens its twin: every server of its plan under a heading, and no account step.
#include "ui/DialogFrame.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class FormCheckbox;

// The Cloudflare account chooser the "Cloudflare" option opens: the new HTTPS choice (see the servers folder's
// chooseCloudflareAccountForInstall and ...ForAiBuild).
using InstallCloudflareChooser = std::function<QCoro::Task<qint64>(QWidget* owner, qint64 choice)>;

class InstallConfirmDialog : public SimpleDialog {
    Q_OBJECT
public:
    // plan: server id as text -> planned sites; selected: the ticked server ids; page: whose account step it is.
    enum class Kind { Install, AiBuild };
    InstallConfirmDialog(const Json& plan, const Json& selected, QWidget* page,
                         InstallCloudflareChooser chooseCloudflareAccount, QWidget* parent = nullptr,
                         Kind kind = Kind::Install);
    // The HTTPS choice code: 0 none, > 0 a Cloudflare account, -1 automatic, -2 ZeroSSL, -3 Let's Encrypt.
    std::int64_t choice() const { return choice_; }
    FormCheckbox* option(const QString& label) const;
    int serverHeadings() const { return headings_; }

    QCoro::Task<> confirmInstallHttpsChoice();
    QCoro::Task<> chooseCloudflare();
    void setChoice(std::int64_t code);

private:
    void syncOptions();

    std::int64_t choice_ = -2;
    Kind kind_ = Kind::Install;
    InstallCloudflareChooser chooseCloudflareAccount_;
    QPointer<QWidget> page_;
    QList<FormCheckbox*> options_;
    int headings_ = 0;
    bool confirming_ = false;
};

// The installation settings: the account ("a_user", "a_pwd", "a_email", "a_cache") and "ssl_auto"; an empty map
// when the user cancelled or closed the dialog.
QCoro::Task<Json> confirmInstallation(QWidget* page, const Json& plan, const Json& selected,
                                      InstallCloudflareChooser chooseCloudflareAccount);

// The confirmation of installing generated sites: {"ssl_auto": the choice}, or an empty map.
QCoro::Task<Json> showAiBuildInstallConfirm(QWidget* page, const Json& plan,
                                            InstallCloudflareChooser chooseCloudflareAccount);

std::optional<std::int64_t> readInstallSslChoice();
void saveInstallSslChoice(std::int64_t code);
