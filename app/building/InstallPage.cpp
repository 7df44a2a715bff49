#include "building/InstallPage.h"

InstallPage::InstallPage(Json args, QWidget* parent) : Page(parent), args_(std::move(args))
{
    showPlaceholder();
}

QString InstallPage::title() const
{
    return QStringLiteral("安装网站");
}
