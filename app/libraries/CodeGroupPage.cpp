#include "libraries/CodeGroupPage.h"

CodeGroupPage::CodeGroupPage(QWidget* parent) : Page(parent)
{
    showPlaceholder();
}

QString CodeGroupPage::title() const
{
    return QStringLiteral("代码分组");
}
