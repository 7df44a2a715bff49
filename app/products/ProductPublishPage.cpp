#include "products/ProductPublishPage.h"

ProductPublishPage::ProductPublishPage(QWidget* parent) : Page(parent)
{
    showPlaceholder();
}

QString ProductPublishPage::title() const
{
    return QStringLiteral("商品发布");
}
