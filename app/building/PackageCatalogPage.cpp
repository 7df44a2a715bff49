#include "building/PackageCatalogPage.h"

PackageCatalogPage::PackageCatalogPage(QWidget* parent) : Page(parent)
{
    showPlaceholder();
}

QString PackageCatalogPage::title() const
{
    return QStringLiteral("站包列表");
}
