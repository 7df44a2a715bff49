#pragma once
// A list of row widgets keyed by record id. sync() keeps the row of every id it already shows (handing it the new
// record), makes rows for new ids, drops rows whose ids are gone, and puts the rows in the records' order. A kept
// row keeps everything it holds: typing, focus, hover, a live socket.
//
// A long list is made a batch per turn of the event loop, so that a reply of hundreds of records never holds
// the window: sync() makes at most kFirstRows (or setFirstRows) new rows at once (kept rows cost nothing), later
// turns make the rest, placing them once per batch. Inside a scroll area the rows are made while they end less
// than a quarter screen below the view, and again when it scrolls or grows. rows() and rowFor() finish the rows
// first, for an owner that marks every row after a sync; an owner that marks them per batch reads madeRows() and
// listens to grown().
#include "ui/SheetFree.h"
#include "core/Json.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QAbstractScrollArea;
class QBoxLayout;

class KeyedRows : public SheetFree<QWidget> {
    Q_OBJECT
public:
    using Make = std::function<QWidget*(const Json& record)>;
    // Called for a kept row whose record changed.
    using Update = std::function<void(QWidget* row, const Json& record)>;

    explicit KeyedRows(Make make, Update update = {}, QWidget* parent = nullptr);
    // The field that names a record ("id" by default).
    void setKey(std::string key) { key_ = std::move(key); }
    void setSpacing(int spacing);
    // How many new rows a sync makes at once (kFirstRows unless set; SIZE_MAX for all).
    static constexpr std::size_t kFirstRows = 24;
    void setFirstRows(std::size_t rows) { firstRows_ = std::max<std::size_t>(rows, 1); }
    // For a list the backend pages, whose end in view asks for the next page: every row of a page is made when it
    // arrives (a page is bounded by its size), since rows still waiting would bring the end into view early.
    void makeWholePages() { setFirstRows(SIZE_MAX); }

    void sync(const Json& records);
    // Every row, in the records' order (rows still to be made are made now).
    const QList<QWidget*>& rows() const;
    // The row of the id (made now if it is still to be made), else nullptr.
    QWidget* rowFor(const std::string& id) const;
    // The rows made so far, in the records' order.
    const QList<QWidget*>& madeRows() const { return order_; }
    int count() const { return int(order_.size()); }
    // Whether records are still waiting for their rows.
    bool growing() const { return made_ < pending_.size(); }

signals:
    void synced();
    // A later batch of rows has been made and placed.
    void grown();

protected:
    // Places madeRows() after a sync or a batch; the default stacks them top to bottom.
    virtual void placeRows();
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row {
        QWidget* widget = nullptr;
        Json record;
    };
    std::string keyOf(const Json& record, int index) const;
    // Makes (or takes the kept) rows of the records before index end.
    void makeUpTo(std::size_t end);
    void finish();
    void growBatch();
    void resumeGrowth();
    bool wantsMoreRows() const;
    // The height of the made rows.
    int madeExtent() const;
    // How far below their end the view wants rows still, in pixels (INT_MAX outside a scroll area).
    int missingHeight() const;
    void watchScrollArea();

    Make make_;
    Update update_;
    std::string key_ = "id";
    std::map<std::string, Row> rows_;
    std::vector<std::pair<std::string, Json>> pending_; // the records of the last sync, by id
    std::size_t made_ = 0;                              // how many of them have been given their rows
    std::size_t firstRows_ = kFirstRows;
    QList<QWidget*> order_;
    QBoxLayout* column_ = nullptr;
    QTimer grow_;
    QPointer<QAbstractScrollArea> area_;
};
