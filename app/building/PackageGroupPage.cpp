#include "building/PackageGroupPage.h"

PackageGroupPage::PackageGroupPage(QWidget* parent) : Page(parent)
{
    showPlaceholder();
}

QString PackageGroupPage::title() const
{
    return QStringLiteral("站包分组");
}
