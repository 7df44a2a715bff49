#pragma once
// "管理后台": how to sign in to one site's administration area: its admin address, account and password, shown
// so they can be opened and copied, and a reset of the account and password on the server.
#include "sites/SiteDomains.h"
#include "ui/DialogFrame.h"

#include <qcoro/qcorotask.h>

class Form;
class FormTextField;
class TextView;

class SiteAdminLoginDialog : public SimpleDialog {
    Q_OBJECT
public:
    explicit SiteAdminLoginDialog(const Json& site, QWidget* parent = nullptr);

    // "url", "username", "password": what the dialog opened with, or what the last check stored.
    const Json& loginForm() const;
    // The site record of the last successful reset; an empty map until then.
    const Json& updatedSite() const { return updated_; }
    bool passwordWasUndecryptable() const { return undecryptable_; }
    Form* form() const { return form_; }

    void copySiteAdminInfo();
    void openSiteAdminPage();
    QCoro::Task<> resetSiteAdmin();

private:
    void closeWithResult();

    Json site_;
    Json updated_ = Json::object();
    bool undecryptable_ = false;
    Form* form_ = nullptr;
};

// The site record of the last successful reset, or an empty map.
QCoro::Task<std::optional<Json>> showSiteAdminLoginDialog(QWidget* owner, const Json& site);
