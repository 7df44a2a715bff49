#pragma once
// "/product/cate": the product category tree two levels at a time; a top-level row expands to its
// sub-categories, and a sub-category opens the product list for it.
#include "shell/Page.h"

#include <qcoro/qcorotask.h>

class EmptyPlaceholder;
class GrowingRows;
class KeyedRows;
class TextView;
class QScrollArea;

class ProductCategoryPage : public Page {
    Q_OBJECT
public:
    // Top-level rows, and sub-category chips of a row, shown at most; past it a line says so.
    static constexpr std::size_t kMaxCategories = 200;

    explicit ProductCategoryPage(QWidget* parent = nullptr);
    QString title() const override;

    QCoro::Task<bool> loadProductCategories(QString parentKey);
    QCoro::Task<> toggleProductCategory(Json category);

    const Json& roots() const { return state_.roots; }
    const Json& children() const { return state_.children; }
    // The rows made so far (a long list gets them a batch at a time, as they come near the view).
    QList<QWidget*> rows() const;
    QScrollArea* scrollArea() const { return scroll_; }
    // Whether rows are still to be made.
    bool fillingRows() const;
    // The line under the rows that says only the first kMaxCategories are shown; empty while all are.
    QString boundLine() const;
    // A chip's label: the "path" trail, " > ", then the name; the name alone without "path".
    static QString chipLabel(const Json& category);

private:
    struct State {
        Json roots = Json::array();
        Json children = Json::object(); // parent "uni_key" -> sub-categories; present while expanded
        bool busy = false;
    };
    QCoro::Task<> open();
    void render() override;
    // Each made row gets its sub-categories.
    void showChildren();

    State state_;
    EmptyPlaceholder* empty_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    KeyedRows* list_ = nullptr;
    GrowingRows* growing_ = nullptr;
    TextView* bound_ = nullptr;
};
