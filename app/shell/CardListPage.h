#pragma once
// A page over one list of painted cards that the backend hands out a page at a time and the page reads again on
// a timer (the site list, the article list): the route's arguments, the rows its PagedList is built on, the
// refresh timer, and the frame every such list shows (the tab strip with the count line, the grid or its empty
// texts, the header's search, 全选 and the bulk bar's stack of rows), built here from the parts a subclass gives.
#include "core/Json.h"
#include "shell/Page.h"
#include "ui/CardListBody.h"

#include <QColor>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

class CardListView;
class FormCheckbox;
class FormTextField;
class QStackedWidget;
class RecordTableModel;
class TabStrip;
class TextView;

// Where the list opens itself afresh (reopen()): its route, the argument naming its tab, and whether the pages
// under it go as well.
struct CardListRoute {
    QString name;
    std::string tabKey;
    bool freshStack = false;
};

// What a card list's frame is made of; the page builds the widgets from it.
struct CardListParts {
    // The tab strip; a tap takes the grid back to its first card, then onTab.
    QStringList tabLabels;
    int tabWidth = 0;
    QColor tabColour;
    QString tabsName;
    std::function<void(int index)> onTab;
    // The body: the subclass's grid, the empty texts in its place (the stack's pages 1, 2, ...), object names.
    CardListView* grid = nullptr;
    QList<QWidget*> empties;
    QString countName;
    QString endTextName;
    QString endBoxName;
    QString endText;
    // The header: the search field, then `actions`.
    QString searchHint;
    int searchWidth = 0;
    QString searchName;
    std::function<void(const QString&)> onSearchText;
    std::function<void()> onSearch;
    QList<QWidget*> actions;
    // The bulk bar: 全选 before the stack of rows (one per tab kind), or, with rowsLeadWithTickAll, placed by
    // bulkRows at the head of its first row.
    std::function<void(bool on)> onTickAll;
    bool rowsLeadWithTickAll = false;
    std::function<QList<QWidget*>(const BulkBar& bar, FormCheckbox* tickAll)> bulkRows;
    // `tick` runs every `refreshMs` once the refresh timer is started.
    int refreshMs = 0;
    std::function<void()> tick;
};

class CardListPage : public Page {
    Q_OBJECT
public:
    // The route's "title", else the page's own.
    QString title() const override;
    const Json& args() const { return args_; }
    // The rows; the subclass reaches them through its PagedList, which is built on them.
    RecordTableModel* rows() const { return rows_; }
    // The refresh timer (tests run a tick without waiting for it).
    QTimer* refreshTimer() { return &refreshTimer_; }

protected:
    // `args` not a map reads as an empty one.
    CardListPage(Json args, QString ownTitle, CardListRoute route, QWidget* parent);
    // The first load, started once the page is framed.
    virtual QCoro::Task<> open() = 0;
    // The end of the constructor: builds the frame from `parts` under the title with the header actions and the
    // bulk bar ("hide_back_button" of the arguments hides the back button), sets the refresh timer, draws the
    // state and starts the first load.
    void buildFrame(CardListParts parts);
    // Opens the list afresh with the route arguments, on `tab` (written to the tab's argument) when given; only
    // while the page is the one shown.
    void reopen(std::optional<Json> tab);

    // The frame's state as render() writes it.
    struct FrameView {
        int tab = 0;
        QString count;
        int shown = 0;                  // the body stack's page: 0 the grid, then the empty texts
        std::optional<QString> endText; // the end line's text, where it changes
        bool endShown = false;
        bool allTicked = false;         // 全选 as ticked
        int bulkRow = 0;
    };
    // Writes only what changed, so an idle refresh lays nothing out; true when the bulk stack changed rows.
    bool showFrame(const FrameView& view);

    TabStrip* tabs() const { return tabs_; }
    TextView* countText() const { return count_; }
    QStackedWidget* bodyStack() const { return bodyStack_; }
    TextView* endText() const { return endText_; }
    QWidget* endBox() const { return endBox_; }
    FormTextField* searchField() const { return search_; }
    FormCheckbox* tickAllBox() const { return checkAll_; }
    QStackedWidget* bulkStack() const { return bulkStack_; }

    Json args_;
    QTimer refreshTimer_;

private:
    QWidget* buildBulkBar(const CardListParts& parts);

    RecordTableModel* rows_; // made first: the subclass's state builds its PagedList on it
    QString ownTitle_;
    CardListRoute route_;
    CardListView* grid_ = nullptr;
    TabStrip* tabs_ = nullptr;
    TextView* count_ = nullptr;
    QStackedWidget* bodyStack_ = nullptr;
    TextView* endText_ = nullptr;
    QWidget* endBox_ = nullptr;
    FormTextField* search_ = nullptr;
    FormCheckbox* checkAll_ = nullptr;
    QStackedWidget* bulkStack_ = nullptr;
};
