#pragma once
// "编辑网站": the domains (the first is the main domain), title and group of one site. Loads the current values,
// checks the domains locally and saves through "web.edit"; a domain change becomes a task of the site.
#include "ui/DialogFrame.h"

#include <qcoro/qcorotask.h>

class Form;
class FormDropdown;
class FormTextField;

class SiteEditDialog : public SimpleDialog {
    Q_OBJECT
public:
    explicit SiteEditDialog(const Json& site, QWidget* parent = nullptr);

    qint64 siteId() const { return siteId_; }
    // "domain" (joined by ";"), "title", "gid".
    const Json& siteForm() const;
    const Json& groups() const { return groups_; }
    Form* form() const { return form_; }
    bool isLoaded() const { return loaded_; }

    QCoro::Task<> load();
    QCoro::Task<> saveSiteEdit();

private:
    qint64 siteId_ = 0;
    Json groups_ = Json::array();
    bool loaded_ = false;
    Form* form_ = nullptr;
    FormTextField* domain_ = nullptr;
    FormTextField* title_ = nullptr;
    FormDropdown* group_ = nullptr;
};

// The saved site record ("web" of the reply), or nothing when closed without saving.
QCoro::Task<std::optional<Json>> showSiteEditDialog(QWidget* owner, const Json& site);
