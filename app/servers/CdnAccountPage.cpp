#include "servers/CdnAccountPage.h"

CdnAccountPage::CdnAccountPage(QWidget* parent) : Page(parent)
{
    showPlaceholder();
}

QString CdnAccountPage::title() const
{
    return QStringLiteral("CDN账号");
}
