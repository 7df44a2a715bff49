#include "articles/AiServicePage.h"

AiServicePage::AiServicePage(QWidget* parent) : Page(parent)
{
    showPlaceholder();
}

QString AiServicePage::title() const
{
    return QStringLiteral("AI接口");
}
