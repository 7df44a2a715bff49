#include "articles/ArticleEditPage.h"

ArticleEditPage::ArticleEditPage(Json args, QWidget* parent) : Page(parent), args_(std::move(args))
{
    showPlaceholder();
}

QString ArticleEditPage::title() const
{
    return QStringLiteral("编辑文章");
}
