#pragma once
// "/image": the image albums as tiles with their covers; create, rename and delete albums, open one's images, or
// search the images of all albums.
#include "libraries/GroupGridPage.h"

class ImageAlbumPage : public GroupGridPage {
    Q_OBJECT
public:
    explicit ImageAlbumPage(QWidget* parent = nullptr);

protected:
    bool takeOpenedResult(Json& album, const Json& result) override;
};
