#pragma once
// "/product/cate": the product category tree two levels at a time; a top-level row expands to its
// sub-categories, and a sub-category opens the product list for it.
#include "shell/Page.h"

#include <qcoro/qcorotask.h>

class EmptyPlaceholder;
class KeyedRows;
class QScrollArea;

class ProductCategoryPage : public Page {
    Q_OBJECT
public:
    explicit ProductCategoryPage(QWidget* parent = nullptr);
    QString title() const override;

    QCoro::Task<bool> loadProductCategories(QString parentKey);
    QCoro::Task<> toggleProductCategory(Json category);

    const Json& roots() const { return state_.roots; }
    const Json& children() const { return state_.children; }
    QList<QWidget*> rows() const;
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

    State state_;
    EmptyPlaceholder* empty_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    KeyedRows* list_ = nullptr;
};
