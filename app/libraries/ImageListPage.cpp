#include "libraries/ImageListPage.h"

ImageListPage::ImageListPage(Json album, QString keyword, QWidget* parent)
    : Page(parent), album_(std::move(album)), keyword_(std::move(keyword))
{
    showPlaceholder();
}

QString ImageListPage::title() const
{
    return QStringLiteral("图片列表");
}
