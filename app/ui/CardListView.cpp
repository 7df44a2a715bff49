#include "ui/CardListView.h"

#include "ui/IconCatalog.h"
#include "ui/ImageCache.h"
#include "ui/Style.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>

namespace {

constexpr int kSpinnerMs = 120; // a spinner's turn
constexpr int kWheelStep = 30;  // pixels a scroll-bar step moves

constexpr int kTickGlyph = 16;
constexpr qreal kTickLine = 1.5;
constexpr qreal kTickRadius = 2;

} // namespace

namespace cardpaint {

QFont pixelFont(int px, QFont::Weight weight)
{
    QFont f;
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

const QFont& titleFont()
{
    static const QFont f = pixelFont(st::textBody, QFont::Bold);
    return f;
}

const QFont& smallFont()
{
    static const QFont f = pixelFont(st::textSmall);
    return f;
}

void drawRoundedBox(QPainter* p, const QRect& box, const QColor& border, const QColor& fill, qreal radius, bool roundLeft)
{
    if (box.isEmpty())
        return;
    // Drawn once per look and size, then copied. Qt rasterises an antialiased shape a card tall in slices on the
    // shared thread pool and waits for them: on a busy machine a scroll frame then waited for pool threads to be
    // scheduled, up to twice the frame's budget. A copy is one blit on the painting thread.
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    const QString key = QStringLiteral("tv-rounded-box-%1x%2-%3-%4-%5-%6-%7")
                            .arg(box.width())
                            .arg(box.height())
                            .arg(dpr)
                            .arg(border.isValid() ? border.rgba() : 0u, 0, 16)
                            .arg(fill.rgba(), 0, 16)
                            .arg(radius)
                            .arg(roundLeft);
    QPixmap shape;
    if (!QPixmapCache::find(key, &shape)) {
        shape = QPixmap(box.size() * dpr);
        shape.setDevicePixelRatio(dpr);
        shape.fill(Qt::transparent);
        {
            QPainter q(&shape);
            q.setRenderHint(QPainter::Antialiasing);
            QRectF r(QPointF(0, 0), QSizeF(box.size()));
            if (border.isValid()) {
                q.setPen(QPen(border, 1));
                r.adjust(0.5, 0.5, -0.5, -0.5);
            } else {
                q.setPen(Qt::NoPen);
            }
            q.setBrush(fill);
            if (roundLeft) {
                q.drawRoundedRect(r, radius, radius);
            } else {
                // The square left half over the rounded box (winding, not odd-even, or the overlap would cut
                // the left half out).
                QPainterPath path;
                path.setFillRule(Qt::WindingFill);
                path.addRoundedRect(r, radius, radius);
                path.addRect(r.adjusted(0, 0, -r.width() / 2, 0));
                q.drawPath(path.simplified());
            }
        }
        QPixmapCache::insert(key, shape);
    }
    copyPixmapAt(p, box.topLeft(), shape);
}

void drawFrame(QPainter* p, const QRect& card)
{
    drawRoundedBox(p, card, st::cardBorder, st::white, st::radius);
}

void drawTickBox(QPainter* p, const QRect& box, bool ticked)
{
    p->setPen(QPen(ticked ? st::indigo : st::black45, kTickLine));
    p->setBrush(ticked ? st::indigo : Qt::transparent);
    p->drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), kTickRadius, kTickRadius);
    if (ticked) {
        p->setFont(icons::font(kTickGlyph));
        p->setPen(st::white);
        p->drawText(box, Qt::AlignCenter, icons::glyph(icon::done));
    }
}

void drawMissingPicture(QPainter* p, const QRect& box)
{
    static const QFont face = pixelFont(st::textHuge);
    p->setPen(st::grey);
    p->setFont(face);
    p->drawText(box, Qt::AlignCenter, QStringLiteral("(>_<)"));
}

} // namespace cardpaint

CardListDelegate::CardListDelegate(QSize maxCell, QObject* parent)
    : CardDelegate(maxCell.height(), parent)
    , cellWidth_(maxCell.width())
{
}

QSize CardListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(cellWidth_, rowHeight_);
}

void CardListDelegate::fetchOnce(const QString& address) const
{
    if (address.isEmpty() || asked_.contains(address))
        return;
    // Only http(s), size-capped, once per address: the shared cache enforces all three.
    asked_.insert(address);
    auto* self = const_cast<CardListDelegate*>(this);
    ImageCache::instance().fetch(address, self, [self](const QPixmap&) { emit self->imageArrived(); });
}

CardListView::CardListView(Cells cells, QWidget* parent)
    : QListView(parent)
    , cells_(cells)
{
    setViewMode(QListView::ListMode);
    const bool wrap = !cells_.listWhenOneColumn;
    setFlow(wrap ? QListView::LeftToRight : QListView::TopToBottom);
    setWrapping(wrap);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    QScrollBar* sb = verticalScrollBar();
    sb->setSingleStep(kWheelStep);
    connect(sb, &QScrollBar::valueChanged, this, &CardListView::scrollMoved);
    connect(sb, &QScrollBar::rangeChanged, this, &CardListView::scrollMoved);
    connect(sb, &QScrollBar::actionTriggered, this, &CardListView::scrolledByUser);
    spinner_.setInterval(kSpinnerMs);
    connect(&spinner_, &QTimer::timeout, this, &CardListView::spin);
    spinner_.start();
}

