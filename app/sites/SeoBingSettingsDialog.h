#pragma once
// "配置必应": the Bing Webmaster account, its cookies, the daily numbers and the address suffix of one SEO push
// task. Works on its own copy of the task; the cookies live in this dialog only.
#include "ui/DialogFrame.h"

#include <qcoro/qcorotask.h>

class Form;

class SeoBingSettingsDialog : public SimpleDialog {
    Q_OBJECT
public:
    // form: the task record with the account's "username" and "cookies".
    explicit SeoBingSettingsDialog(const Json& form, QWidget* parent = nullptr);
    Form* form() const { return form_; }

    // The tutorial address: the maker's site and the percent-encoded topic.
    static QString tutorialAddress(const QString& siteUrl);
    void openBingTutorial();
    QCoro::Task<> saveBingSettings();

private:
    Form* form_ = nullptr;
};

// The saved task ("seo" of the reply), or nothing.
QCoro::Task<std::optional<Json>> showSeoBingSettingsDialog(QWidget* owner, const Json& form);
