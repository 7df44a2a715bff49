#include "libraries/CodeListPage.h"

CodeListPage::CodeListPage(Json group, QString keyword, QWidget* parent)
    : Page(parent), group_(std::move(group)), keyword_(std::move(keyword))
{
    showPlaceholder();
}

QString CodeListPage::title() const
{
    return QStringLiteral("代码列表");
}
