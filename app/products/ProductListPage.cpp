#include "products/ProductListPage.h"

ProductListPage::ProductListPage(Json args, QWidget* parent) : Page(parent), args_(std::move(args))
{
    showPlaceholder();
}

QString ProductListPage::title() const
{
    return qtextOf(args_, "title", QStringLiteral("全部商品"));
}
