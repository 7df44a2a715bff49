#pragma once
// "选择文章分类": the article categories as a searchable tree; a tap on a category closes the dialog with its record.
// Also the one routine that turns the flat category list into a tree (the category page uses it too).
#include "ui/DialogFrame.h"

#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class FormTextField;
class QTreeWidget;
class QTreeWidgetItem;
class EmptyPlaceholder;

struct CategoryNode {
    QString key;   // the "uni_key"
    QString label; // the "name"
    QList<CategoryNode> children;
    bool isParent() const { return !children.isEmpty(); }
};

// The nodes under parentKey ("" for the top level), in the records' order. A key of 6 characters is a top-level
// category; a longer one belongs under its key less the last 6. Keys shorter than 6 have no place and are skipped.
QList<CategoryNode> buildCategoryTree(const Json& records, const QString& parentKey = {});

class CategoryTreePickerDialog : public SimpleDialog {
    Q_OBJECT
public:
    struct State {
        QString search;
        Json categories = Json::array(); // of the last reply
        QList<CategoryNode> nodes;
    };

    explicit CategoryTreePickerDialog(QWidget* parent = nullptr);
    const State& state() const { return state_; }
    FormTextField* searchField() const { return searchField_; }
    QWidget* searchButton() const { return searchButton_; }
    QTreeWidget* tree() const { return tree_; }
    EmptyPlaceholder* placeholder() const { return empty_; }

    QCoro::Task<> reload();
    void pick(const QString& key);

private:
    QCoro::Task<bool> loadCategoryTree();
    void render();

    State state_;
    FormTextField* searchField_ = nullptr;
    QWidget* searchButton_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    EmptyPlaceholder* empty_ = nullptr;
};

// The tapped category record, or nothing when closed.
QCoro::Task<std::optional<Json>> showCategoryTreePicker(QWidget* owner);
