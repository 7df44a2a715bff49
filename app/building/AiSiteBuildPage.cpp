#include "building/AiSiteBuildPage.h"

AiSiteBuildPage::AiSiteBuildPage(Json args, QWidget* parent) : Page(parent), args_(std::move(args))
{
    showPlaceholder();
}

QString AiSiteBuildPage::title() const
{
    return QStringLiteral("AI建站");
}
