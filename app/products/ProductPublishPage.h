#pragma once
// "/product/publish" (and "/product/spider"): the product publish tasks the backend runs, refreshed every
// second, each with its price rule, schedule flag and latest message; a task can be stopped.
#include "shell/Page.h"

#include <qcoro/qcorotask.h>

class EmptyPlaceholder;
class KeyedRows;
class QScrollArea;
class QTimer;

class ProductPublishPage : public Page {
    Q_OBJECT
public:
    explicit ProductPublishPage(QWidget* parent = nullptr);
    QString title() const override;

    QCoro::Task<bool> loadProductTasks();
    QCoro::Task<> closeProductTask(Json task);

    const Json& tasks() const { return state_.rows; }
    QList<QWidget*> cards() const;
    QTimer* refreshTimer() const { return timer_; }

private:
    struct State {
        Json rows = Json::array();
        bool polling = false;  // a refresh is out: ticks wait for it
        QString lastFailure;   // shown once until a success comes in between
    };
    QCoro::Task<> open();
    QCoro::Task<> tick();
    QCoro::Task<> askClose(Json task);
    void render() override;

    State state_;
    QTimer* timer_ = nullptr;
    EmptyPlaceholder* empty_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    KeyedRows* grid_ = nullptr;
};
