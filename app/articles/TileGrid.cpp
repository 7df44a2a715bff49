/*
 * Lays out ready-made widgets in a keyed grid and lets a tile be ticked by its box or its body.
 * setTiles turns widget pointers into row keys, which the grid's factory maps back to the widgets.
 * Ticks are pushed in from an id list by syncTicks, while clicks go out through the callback.
 */
#include "articles/TileGrid.h"

#include "ui/FormCheckbox.h"

#include <QMouseEvent>

namespace {
std::string tileKey(const QWidget* tile)
{
    return std::to_string(reinterpret_cast<quintptr>(tile));
}
} // namespace

TileGrid::TileGrid(int maxWidth, double ratio, int gap, QWidget* parent)
    : KeyedTileGrid([this](const Json& r) { return given_[textOf(r, "id")]; }, {},
                    {.maxTileWidth = qMax(1, maxWidth), .aspect = ratio > 0 ? ratio : 1.0, .gap = gap}, parent)
{
    // The tiles come made: all of them are placed at once.
    setFirstRows(SIZE_MAX);
}

void TileGrid::setTiles(const QList<QWidget*>& tiles)
{
    // The map is refilled before sync, since the factory finds each widget there by its key.
    given_.clear();
    Json keys = Json::array();
    for (QWidget* t : tiles)
        if (t) {
            given_[tileKey(t)] = t;
            keys.push_back(Json{{"id", tileKey(t)}});
        }
    sync(keys);
}

QSize TileGrid::sizeHint() const
{
    const int maxW = metrics().maxTileWidth;
    // Before layout gives a width, the height is worked out for the maximum width.
    return {maxW, heightForWidth(width() > 0 ? width() : maxW)};
}

TickTile::TickTile(std::int64_t id, Toggle onToggle, QWidget* parent)
    : QFrame(parent)
    , id_(id)
    , onToggle_(std::move(onToggle))
{
    setCursor(Qt::PointingHandCursor);
    setProperty("tileId", qlonglong(id));
    box_ = new FormCheckbox({.value = false, .size = 18, .onChange = [this](bool on) {
                                 if (onToggle_)
                                     onToggle_(on);
                             }},
                            this);
}

void TickTile::mousePressEvent(QMouseEvent* e)
{
    // Accepting the press makes Qt deliver the matching release here instead of passing the press
    // to the parent.
    e->accept();
}

void TickTile::mouseReleaseEvent(QMouseEvent* e)
{
    // Releasing outside the tile cancels the click; nullopt marks a body click, which carries no
    // on/off value.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onToggle_)
        onToggle_(std::nullopt);
}

bool holdsId(const Json& ids, std::int64_t id)
{
    if (ids.is_array())
        for (const Json& v : ids)
            if (json::toInt(v).value_or(0) == id)
                return true;
    return false;
}

void syncTicks(const TileGrid* grid, const Json& ids)
{
    for (QWidget* t : grid->tiles())
        if (auto* tile = qobject_cast<TickTile*>(t))
            tile->box()->setValue(holdsId(ids, tile->id()));
}
