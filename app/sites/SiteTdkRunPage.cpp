#include "sites/SiteTdkRunPage.h"

SiteTdkRunPage::SiteTdkRunPage(Json args, QWidget* parent) : Page(parent), args_(std::move(args))
{
    showPlaceholder();
}

QString SiteTdkRunPage::title() const
{
    return QStringLiteral("批量修改TDK");
}
