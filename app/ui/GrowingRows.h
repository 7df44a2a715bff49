#pragma once
// Keyed rows for a list whose rows are dear to build (a status card with its socket, a category with its chips):
// at most a stated number of records is shown, and their rows are made a batch per turn of the event loop while
// they come near the view, so a long list never holds the window while it is built (a close or a click is
// answered between two batches) and rows nobody scrolls to cost nothing.
#include "core/Json.h"

#include <QObject>

#include <functional>

class KeyedRows;

class GrowingRows : public QObject {
    Q_OBJECT
public:
    // grown runs after each later batch has been added (the owner marks the new rows; a sync from it would make
    // a batch more each time).
    GrowingRows(KeyedRows* rows, std::size_t bound, std::size_t batch, std::function<void()> grown);

    // Shows the first records of the list, at most the bound; rows already made stay, the rest follow.
    void sync(const Json& records);
    // The records past the bound, which are not shown.
    std::size_t leftOut() const { return leftOut_; }
    // Whether rows are still to be made.
    bool growing() const;
    std::size_t bound() const { return bound_; }

private:
    KeyedRows* rows_;
    std::size_t bound_;
    std::size_t leftOut_ = 0;
    std::function<void()> grown_;
};

// The first n records of a list (a list of another type reads as empty).
Json firstRecords(const Json& list, std::size_t n);
