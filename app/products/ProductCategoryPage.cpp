#include "products/ProductCategoryPage.h"

ProductCategoryPage::ProductCategoryPage(QWidget* parent) : Page(parent)
{
    showPlaceholder();
}

QString ProductCategoryPage::title() const
{
    return QStringLiteral("商品分类");
}
