#pragma once
// A list of row widgets keyed by record id, for card lists of tens (servers, keys, accounts, users). sync() keeps
// the row of every id it already shows (handing it the new record), makes rows for new ids, drops rows whose ids
// are gone, and puts the rows in the records' order. A kept row keeps everything it holds: typing, focus, hover,
// a live socket.
#include "core/Json.h"

#include <QWidget>
#include <functional>
#include <map>
#include <string>

class QBoxLayout;

class KeyedRows : public QWidget {
    Q_OBJECT
public:
    using Make = std::function<QWidget*(const Json& record)>;
    // Called for a kept row whose record changed.
    using Update = std::function<void(QWidget* row, const Json& record)>;

    explicit KeyedRows(Make make, Update update = {}, QWidget* parent = nullptr);
    // The field that names a record ("id" by default).
    void setKey(std::string key) { key_ = std::move(key); }
    void setSpacing(int spacing);

    void sync(const Json& records);
    // Rows in the records' order.
    const QList<QWidget*>& rows() const { return order_; }
    QWidget* rowFor(const std::string& id) const;
    int count() const { return int(order_.size()); }

signals:
    void synced();

protected:
    // Places the rows after a sync; the default stacks them top to bottom.
    virtual void placeRows();

private:
    struct Row {
        QWidget* widget = nullptr;
        Json record;
    };
    std::string keyOf(const Json& record, int index) const;

    Make make_;
    Update update_;
    std::string key_ = "id";
    std::map<std::string, Row> rows_;
    QList<QWidget*> order_;
    QBoxLayout* column_ = nullptr;
};
