#pragma once
// The pieces the package pages share: a tile grid with a maximum tile extent, a network picture, the package
// cell, the file drop cell and the accent link.
#include "ui/SheetFree.h"
#include "core/Json.h"
#include "ui/FramedBox.h"
#include "ui/KeyedTileGrid.h"

#include <QPixmap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class TextView;
class IconButton;
class QLabel;

// How far a page's content starts below its top, clear of the scaffold's floating back button.
inline constexpr int backButtonClearance = 70;

// Tiles in as many columns as the width needs for tiles at most maxExtent wide, each width / ratio high (or a
// fixed height), laid out whole: the grid is as tall as all its rows, for a page that scrolls around it. Tiles
// are kept by record key across syncs (KeyedTileGrid).
class PackageTileGrid : public KeyedTileGrid {
    Q_OBJECT
public:
    PackageTileGrid(int maxExtent, double ratio, Make make, Update update = {}, QWidget* parent = nullptr);
    void setGap(int gap);
    void setFixedTileHeight(int h);
    QSize sizeHint() const override;

private:
    double ratio_;
};

// A picture loaded through the image cache, drawn to fill its box (cropped to keep its shape); the grey
// "(>_<)" when the address is empty, a light grey box while it loads or when it fails.
class NetworkPicture : public QWidget {
    Q_OBJECT
public:
    explicit NetworkPicture(const QString& image = {}, QWidget* parent = nullptr);
    void setImage(const QString& image);
    QString image() const { return image_; }
    bool isLoaded() const { return !pixmap_.isNull(); }
    bool showsPlaceholder() const { return image_.isEmpty(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString image_;
    QPixmap pixmap_;
};

// A package of a list: its picture at ratio 1.33, the name in bold over at most 4 lines, a "v" + version badge in
// the bottom-right corner, and, with a delete action, a small delete button in the top-right corner. A tap on
// the picture or the name runs the open action.
class PackageCell : public FramedBox {
    Q_OBJECT
public:
    PackageCell(const Json& record, std::function<void(const Json&)> onOpen,
                std::function<void(const Json&)> onDelete = {}, QWidget* parent = nullptr);
    void setRecord(const Json& record);
    const Json& record() const { return record_; }
    NetworkPicture* picture() const { return picture_; }
    QString versionBadge() const;
    IconButton* deleteButton() const { return delete_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Json record_;
    std::function<void(const Json&)> onOpen_;
    NetworkPicture* picture_ = nullptr;
    TextView* name_ = nullptr;
    IconButton* delete_ = nullptr;
};

// A light card that takes files dragged from the file manager: hover while a drag with files is over it,
// dropped with the local paths of one drop.
class DropZone : public SheetFree<QWidget> {
    Q_OBJECT
public:
    explicit DropZone(const QString& text, std::uint32_t iconCode, QWidget* parent = nullptr);
    bool isHovered() const { return hover_; }
    void setHovered(bool hover);
    TextView* textView() const { return text_; }
    // A small widget kept in the top-right corner, inset from both edges.
    void setCornerWidget(QWidget* widget, int inset);
    QWidget* cornerWidget() const { return corner_; }

signals:
    void hoverChanged(bool hover);
    void dropped(const QStringList& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TextView* text_ = nullptr;
    QLabel* icon_ = nullptr;
    QWidget* corner_ = nullptr;
    int cornerInset_ = 0;
    std::uint32_t iconCode_;
    bool hover_ = false;
};

// An accent-coloured text link, with a leading icon when iconCode is not 0.
QWidget* buildIconTextLink(std::uint32_t iconCode, const QString& text, std::function<void()> action);
