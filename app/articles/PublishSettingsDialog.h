#pragma once
// "发布到网站": the settings of one publish task group - target sites (group, search, ticks or all with
// exceptions), one site or every site per article, de-duplication, translation, image and code insertion, and a
// daily schedule. It sends only site and group searches; the opener sends the map it returns. Confirmed settings
// are remembered in "publish_article_cron2" (the schedule) and "article_publish_setup" (the whole map).
#include "ui/DialogFrame.h"

#include <QHash>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class FormCheckbox;
class FormNumberField;
class FormTextField;
class KeyedRows;
class QPushButton;
class QVBoxLayout;
class SiteChoicePane;
class TextView;

class PublishSettingsDialog : public SimpleDialog {
    Q_OBJECT
public:
    struct State {
        Json settings; // the publish settings map being edited; its "web" follows the site pane
    };

    PublishSettingsDialog(const Json& values, bool requireSchedule, QWidget* parent = nullptr);
    const State& state() const { return state_; }

    // A new settings map; its "cron" from a stored schedule when that is a map.
    static Json defaults(const Json& storedCron = Json());
    // The caller's or a stored map with every key in its expected type (missing keys take the defaults).
    static Json normalised(const Json& values);

    // Checks "cron", shows its own message, may lower "max"; true when the schedule can run.
    bool validatePublishSchedule();

    QCoro::Task<> pickPublishSiteGroup(qint64 gid);
    void setOneToMany(bool value);
    QCoro::Task<> toggleDeduplication();
    // "trans", "insert_img" or "insert_code".
    QCoro::Task<> togglePublishOption(QString key);
    QCoro::Task<> submitPublishSettings();

    SiteChoicePane* sitePane() const { return pane_; }
    KeyedRows* groupRows() const;
    KeyedRows* siteRows() const;
    FormTextField* searchField() const;
    QWidget* searchButton() const;
    FormCheckbox* allBox() const;
    QWidget* loadingMore() const;
    QPushButton* optionButton(const QString& key) const; // "one", "all", "only", "trans", "insert_img", "insert_code"
    FormCheckbox* scheduleBox() const { return open_; }
    FormTextField* startField() const { return start_; }
    FormTextField* endField() const { return end_; }
    FormNumberField* everyField() const { return every_; }
    // The words between the schedule's fields ("每天从", " 至 ", ...).
    const QList<TextView*>& scheduleLabels() const { return scheduleLabels_; }
    FormTextField* maxField() const { return max_; }
    TextView* countLine() const;
    QPushButton* submitButton() const { return submit_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    // The right column: the publish mode and the option buttons, then the schedule.
    QWidget* buildOptionColumn();
    void buildOptions(QVBoxLayout* column);
    void buildSchedule(QVBoxLayout* column);
    QPushButton* addOption(const QString& key, const QString& text, std::function<void()> action);
    TextView* scheduleLabel(const QString& text);
    FormTextField* buildTimeField(const char* key, const QString& hint, const char* name);
    QCoro::Task<> confirmPublishTask(DialogSheet* question);
    void saveDailyMaximum(const QString& text);
    void render();

    State state_;
    bool requireSchedule_ = false;
    SiteChoicePane* pane_ = nullptr;
    QHash<QString, QPushButton*> options_;
    FormCheckbox* open_ = nullptr;
    QList<TextView*> scheduleLabels_;
    FormTextField* start_ = nullptr;
    FormTextField* end_ = nullptr;
    FormNumberField* every_ = nullptr;
    FormTextField* max_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* submit_ = nullptr;
};

// The publish settings map after "提交" (and the task name and statement), or nothing after "取消" or the close
// button. The dialog works on its own copy of values; callers that keep settings turn publishing off on nothing.
QCoro::Task<std::optional<Json>> showPublishSettingsDialog(QWidget* owner, Json values = Json::object(),
                                                           bool requireSchedule = false);
