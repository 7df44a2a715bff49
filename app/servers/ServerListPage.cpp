#include "servers/ServerListPage.h"

ServerListPage::ServerListPage(QWidget* parent) : Page(parent)
{
    showPlaceholder();
}

QString ServerListPage::title() const
{
    return QStringLiteral("服务器");
}
