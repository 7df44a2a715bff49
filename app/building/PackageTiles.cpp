/*
 * Lays out packages as tiles, paints their pictures and version badges, and takes in files dropped
 * from outside. A cell keeps its record, passes image and name down to its parts and hands the
 * current record back on a tap. Pictures arrive later through the shared image cache, so painting
 * has to cope with one that isn't there yet. Corner buttons stand outside the layouts and are
 * moved on each resize. The drop area only reports hover changes and local paths by signals.
 */
#include "building/PackageTiles.h"

#include "core/AppGlobals.h"
#include "ui/BrowserLinks.h"
#include "ui/IconCatalog.h"
#include "ui/ImageCache.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Layouts.h"
#include "ui/Style.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

namespace {
constexpr double kPictureRatio = 1.33;
constexpr int kBadgePad = 4;
constexpr int kCornerButton = 18;
constexpr int kCornerInset = 3;
constexpr int kDropZoneInset = 10; // around the drop zone's icon and text
const QColor kBadgeBg{0, 0, 0, 0xCC};
const QColor kPictureBg{0xEE, 0xEE, 0xEE};
const QColor kDropBg{0xF5, 0xF6, 0xFA};
} // namespace

// --- PackageTileGrid ---

namespace {
constexpr int kPackageTilesTileGap = 10;
}

// Bounds both values before the base grid sees them: a width below 1 becomes 1, and a ratio of 0
// or less becomes 1.0. ratio_ keeps the result so that setFixedTileHeight() can return to it.
PackageTileGrid::PackageTileGrid(int maxExtent, double ratio, Make make, Update update, QWidget* parent)
    : KeyedTileGrid(std::move(make), std::move(update),
                    {.maxTileWidth = qMax(1, maxExtent), .aspect = ratio > 0 ? ratio : 1.0, .gap = kPackageTilesTileGap}, parent)
    , ratio_(ratio > 0 ? ratio : 1.0)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PackageTileGrid::setGap(int gap)
{
    // Changes a copy and sets it as a whole, which keeps the other measures.
    TileGridMetrics m = metrics();
    m.gap = gap;
    setMetrics(m);
}

void PackageTileGrid::setFixedTileHeight(int h)
{
    TileGridMetrics m = metrics();
    m.tileHeight = h;
    // A positive height switches the aspect off with 0; a height of 0 or less brings back the
    // constructor's ratio.
    m.aspect = h > 0 ? 0 : ratio_;
    setMetrics(m);
}

QSize PackageTileGrid::sizeHint() const
{
    // Without a width of its own the grid assumes three tiles of the largest width, so 300 gives
    // 900, and works out the height for that.
    const int w = width() > 0 ? width() : metrics().maxTileWidth * 3;
    return QSize(w, heightForWidth(w));
}

// --- NetworkPicture ---

NetworkPicture::NetworkPicture(const QString& image, QWidget* parent)
    : QWidget(parent)
{
    // Mouse events have to pass through to the cell, which opens the package.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setImage(image);
}

void NetworkPicture::setImage(const QString& image)
{
    // A loaded image is not fetched twice, but a repeated call asks again while its pixmap is
    // missing. For another image the old pixmap is dropped at once, so that a tile doesn't show
    // the wrong package's picture while it loads.
    if (image == image_ && (!pixmap_.isNull() || image.isEmpty()))
        return;
    image_ = image;
    pixmap_ = QPixmap();
    update();
    if (image_.isEmpty())
        return;
    const QString address = imageAddress(image_);
    QPointer<NetworkPicture> self(this);
    ImageCache::instance().fetch(address, this, [self, image](const QPixmap& pm) {
        // The picture may be gone or show another image by the time the pixmap arrives; a late one
        // is dropped.
        if (!self || self->image_ != image)
            return;
        self->pixmap_ = pm;
        self->update();
    });
}

void NetworkPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect r = rect();
    if (!pixmap_.isNull()) {
        // Covers the whole widget and lets the clip cut the rest: a 200x100 picture in a 100x100
        // widget stays 200x100 and loses 50 pixels on the left and right. QRect::center() gives 49
        // for a width of 100, hence the + 1: 49 - 100 + 1 = -50.
        const QSize scaled = pixmap_.size().scaled(r.size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(r.center().x() - scaled.width() / 2 + 1, r.center().y() - scaled.height() / 2 + 1,
                           scaled.width(), scaled.height());
        p.setClipRect(r);
        p.drawPixmap(target, pixmap_);
        return;
    }
    if (image_.isEmpty()) {
        p.setPen(st::grey);
        QFont f = font();
        f.setPixelSize(qMax(12, r.height() / 6));
        p.setFont(f);
        p.drawText(r, Qt::AlignCenter, QStringLiteral("(>_<)"));
        return;
    }
    // The image is named but its pixmap is still missing or came back empty.
    p.fillRect(r, kPictureBg);
}

// --- PackageCell ---

PackageCell::PackageCell(const Json& record, std::function<void(const Json&)> onOpen,
                         std::function<void(const Json&)> onDelete, QWidget* parent)
    : FramedBox(new QWidget, {}, parent)
    , onOpen_(std::move(onOpen))
{
    setObjectName(QStringLiteral("packageCell"));
    setCursor(Qt::PointingHandCursor);
    QVBoxLayout* lay = lay::column(child(), st::gapRow);
    picture_ = new NetworkPicture;
    picture_->setObjectName(QStringLiteral("packagePicture"));
    lay->addWidget(picture_);
    name_ = buildBoldText({}, {.maxLines = 4});
    name_->setObjectName(QStringLiteral("packageName"));
    name_->setAttribute(Qt::WA_TransparentForMouseEvents);
    name_->setPadding(QMargins(8, 0, 8, 0));
    lay->addWidget(name_);
    lay->addStretch(1);
    if (onDelete) {
        QPointer<PackageCell> self(this);
        // Hands over the record at the time of the tap, since setRecord() may have replaced the
        // first one.
        delete_ = buildIconButton(icon::close, [self, onDelete] {
            if (self)
                onDelete(self->record_);
        }, {.iconSize = 14, .size = kCornerButton, .tooltip = QStringLiteral("删除"), .color = st::white});
        delete_->setParent(this);
        delete_->setProperty("role", QStringLiteral("deletePackage"));
        delete_->setAutoFillBackground(false);
        delete_->setProperty("badge", QStringLiteral("dark"));
        delete_->raise();
    }
    // Comes last because it writes to the picture and the name created above.
    setRecord(record);
}

void PackageCell::setRecord(const Json& record)
{
    record_ = record;
    picture_->setImage(qtextOf(record, "image"));
    name_->setText(qtextOf(record, "name"));
    update();
}

QString PackageCell::versionBadge() const
{
    const QString v = qtextOf(record_, "version");
    return v.isEmpty() ? QString() : QStringLiteral("v") + v;
}

void PackageCell::mousePressEvent(QMouseEvent* e)
{
    // Accepting the press makes Qt send the release here too; an ignored press would go on to the
    // parent.
    e->accept();
}

void PackageCell::mouseReleaseEvent(QMouseEvent* e)
{
    // Opening waits for a release inside the cell, so the user can still cancel by moving out.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onOpen_)
        onOpen_(record_);
}

void PackageCell::resizeEvent(QResizeEvent* e)
{
    FramedBox::resizeEvent(e);
    // Cut to whole pixels: a width of 300 gives a picture height of 225.
    picture_->setFixedHeight(int(width() / kPictureRatio));
    if (delete_)
        delete_->move(width() - kCornerButton - kCornerInset, kCornerInset);
}

void PackageCell::paintEvent(QPaintEvent* e)
{
    FramedBox::paintEvent(e);
    const QString badge = versionBadge();
    if (badge.isEmpty())
        return;
    // Painted over the cell (the border overlay sits above it and only draws the frame).
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = font();
    f.setPixelSize(st::textSmall);
    p.setFont(f);
    const QFontMetrics fm(f);
    // A text 30 pixels wide gives a badge 38 wide. The position below leaves one pixel free at the
    // right and bottom edges for the frame.
    const QSize sz(fm.horizontalAdvance(badge) + 2 * kBadgePad, fm.height() + 2);
    const QRect r(width() - sz.width() - 1, height() - sz.height() - 1, sz.width(), sz.height());
    QPainterPath path;
    path.addRoundedRect(r, 3, 3);
    p.fillPath(path, kBadgeBg);
    p.setPen(st::white);
    p.drawText(r, Qt::AlignCenter, badge);
}

