#include "sites/SeoPushPage.h"

SeoPushPage::SeoPushPage(QWidget* parent) : Page(parent)
{
    showPlaceholder();
}

QString SeoPushPage::title() const
{
    return QStringLiteral("SEO推送");
}
