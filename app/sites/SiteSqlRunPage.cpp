#include "sites/SiteSqlRunPage.h"

SiteSqlRunPage::SiteSqlRunPage(Json args, QWidget* parent) : Page(parent), args_(std::move(args))
{
    showPlaceholder();
}

QString SiteSqlRunPage::title() const
{
    return QStringLiteral("批量执行SQL");
}
