#include "libraries/ImageAlbumPage.h"

ImageAlbumPage::ImageAlbumPage(QWidget* parent) : Page(parent)
{
    showPlaceholder();
}

QString ImageAlbumPage::title() const
{
    return QStringLiteral("图库");
}