void CardListView::setCardDelegate(CardListDelegate* delegate)
{
    delegate_ = delegate;
    setItemDelegate(delegate);
    connect(delegate, &CardListDelegate::imageArrived, viewport(), qOverload<>(&QWidget::update));
    relayoutCells();
}

void CardListView::relayoutCells()
{
    int w = 0;
    int cellW = 0;
    if (cells_.listWhenOneColumn) {
        w = qMax(1, viewport()->width());
        columns_ = qMax(1, (w + cells_.maxWidth - 1) / cells_.maxWidth);
        // Several columns wrap, and the wrapping counts a scroll bar that may yet appear: rows wider than what
        // is left would wrap before their first card and leave an empty band above the list.
        const bool wrap = columns_ > 1;
        if (isWrapping() != wrap) {
            setFlow(wrap ? QListView::LeftToRight : QListView::TopToBottom);
            setWrapping(wrap);
        }
        const int reserve = wrap && !verticalScrollBar()->isVisible()
            ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this)
            : 0;
        cellW = wrap ? qMax(1, (w - reserve) / columns_ - 1) : w;
    } else {
        // The width QListView wraps at: it keeps room for the vertical scroll bar even while that is hidden,
        // so cells sized to the viewport would wrap one a row on a short list.
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
        w = qMax(1, maximumViewportSize().width() - bar);
        columns_ = qMax(1, (w + cells_.maxWidth - 1) / cells_.maxWidth);
        // A pixel to spare in every layout: QListView wraps a cell that reaches the last pixel of the row, even
        // the first one, which left one column with an empty row above its first card.
        cellW = w / columns_ - 1;
    }
    if (delegate_)
        delegate_->setCellWidth(cellW);
    if (gridSize() != QSize(cellW, cells_.height))
        setGridSize(QSize(cellW, cells_.height));
    else if (w != laidOutWidth_)
        scheduleDelayedItemsLayout(); // filled while hidden: the cells were placed for another width
    laidOutWidth_ = w;
}

void CardListView::showEvent(QShowEvent* event)
{
    QListView::showEvent(event);
    laidOutWidth_ = 0;
    relayoutCells();
}

void CardListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    relayoutCells();
}

void CardListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    // Every cell has the grid's size, so a changed record only repaints its card. QListView would lay all the
    // loaded cards out again and repaint the whole grid for each change, a refresh's main cost with a thousand.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

QRect CardListView::cardRect(int row) const
{
    RecordTableModel* m = records();
    return m ? visualRect(m->index(row, 0)) : QRect();
}

CardHit CardListView::hitAt(int row, const QPoint& pos) const
{
    RecordTableModel* m = records();
    if (!m || row < 0 || row >= m->rowCount())
        return {};
    return controlAt(cardRect(row), m->record(row), pos);
}

bool CardListView::endInReach() const
{
    const QScrollBar* sb = verticalScrollBar();
    return sb->maximum() - sb->value() <= cells_.height;
}

bool CardListView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Resize)
        relayoutCells();
    if (event->type() == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(event);
        const CardHit h = hitAt(indexAt(he->pos()).row(), he->pos());
        if (!h.tooltip.isEmpty()) {
            // Plain text: escaped, line breaks kept.
            const QString open = cells_.wrapTooltips ? QStringLiteral("<p style='white-space:pre-wrap'>")
                                                     : QStringLiteral("<p style='white-space:pre'>");
            QToolTip::showText(he->globalPos(), open + h.tooltip.toHtmlEscaped() + QStringLiteral("</p>"), viewport(),
                               h.rect);
            return true;
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QListView::viewportEvent(event);
}

void CardListView::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton ? QPersistentModelIndex(indexAt(event->position().toPoint()))
                                                  : QPersistentModelIndex();
    event->accept();
}

void CardListView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const QModelIndex i = indexAt(pos);
    const QPersistentModelIndex pressed = pressed_;
    pressed_ = QPersistentModelIndex();
    event->accept();
    // A tap is a press and a release on the same card.
    if (event->button() != Qt::LeftButton || !i.isValid() || QModelIndex(pressed) != i)
        return;
    const CardHit h = hitAt(i.row(), pos);
    if (h.spot != 0 && h.tappable)
        emit spotTapped(i.row(), h.spot);
}

void CardListView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const CardHit h = hitAt(indexAt(pos).row(), pos);
    viewport()->setCursor(h.spot != 0 && h.tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    event->accept();
}

void CardListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

void CardListView::spin()
{
    RecordTableModel* m = records();
    if (!m || !delegate_ || !isVisible() || m->rowCount() == 0)
        return;
    const QModelIndex first = indexAt(QPoint(1, 1));
    if (!first.isValid())
        return;
    const int vh = viewport()->height();
    bool any = false;
    for (int row = first.row(); row < m->rowCount(); ++row) {
        const QRect cell = visualRect(m->index(row, 0));
        if (cell.top() > vh)
            break;
        const QRect live = liveRect(cell, m->record(row));
        if (live.isNull())
            continue;
        if (!any)
            delegate_->advanceSpinner();
        any = true;
        // Only the spinner turns: its square is all that needs painting again.
        viewport()->update(live);
    }
}