// --- DropZone ---

DropZone::DropZone(const QString& text, std::uint32_t iconCode, QWidget* parent)
    : SheetFree(parent)
    , iconCode_(iconCode)
{
    setObjectName(QStringLiteral("dropZone"));
    setAcceptDrops(true);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(kDropZoneInset, kDropZoneInset, kDropZoneInset, kDropZoneInset);
    lay->addStretch(1);
    icon_ = new QLabel;
    icon_->setAlignment(Qt::AlignCenter);
    lay->addWidget(icon_, 0, Qt::AlignHCenter);
    text_ = buildPlainText(text, {.maxLines = 2});
    text_->setObjectName(QStringLiteral("dropText"));
    lay->addWidget(text_, 0, Qt::AlignHCenter);
    lay->addStretch(1);
    // Gives the icon label its first pixmap; it was created empty.
    setHovered(false);
}

void DropZone::setHovered(bool hover)
{
    // Icon and colours are set each time, but the signal goes out only on a real change. hover_ is
    // updated before that, so a connected slot finds the new state.
    const bool changed = hover != hover_;
    hover_ = hover;
    icon_->setPixmap(icons::pixmap(iconCode_, 48, hover ? st::black87 : st::grey));
    text_->setColor(hover ? st::indigo : st::grey);
    update();
    if (changed)
        emit hoverChanged(hover);
}

void DropZone::dragEnterEvent(QDragEnterEvent* e)
{
    // Asks only for URLs; whether they are local files is decided at the drop. Qt delivers no drop
    // for a drag that isn't accepted here.
    if (!e->mimeData() || !e->mimeData()->hasUrls())
        return;
    e->acceptProposedAction();
    setHovered(true);
}

void DropZone::dragLeaveEvent(QDragLeaveEvent* e)
{
    e->accept();
    setHovered(false);
}

void DropZone::dropEvent(QDropEvent* e)
{
    // Qt sends no leave event after a drop, so the hover state has to end here.
    setHovered(false);
    QStringList paths;
    if (e->mimeData())
        for (const QUrl& u : e->mimeData()->urls())
            if (u.isLocalFile())
                paths << u.toLocalFile();
    e->acceptProposedAction();
    // A drop that carries no local file needs no answer.
    if (!paths.isEmpty())
        emit dropped(paths);
}

void DropZone::setCornerWidget(QWidget* widget, int inset)
{
    // The widget must not be null and needs its size by now, because the position is worked out
    // from its width: 200 wide, with a widget of 18 and an inset of 3, gives x = 179.
    corner_ = widget;
    cornerInset_ = inset;
    widget->setParent(this);
    widget->raise();
    widget->move(width() - widget->width() - inset, inset);
    // setParent() hides a widget, so it has to be shown again.
    widget->show();
}

void DropZone::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (corner_)
        corner_->move(width() - corner_->width() - cornerInset_, cornerInset_);
}

void DropZone::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half a pixel inwards, so that the one-pixel outline lies fully inside the widget and isn't
    // cut at its edges.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), st::radius, st::radius);
    p.fillPath(path, kDropBg);
    QPen pen(hover_ ? st::indigo : st::cardBorder);
    pen.setStyle(Qt::DashLine);
    p.setPen(pen);
    p.drawPath(path);
}

// --- links ---

QWidget* buildIconTextLink(std::uint32_t iconCode, const QString& text, std::function<void()> action)
{
    // With an icon, the label gets no tap handler, since the surrounding button runs the action
    // for both. Without one, the label is the whole link and takes the tap itself.
    TextView* label = buildPlainText(text, {.color = st::indigo, .onTap = iconCode ? std::function<void()>() : action,
                                            .maxLines = 1});
    label->setObjectName(QStringLiteral("linkText"));
    if (!iconCode)
        return label;
    return buildIconLabelButton(icons::label(iconCode, 16, st::indigo), std::move(action), label, {.gap = 4});
}
