#include "ui/KeyedRows.h"

#include <QVBoxLayout>
#include <set>

KeyedRows::KeyedRows(Make make, Update update, QWidget* parent)
    : QWidget(parent)
    , make_(std::move(make))
    , update_(std::move(update))
{
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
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
    QList<QWidget*> next;
    int index = 0;
    for (const Json& record : list) {
        const std::string id = keyOf(record, index++);
        if (!seen.insert(id).second)
            continue; // a repeated id shows once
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
        next << it->second.widget;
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
    order_ = std::move(next);
    placeRows();
    emit synced();
}

QWidget* KeyedRows::rowFor(const std::string& id) const
{
    auto it = rows_.find(id);
    return it == rows_.end() ? nullptr : it->second.widget;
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
    // Rows that went away leave the layout now; their widgets are deleted later.
    for (int i = column_->count() - 1; i >= int(order_.size()); --i) {
        QLayoutItem* item = column_->takeAt(i);
        delete item;
    }
}
