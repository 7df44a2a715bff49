/*
 * Paints a white card beneath its child and a rounded outline above it, both taken as pictures
 * from Qt's pixmap cache. The layout holds only the child; the overlay lies outside it, so
 * resizeEvent must size it by hand and raise it again. The overlay asks the box for colour and
 * width at each paint, so a new selection or width needs only the overlay repainted.
 */
#include "ui/FramedBox.h"

#include "ui/Layouts.h"
#include "ui/Style.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QVBoxLayout>

#include <functional>

namespace {
// An antialiased rounded outline goes through the raster engine's path stroker, which wakes its thread pool for
// every card: a page of cards spent most of its first paint there. Each look is drawn once per size and reused.
QPixmap cachedLook(const QString& key, QSize size, qreal dpr, const std::function<void(QPainter&)>& draw)
{
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    // Sized in device pixels but drawn in logical ones: at dpr 1.5 a 100x40 box gets 150x60
    // pixels, while draw still works in 100x40.
    pm = QPixmap((QSizeF(size) * dpr).toSize());
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    QPixmapCache::insert(key, pm);
    return pm;
}

// Must name each input that varies the picture, or one box would be given another's look.
QString lookKey(const char* what, QSize size, qreal dpr, QRgb colour, double width)
{
    return QStringLiteral("framedBox/%1/%2x%3/%4/%5/%6")
        .arg(QLatin1String(what))
        .arg(size.width())
        .arg(size.height())
        .arg(dpr)
        .arg(colour, 0, 16)
        .arg(width);
}
} // namespace

class FramedBox::BorderOverlay : public SheetFree<QWidget> {
public:
    explicit BorderOverlay(FramedBox* box)
        : SheetFree(box)
        , box_(box)
    {
        // The overlay covers the whole box, so clicks must fall through to the child.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawPixmap(0, 0, FramedBox::outlinePicture(size(), devicePixelRatioF(), box_->borderColor(), box_->borderWidth()));
    }

private:
    FramedBox* box_;
};

FramedBox::FramedBox(QWidget* child, const Options& options, QWidget* parent)
    : SheetFree(parent)
    , child_(child)
    , options_(options)
{
    setObjectName(QStringLiteral("framedBox"));
    QVBoxLayout* lay = lay::column(this);
    lay->setContentsMargins(options.padding);
    if (child)
        lay->addWidget(child);
    border_ = new BorderOverlay(this);
    border_->raise();
}

void FramedBox::setSelected(bool selected)
{
    options_.selected = selected;
    border_->update();
}

void FramedBox::setBorderWidth(double width)
{
    options_.borderWidth = width;
    border_->update();
}

QColor FramedBox::borderColor() const
{
    return options_.selected ? st::indigoAccent : st::cardBorder;
}

void FramedBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(0, 0, cardPicture(size(), devicePixelRatioF()));
}

QPixmap FramedBox::cardPicture(QSize size, qreal dpr)
{
    // The card stops half a pixel short to leave room for the shadow shifted down by 0.5: at
    // height 40 the card ends at 39.5, the shadow at 40.
    const QRectF r = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0, 0, 0, -0.5);
    return cachedLook(lookKey("card", size, dpr, st::cardShadow.rgba(), 0), size, dpr, [&](QPainter& q) {
        // Elevation 0.5: a faint shadow line under a white card.
        QPainterPath path;
        path.addRoundedRect(r, 4, 4);
        q.fillPath(path.translated(0, 0.5), st::cardShadow);
        q.fillPath(path, st::white);
    });
}

QPixmap FramedBox::outlinePicture(QSize size, qreal dpr, const QColor& colour, double width)
{
    // A pen straddles its path, so the path moves in by half the width: at width 2 it runs 1 from
    // the edge and the stroke covers 0 to 2, unclipped.
    const QRectF r = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    return cachedLook(lookKey("border", size, dpr, colour.rgba(), width), size, dpr, [&](QPainter& q) {
        q.setPen(QPen(colour, width));
        q.setBrush(Qt::NoBrush);
        q.drawRoundedRect(r, 4, 4);
    });
}

void FramedBox::resizeEvent(QResizeEvent* event)
{
    SheetFree::resizeEvent(event);
    border_->setGeometry(rect());
    border_->raise();
}
