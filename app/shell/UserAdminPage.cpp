/*
 * Titles the page and shows a placeholder once constructed.
 */
#include "shell/UserAdminPage.h"

UserAdminPage::UserAdminPage(QWidget* parent) : Page(parent)
{
    showPlaceholder();
}

QString UserAdminPage::title() const
{
    return QStringLiteral("用户管理");
}
