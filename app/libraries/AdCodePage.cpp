#include "libraries/AdCodePage.h"

AdCodePage::AdCodePage(QWidget* parent) : Page(parent)
{
    showPlaceholder();
}

QString AdCodePage::title() const
{
    return QStringLiteral("广告代码");
}
