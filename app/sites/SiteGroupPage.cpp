#include "sites/SiteGroupPage.h"

SiteGroupPage::SiteGroupPage(QWidget* parent) : Page(parent)
{
    showPlaceholder();
}

QString SiteGroupPage::title() const
{
    return QStringLiteral("网站分组");
}
