#include "ui/KeyedRows.h"

#include "ui/Layouts.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <climits>
#include <cmath>
#include <set>

namespace {
// A later batch makes rows for about this long, then gives the event loop back.
constexpr qint64 kBatchMs = 8;
// Rows are made ahead of the view by this part of its height.
constexpr int kAheadParts = 4;
} // namespace

KeyedRows::KeyedRows(Make make, Update update, QWidget* parent)
    : SheetFree(parent)
    , make_(std::move(make))
    , update_(std::move(update))
{
    column_ = lay::column(this);
    grow_.setSingleShot(true);
    grow_.setInterval(0);
    connect(&grow_, &QTimer::timeout, this, &KeyedRows::growBatch);
}

void KeyedRows::setSpacing(int spacing)
{
    column_->setSpacing(spacing);
}

std::string KeyedRows::keyOf(const Json& record, int index) const
{
    std::string id = textOf(record, key_);
    // A record without an id still gets a row of its own, kept by position.
    return id.empty() ? "#" + std::to_string(index) : id;
}

void KeyedRows::sync(const Json& records)
{
    const Json& list = json::asList(records);
    std::set<std::string> seen;
    pending_.clear();
    pending_.reserve(list.size());
    int index = 0;
    for (const Json& record : list) {
        std::string id = keyOf(record, index++);
        if (seen.insert(id).second) // a repeated id shows once
            pending_.emplace_back(std::move(id), record);
    }
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (!seen.count(it->first)) {
            it->second.widget->hide();
            it->second.widget->deleteLater();
            it = rows_.erase(it);
        } else {
            ++it;
        }
    }
    // Kept rows join at no cost, new ones up to firstRows; the rest follow in later turns.
    std::size_t end = 0, fresh = 0;
    for (; end < pending_.size(); ++end) {
        if (rows_.count(pending_[end].first))
            continue;
        if (fresh == firstRows_)
            break;
        ++fresh;
    }
    order_.clear();
    made_ = 0;
    makeUpTo(end);
    // Kept rows past the made ones wait, hidden, for their turn.
    for (std::size_t i = made_; i < pending_.size(); ++i)
        if (auto it = rows_.find(pending_[i].first); it != rows_.end())
            it->second.widget->hide();
    placeRows();
    if (growing())
        resumeGrowth();
    else
        grow_.stop();
    emit synced();
}

void KeyedRows::makeUpTo(std::size_t end)
{
    end = std::min(end, pending_.size());
    for (; made_ < end; ++made_) {
        const auto& [id, record] = pending_[made_];
        auto it = rows_.find(id);
        if (it == rows_.end()) {
            QWidget* w = make_ ? make_(record) : nullptr;
            if (!w)
                continue;
            w->setParent(this);
            it = rows_.emplace(id, Row{w, record}).first;
        } else if (it->second.record != record) {
            it->second.record = record;
            if (update_)
                update_(it->second.widget, record);
        }
        order_ << it->second.widget;
    }
}

void KeyedRows::finish()
{
    if (!growing())
        return;
    grow_.stop();
    makeUpTo(pending_.size());
    placeRows();
}

const QList<QWidget*>& KeyedRows::rows() const
{
    // Making widgets is not a change of what the list holds.
    const_cast<KeyedRows*>(this)->finish();
    return order_;
}

QWidget* KeyedRows::rowFor(const std::string& id) const
{
    auto it = rows_.find(id);
    if (it != rows_.end())
        return it->second.widget;
    for (std::size_t i = made_; i < pending_.size(); ++i)
        if (pending_[i].first == id) {
            auto* self = const_cast<KeyedRows*>(this);
            self->makeUpTo(i + 1);
            self->placeRows();
            if (!growing())
                self->grow_.stop();
            it = rows_.find(id);
            return it == rows_.end() ? nullptr : it->second.widget;
        }
    return nullptr;
}

void KeyedRows::growBatch()
{
    if (!growing() || !wantsMoreRows())
        return; // resumed by a show, a resize or a scroll
    // Inside a scroll area, about as many rows as the missing height takes, judged by the rows made so far: a
    // batch of cheap rows would otherwise run far past the view and pay for showing them all.
    std::size_t wanted = pending_.size();
    if (area_ && made_ > 0) {
        const double perRow = std::max(1.0, double(std::max(1, madeExtent())) / double(made_));
        wanted = made_ + std::size_t(std::ceil(double(missingHeight()) / perRow)) + 1;
    }
    QElapsedTimer spent;
    spent.start();
    do
        makeUpTo(made_ + 1);
    while (growing() && made_ < wanted && spent.elapsed() < kBatchMs);
    placeRows();
    emit grown();
    if (growing())
        grow_.start();
}

void KeyedRows::resumeGrowth()
{
    if (growing() && !grow_.isActive())
        grow_.start();
}

int KeyedRows::madeExtent() const
{
    return std::max(hasHeightForWidth() ? heightForWidth(width()) : sizeHint().height(), minimumHeight());
}

int KeyedRows::missingHeight() const
{
    if (!area_)
        return INT_MAX;
    // The made rows should end a quarter of a screen below the view: what is seen, and what a turn of the wheel
    // brings (a scroll makes more).
    const QWidget* view = area_->viewport();
    return view->height() + view->height() / kAheadParts - mapTo(view, QPoint(0, madeExtent())).y();
}

bool KeyedRows::wantsMoreRows() const
{
    return isVisible() && missingHeight() > 0;
}

void KeyedRows::watchScrollArea()
{
    QAbstractScrollArea* found = nullptr;
    for (QWidget* w = parentWidget(); w && !found; w = w->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget()); area && area->viewport() == w)
            found = area;
    if (found == area_)
        return;
    if (area_) {
        area_->viewport()->removeEventFilter(this);
        disconnect(area_->verticalScrollBar(), nullptr, this, nullptr);
    }
    area_ = found;
    if (found) {
        found->viewport()->installEventFilter(this);
        connect(found->verticalScrollBar(), &QScrollBar::valueChanged, this, &KeyedRows::resumeGrowth);
    }
}

void KeyedRows::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    watchScrollArea();
    resumeGrowth();
}

void KeyedRows::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    resumeGrowth();
}

bool KeyedRows::eventFilter(QObject* watched, QEvent* event)
{
    if (area_ && watched == area_->viewport() && event->type() == QEvent::Resize)
        resumeGrowth();
    return QWidget::eventFilter(watched, event);
}

void KeyedRows::placeRows()
{
    // Re-adding moves a widget in the layout without re-creating it.
    for (int i = 0; i < order_.size(); ++i) {
        QWidget* w = order_[i];
        if (column_->indexOf(w) != i) {
            column_->removeWidget(w);
            column_->insertWidget(i, w);
        }
        w->show();
    }
    // Rows that went away or wait for their turn leave the layout now; gone ones are deleted later.
    for (int i = column_->count() - 1; i >= int(order_.size()); --i) {
        QLayoutItem* item = column_->takeAt(i);
        delete item;
    }
}
