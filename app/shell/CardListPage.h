#pragma once
// A page over one list of painted cards that the backend hands out a page at a time and the page reads again on
// a timer (the site list, the article list): the route's arguments, the rows its PagedList is built on and the
// refresh timer, framed the same way.
#include "core/Json.h"
#include "shell/Page.h"

#include <QList>
#include <QTimer>
#include <functional>
#include <qcoro/qcorotask.h>

class FormCheckbox;
class FormTextField;
class QStackedWidget;
class RecordTableModel;
class TabStrip;
class TextView;

class CardListPage : public Page {
    Q_OBJECT
public:
    // The route's "title", else the page's own.
    QString title() const override;
    const Json& args() const { return args_; }
    RecordTableModel* rows() const { return model_; }
    // The refresh timer (tests run a tick without waiting for it).
    QTimer* refreshTimer() { return &refreshTimer_; }

protected:
    // `args` not a map reads as an empty one.
    CardListPage(Json args, QString ownTitle, QWidget* parent);
    // The first load, started once the page is framed.
    virtual QCoro::Task<> open() = 0;
    // The end of the constructor: frames `body` under the title with the header actions and the bulk bar
    // ("hide_back_button" of the arguments hides the back button), sets the refresh timer to run `tick` every
    // `intervalMs` once started, draws the state and starts the first load.
    void frameList(QWidget* body, QList<QWidget*> actions, QWidget* bottomBar, int intervalMs, std::function<void()> tick);

    Json args_;
    RecordTableModel* model_; // made first: the page's state builds its PagedList on it
    QTimer refreshTimer_;

    // What every card list shows besides its grid, made by the subclass's constructor.
    QStackedWidget* bodyStack_ = nullptr; // 0: the grid and its end line; then the empty texts
    TextView* count_ = nullptr;
    TabStrip* tabs_ = nullptr;
    FormTextField* search_ = nullptr;
    FormCheckbox* checkAll_ = nullptr;
    QStackedWidget* bulkStack_ = nullptr; // the bulk bar's rows, one per tab kind

private:
    QString ownTitle_;
};
