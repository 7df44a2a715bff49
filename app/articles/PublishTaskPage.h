#pragma once
// "/article/publish": the publish tasks in two tabs ("待发布" waiting and failed, "已发布" published), 20 a page,
// searched, each row showing the backend's live message (polled every 2 seconds from "article.publish.log");
// retry one or all failed tasks, delete tasks or put their articles back to draft. With {"gid", "title"} it lists
// one task group.
#include "core/Selection.h"
#include "shell/Page.h"
#include "ui/PagedList.h"

#include <QDateTime>
#include <QTimer>
#include <functional>
#include <qcoro/qcorotask.h>

class EmptyPlaceholder;
class FormCheckbox;
class FormTextField;
class KeyedRows;
class QPushButton;
class QScrollArea;
class ScrollEndWatch;
class TextView;

class PublishTaskPage : public Page {
    Q_OBJECT
public:
    static constexpr int kLogPeriodMs = 2000;

    struct State {
        // The next page, the total, one page request at a time, a reload from page 1 dropping replies of older
        // requests, and a failed next page waiting for a scroll; the tasks are rows.
        PagedList paging{nullptr};
        int tab = 0; // 0 "待发布", 1 "已发布"
        Selection selection;
        QString search;     // as typed
        QString listFilter; // the search text of the last reload, sent by the bulk actions
        Json rows = Json::array();
        Json liveMessages = Json::object(); // "cron_msg" of the last log reply
        bool logBusy = false;
    };

    explicit PublishTaskPage(Json args, QWidget* parent = nullptr);
    const Json& args() const { return args_; }
    QString title() const override;
    const State& state() const { return state_; }

    // The first 16 hex digits of the MD5 of "id_title_article_id".
    static QString messageKey(const Json& task);
    // The task as its row shows it: "msg" from the live messages, the due time and the status.
    static Json displayedTask(const Json& task, const Json& liveMessages, const QDateTime& now);
    // "send_time" as local time; invalid when it does not read as a date and time.
    static QDateTime sendTimeOf(const Json& task);

    QCoro::Task<bool> loadPublishTaskPage(bool reset = false);
    QCoro::Task<> openTab(int tab);
    QCoro::Task<> searchTasks();
    QCoro::Task<> retryAllFailed();
    QCoro::Task<> bulkRemove(bool draft);
    QCoro::Task<> retryTask(std::int64_t id);
    QCoro::Task<> removeTask(std::int64_t id, bool draft);
    QCoro::Task<> pollLog();
    void toggleRow(const Json& task);
    void setCheckAll(bool on);

    QList<QWidget*> rowWidgets() const;
    QWidget* rowFor(std::int64_t id) const;
    FormTextField* searchField() const { return search_; }
    QTimer* logTimer() { return &logTimer_; }

private:
    QCoro::Task<> open();
    void render() override;
    void maybeLoadMore();
    Json statusFilter() const;
    void dropRows(const std::function<bool(const Json&)>& removed);

    Json args_;
    State state_;
    QTimer logTimer_;
    FormTextField* search_ = nullptr;
    QPushButton* pendingTab_ = nullptr;
    QPushButton* doneTab_ = nullptr;
    TextView* count_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    ScrollEndWatch* endWatch_ = nullptr;
    KeyedRows* list_ = nullptr;
    QWidget* trailing_ = nullptr;
    EmptyPlaceholder* empty_ = nullptr;
    FormCheckbox* checkAll_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* retryAllButton_ = nullptr;
};
