#include "sites/SeoPushLogPage.h"

SeoPushLogPage::SeoPushLogPage(Json args, QWidget* parent) : Page(parent), args_(std::move(args))
{
    showPlaceholder();
}

QString SeoPushLogPage::title() const
{
    return QStringLiteral("推送日志");
}
