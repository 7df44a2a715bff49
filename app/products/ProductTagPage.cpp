#include "products/ProductTagPage.h"

ProductTagPage::ProductTagPage(QWidget* parent) : Page(parent)
{
    showPlaceholder();
}

QString ProductTagPage::title() const
{
    return QStringLiteral("商品标签");
}
