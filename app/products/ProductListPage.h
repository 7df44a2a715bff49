#pragma once
// "/product": the shop products ten at a time with endless scrolling, optionally for one category or tag; tick
// products one by one or all of the filter, delete them, publish them to websites, import new ones.
#include "ui/PagedList.h"
#include "core/Selection.h"
#include "shell/Page.h"

#include <qcoro/qcorotask.h>

class EmptyPlaceholder;
class FormCheckbox;
class ProductGrid;
class QPushButton;
class QScrollArea;
class TextView;

// Opens a further product list for one category ("cate_id") or one tag ("tag_id").
void openFilteredProducts(const QString& title, const char* key, std::int64_t id);

class ProductListPage : public Page {
    Q_OBJECT
public:
    explicit ProductListPage(Json args, QWidget* parent = nullptr);
    const Json& args() const { return args_; }
    QString title() const override;

    // The next page, or with `restart` page 1 again.
    QCoro::Task<bool> loadProductPage(bool restart = false);
    void setProductTicked(const Json& row, bool ticked);
    void setProductSelectAll(bool value);
    QCoro::Task<> deleteSelectedProducts();
    QCoro::Task<> publishSelectedProducts();
    QCoro::Task<> importProducts();

    const Json& rows() const { return state_.rows; }
    std::int64_t total() const { return state_.paging.total(); }
    const Selection& selection() const { return state_.selection; }
    QList<QWidget*> cards() const;

private:
    struct State {
        double scrollOffset = 0.0;
        // The next page, the total, one page request at a time, and a reload from page 1 dropping replies of
        // older loads; the rows are rows.
        PagedList paging{nullptr};
        Json rows = Json::array();
        Selection selection;
    };
    QCoro::Task<> open();
    QCoro::Task<> reload();
    QCoro::Task<> confirmDelete();
    void render() override;
    void loadMoreWhenEndInView();
    QCoro::Task<> loadNextPage();
    std::int64_t cateId() const { return intOf(args_, "cate_id"); }
    std::int64_t tagId() const { return intOf(args_, "tag_id"); }

    Json args_;
    State state_;
    EmptyPlaceholder* empty_ = nullptr;
    QWidget* list_ = nullptr;
    TextView* count_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    ProductGrid* grid_ = nullptr;
    QWidget* more_ = nullptr;
    FormCheckbox* selectAll_ = nullptr;
    QWidget* delete_ = nullptr;
};
