#include "libraries/LinkGroupDetailPage.h"

LinkGroupDetailPage::LinkGroupDetailPage(std::int64_t groupId, QWidget* parent) : Page(parent), groupId_(groupId)
{
    showPlaceholder();
}

QString LinkGroupDetailPage::title() const
{
    return QStringLiteral("链接组详情");
}
