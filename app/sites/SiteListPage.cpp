#include "sites/SiteListPage.h"

SiteListPage::SiteListPage(Json args, QWidget* parent) : Page(parent), args_(std::move(args))
{
    showPlaceholder();
}

QString SiteListPage::title() const
{
    return qtextOf(args_, "title", QStringLiteral("全部网站"));
}
