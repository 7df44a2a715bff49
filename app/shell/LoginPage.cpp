/*
 * Shows only the placeholder frame, built from its own title.
 */
#include "shell/LoginPage.h"

LoginPage::LoginPage(QWidget* parent) : Page(parent)
{
    showPlaceholder();
}

QString LoginPage::title() const
{
    return QStringLiteral("登录");
}
