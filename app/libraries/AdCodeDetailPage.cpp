#include "libraries/AdCodeDetailPage.h"

AdCodeDetailPage::AdCodeDetailPage(std::int64_t codeId, QWidget* parent) : Page(parent), codeId_(codeId)
{
    showPlaceholder();
}

QString AdCodeDetailPage::title() const
{
    return QStringLiteral("广告代码详情");
}
