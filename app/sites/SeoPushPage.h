#pragma once
// "/site/seo": SEO push tasks as cards. Each task pushes the addresses of its chosen sites to Bing every day;
// the cards rename or delete a task, choose its sites, set its Bing account and daily numbers, start and stop
// it, and open its log.
#include "shell/Page.h"

#include <qcoro/qcorotask.h>

class KeyedRows;
class QStackedWidget;

class SeoPushPage : public Page {
    Q_OBJECT
public:
    struct State {
        // The tasks as listed; never holding Bing cookies.
        Json tasks = Json::array();
    };

    explicit SeoPushPage(QWidget* parent = nullptr);
    QString title() const override;
    const State& state() const { return state_; }
    KeyedRows* cards() const { return cards_; }

    static bool hasChosenSites(const Json& task);

    QCoro::Task<> addSeoTask();
    QCoro::Task<> renameOrDeleteSeoTask(qint64 id);
    QCoro::Task<> pickSeoTaskSites(qint64 id);
    QCoro::Task<> openBingSettings(qint64 id);
    QCoro::Task<> toggleSeoPush(qint64 id);
    QCoro::Task<> openSeoTaskLog(qint64 id);

protected:
    void render() override;

private:
    QCoro::Task<> open();
    Json* taskById(qint64 id);
    // Puts a saved task in the place of the one with its id.
    void replaceTask(qint64 id, const Json& saved);

    State state_;
    KeyedRows* cards_ = nullptr;
    QStackedWidget* listOrEmpty_ = nullptr;
};
