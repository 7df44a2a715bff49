#include "libraries/LinkGroupPage.h"

LinkGroupPage::LinkGroupPage(QWidget* parent) : Page(parent)
{
    showPlaceholder();
}

QString LinkGroupPage::title() const
{
    return QStringLiteral("内链外链");
}
