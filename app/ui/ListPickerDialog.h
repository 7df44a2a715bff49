#pragma once
// Shows records (id plus name or title) as a tree of nodes: a single tap picks one, a double tap deletes one
// through the caller. The single tap waits for the double-tap interval, so both gestures can be told apart.
#include "ui/DialogFrame.h"

#include <QTimer>
#include <qcoro/qcorotask.h>

class QTreeWidget;
class QTreeWidgetItem;
class TextView;

struct ListPickerOptions {
    std::optional<int> height; // 260 when none
    std::optional<int> width;  // 320 when none
    // Receives the record's id as text; yields true when the record was deleted.
    std::function<QCoro::Task<bool>(QString)> onDelete;
    std::optional<QString> selectedValue;
    // The node's label; without one, the record's "name", else its "title". Lists whose records share one
    // "name" (the instruction history) label them with the text they built.
    std::function<QString(const Json&)> label;
};

class ListPickerDialog : public SimpleDialog {
    Q_OBJECT
public:
    ListPickerDialog(const QString& title, QWidget* emptyView, const Json& items, const ListPickerOptions& options,
                     QWidget* parent = nullptr);

    QTreeWidget* tree() const { return tree_; }
    // Node keys in order.
    QStringList nodeKeys() const;
    QString selectedKey() const;
    TextView* hint() const { return hint_; }
    QWidget* emptyView() const { return emptyView_; }

private:
    void tapped(const QString& key);
    QCoro::Task<> doubleTapped(QString key);

    Json items_;
    ListPickerOptions options_;
    QTreeWidget* tree_ = nullptr;
    TextView* hint_ = nullptr;
    QWidget* emptyView_ = nullptr;
    QTimer tapTimer_;
    QString pendingKey_;
    bool deleting_ = false;
};

// The picked record, or nothing when the picker was closed.
QCoro::Task<std::optional<Json>> showListPickerDialog(QWidget* owner, const QString& title, QWidget* emptyView,
                                                      const Json& items, ListPickerOptions options = {});
