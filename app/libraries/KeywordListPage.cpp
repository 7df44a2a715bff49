#include "libraries/KeywordListPage.h"

KeywordListPage::KeywordListPage(Json group, QString keyword, QWidget* parent)
    : Page(parent), group_(std::move(group)), keyword_(std::move(keyword))
{
    showPlaceholder();
}

QString KeywordListPage::title() const
{
    return QStringLiteral("关键词列表");
}
