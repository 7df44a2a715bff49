#include "articles/PublishTaskPage.h"

PublishTaskPage::PublishTaskPage(Json args, QWidget* parent) : Page(parent), args_(std::move(args))
{
    showPlaceholder();
}

QString PublishTaskPage::title() const
{
    return QStringLiteral("发布任务");
}
