/*
 * Sets up the shared group grid for image albums: its texts, reply key, route, square tiles with
 * covers, and the search and dialog calls. When an opened album hands back an image, that image's
 * path becomes the cover.
 */
#include "libraries/ImageAlbumPage.h"

#include "core/LibraryRpc.h"

namespace {
constexpr int kImageAlbumTileMaxWidth = 200;

GroupGridPage::Config albumConfig()
{
    GroupGridPage::Config c;
    c.title = QStringLiteral("图库");
    c.searchHint = QStringLiteral("关键词搜索图片...");
    c.createTooltip = QStringLiteral("创建相册");
    c.emptyTitle = QStringLiteral("暂无图片，点击右上角创建相册。");
    c.listKey = "album_list";
    c.routeKey = "album";
    c.route = QStringLiteral("/article/image/list");
    c.tileMaxWidth = kImageAlbumTileMaxWidth;
    c.tileHeight = [](int w) { return w; }; // square
    c.covers = true;
    c.search = [] { return rpcImageAlbumSearch(); };
    c.dialogKind = albumDialogKind;
    return c;
}
} // namespace

ImageAlbumPage::ImageAlbumPage(QWidget* parent)
    : GroupGridPage(albumConfig(), parent)
{
}

bool ImageAlbumPage::takeOpenedResult(Json& album, const Json& result)
{
    // The last image imported there becomes the album's cover; nothing imported leaves it.
    const std::string path = textOf(result, "path");
    // False tells the base page that the album is unchanged; a result without a path must not wipe
    // the present cover.
    if (path.empty())
        return false;
    album["thumbnail"] = path;
    return true;
}
