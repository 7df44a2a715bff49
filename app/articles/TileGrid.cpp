#include "articles/TileGrid.h"

#include "ui/FormCheckbox.h"

#include <QMouseEvent>
#include <cmath>

TileGrid::TileGrid(int maxWidth, double ratio, int gap, QWidget* parent)
    : QWidget(parent)
    , maxWidth_(qMax(1, maxWidth))
    , ratio_(ratio > 0 ? ratio : 1.0)
    , gap_(gap)
{
}

void TileGrid::setTiles(const QList<QWidget*>& tiles)
{
    for (QWidget* t : tiles_)
        if (!tiles.contains(t)) {
            t->hide();
            t->deleteLater();
        }
    tiles_ = tiles;
    for (QWidget* t : tiles_) {
        t->setParent(this);
        t->show();
    }
    relayout();
}

int TileGrid::columns(int width) const
{
    return qMax(1, int(std::ceil(double(qMax(1, width) + gap_) / double(maxWidth_ + gap_))));
}

QSize TileGrid::tileSize(int width) const
{
    const int w = qMax(1, width);
    const int cols = columns(w);
    const int tileW = qMax(1, (w - (cols - 1) * gap_) / cols);
    return {tileW, int(tileW / ratio_)};
}

int TileGrid::heightForWidth(int width) const
{
    if (tiles_.isEmpty())
        return 0;
    const QSize t = tileSize(width);
    const int cols = columns(width);
    const int rows = (int(tiles_.size()) + cols - 1) / cols;
    return rows * t.height() + (rows - 1) * gap_;
}

QSize TileGrid::sizeHint() const
{
    return {maxWidth_, heightForWidth(width() > 0 ? width() : maxWidth_)};
}

void TileGrid::resizeEvent(QResizeEvent*)
{
    relayout();
}

void TileGrid::relayout()
{
    const QSize t = tileSize(width());
    const int cols = columns(width());
    for (int i = 0; i < tiles_.size(); ++i)
        tiles_[i]->setGeometry((i % cols) * (t.width() + gap_), (i / cols) * (t.height() + gap_), t.width(), t.height());
    setMinimumHeight(heightForWidth(width()));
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
    e->accept();
}

void TickTile::mouseReleaseEvent(QMouseEvent* e)
{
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
