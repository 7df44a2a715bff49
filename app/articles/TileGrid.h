#pragma once
// Tiles of one size in as many columns as fit: each at most maxWidth wide, its height the width divided by the
// ratio, gap pixels apart. Used by the album and code group choices of the insertion dialogs, which make their
// tiles themselves; the grid keeps each tile under a key of its own (KeyedTileGrid).
#include "core/Json.h"
#include "ui/KeyedTileGrid.h"

#include <QFrame>
#include <QList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

class TileGrid : public KeyedTileGrid {
    Q_OBJECT
public:
    TileGrid(int maxWidth, double ratio, int gap = 10, QWidget* parent = nullptr);
    // Takes the tiles (the old ones are deleted).
    void setTiles(const QList<QWidget*>& tiles);
    const QList<QWidget*>& tiles() const { return rows(); }

    QSize sizeHint() const override;

private:
    // The tiles of the last setTiles, by the key each stands under.
    std::map<std::string, QWidget*> given_;
};

class FormCheckbox;

// A tile of a choice: a tap anywhere or its tick box toggles it (nothing given: flip; else the box's new value).
class TickTile : public QFrame {
    Q_OBJECT
public:
    using Toggle = std::function<void(std::optional<bool>)>;
    TickTile(std::int64_t id, Toggle onToggle, QWidget* parent = nullptr);
    std::int64_t id() const { return id_; }
    FormCheckbox* box() const { return box_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::int64_t id_;
    Toggle onToggle_;
    FormCheckbox* box_ = nullptr;
};

// Whether the list holds the id (as a number or as digits).
bool holdsId(const Json& ids, std::int64_t id);
// Ticks each tile of the grid whose id the list holds.
void syncTicks(const TileGrid* grid, const Json& ids);
