#pragma once
// "/keyword": the keyword libraries as cards with their daily progress (polled every 5 seconds), created,
// renamed and deleted through the group dialog; each library's writing and publish settings, and the start and
// stop of its scheduled writing and publishing.
#include "libraries/LibraryWidgets.h"
#include "shell/Page.h"

#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class DialogSheet;
class EmptyPlaceholder;
class FormTextField;
class QStackedWidget;
class QTimer;

class KeywordLibraryPage : public Page {
    Q_OBJECT
public:
    explicit KeywordLibraryPage(QWidget* parent = nullptr);

    // The dialogs of the articles folder this page opens, with their own signatures. They start as the real ones
    // (KeywordLibraryPage.cpp); a test puts a fake in.
    struct Dialogs {
        Dialogs();
        std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, Json values, bool requireSchedule)>
            showPublishSettingsDialog;
        std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, QString title, std::int64_t apiId,
                                                       QStringList cateKeys, QString script)>
            showAiWritingSettingsDialog;
    };
    Dialogs dialogs;

    QString title() const override;

    QCoro::Task<> refreshKeywordTaskStatus();
    QCoro::Task<> toggleScheduledWriting(std::int64_t id);
    QCoro::Task<> editKeywordPublishSettings(std::int64_t id);
    QCoro::Task<> editKeywordWritingSettings(std::int64_t id);
    // No id: a new library.
    QCoro::Task<> showKeywordLibraryDialog(std::optional<std::int64_t> id);
    QCoro::Task<> openKeywordList(std::int64_t id);
    QCoro::Task<> searchKeywordsInLibraries();
    void copyKeywordTaskMessage(std::int64_t id);

    const Json& libraries() const { return state_.libraries; }
    QList<QWidget*> cards() const;
    QWidget* cardFor(std::int64_t id) const;
    QTimer* taskTimer() const { return taskTimer_; }
    FormTextField* searchField() const { return searchField_; }

    // "今日已完成3/20个关键词" for a running library whose publish settings hold a schedule; else empty.
    static QString progressLine(const Json& library);

private:
    struct State {
        Json libraries = Json::array();
        QString searchText;
        bool refreshing = false; // a task-status request is out
    };
    QCoro::Task<> open();
    QCoro::Task<> stopWriting(QPointer<DialogSheet> sheet, std::int64_t id, bool clearCache);
    // Saves the library with auto_write set; on a refusal it goes back. True when saved.
    QCoro::Task<bool> saveAutoWrite(std::int64_t id, bool on, bool clearCache);
    void startKeywordTaskTimer();
    void render() override;
    int indexOf(std::int64_t id) const;

    State state_;
    QTimer* taskTimer_ = nullptr;
    FormTextField* searchField_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    EmptyPlaceholder* empty_ = nullptr;
    LibraryCardGrid* grid_ = nullptr;
};
