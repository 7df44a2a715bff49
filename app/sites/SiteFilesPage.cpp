#include "sites/SiteFilesPage.h"

SiteFilesPage::SiteFilesPage(Json args, QWidget* parent) : Page(parent), args_(std::move(args))
{
    showPlaceholder();
}

QString SiteFilesPage::title() const
{
    return QStringLiteral("网站文件");
}
