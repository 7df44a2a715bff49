#include "libraries/KeywordLibraryPage.h"

KeywordLibraryPage::KeywordLibraryPage(QWidget* parent) : Page(parent)
{
    showPlaceholder();
}

QString KeywordLibraryPage::title() const
{
    return QStringLiteral("关键词库");
}
