#include "articles/ArticleCategoryPage.h"

ArticleCategoryPage::ArticleCategoryPage(QWidget* parent) : Page(parent)
{
    showPlaceholder();
}

QString ArticleCategoryPage::title() const
{
    return QStringLiteral("文章分类");
}
