#include "articles/ArticleListPage.h"

ArticleListPage::ArticleListPage(Json args, QWidget* parent) : Page(parent), args_(std::move(args))
{
    showPlaceholder();
}

QString ArticleListPage::title() const
{
    return qtextOf(args_, "title", QStringLiteral("全部文章"));
}
