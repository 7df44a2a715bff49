/*
 * Sets up a page that shows only a placeholder.
 */
#include "products/ProductSpiderPage.h"

ProductSpiderPage::ProductSpiderPage(QWidget* parent) : Page(parent)
{
    showPlaceholder();
}

QString ProductSpiderPage::title() const
{
    return QStringLiteral("商品采集");
}
