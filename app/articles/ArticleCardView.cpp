#include "articles/ArticleCardView.h"

#include "ui/IconCatalog.h"
#include "ui/ImageCache.h"
#include "ui/Style.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>

namespace {

// Card geometry inside its 110-px cell.
// The same gap all round; at the end of the list the last card's foot then clears the page's bottom bar,
// which lies over the grid's last 5 px.
constexpr int kGapX = 5;
constexpr int kGapY = 5;
constexpr int kTickSize = 18;
constexpr int kTickMargin = 10;
constexpr int kThumbWidth = 100;
constexpr int kThumbHeight = 75; // 4:3
constexpr int kThumbRadius = 5;
constexpr int kTextGap = 12;
constexpr int kChevronWidth = 28;
constexpr int kKeywordLine = 23;
constexpr int kBadgeHeight = 22;
constexpr int kBadgeMaxWidth = 320;
constexpr int kBadgeSpinner = 12;
constexpr int kSpinnerMs = 120;
constexpr int kScaledThumbs = 400; // cut thumbnails kept

const QColor kChipBg{0x3F, 0x51, 0xB5, 0x14};

QFont pixelFont(int px, QFont::Weight w = QFont::Normal)
{
    QFont f;
    f.setPixelSize(px);
    f.setWeight(w);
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

QRect cardOf(const QRect& cell)
{
    return cell.adjusted(kGapX, kGapY, -kGapX, -kGapY);
}

QRect tickBoxOf(const QRect& c)
{
    return QRect(c.left() + kTickMargin, c.center().y() - kTickSize / 2, kTickSize, kTickSize);
}

QRect tickCellOf(const QRect& c)
{
    return QRect(c.left(), c.top(), kTickSize + 2 * kTickMargin, c.height());
}

QRect thumbOf(const QRect& c)
{
    return QRect(tickCellOf(c).right() + 1, c.center().y() - kThumbHeight / 2, kThumbWidth, kThumbHeight);
}

QRect badgeOf(const QRect& c, const QString& msg)
{
    const int textW = QFontMetrics(smallFont()).horizontalAdvance(msg);
    const int w = std::min({kBadgeMaxWidth, c.width() / 2, 8 + kBadgeSpinner + 6 + textW + 10});
    return QRect(c.right() - w + 1, c.top(), w, kBadgeHeight);
}

const QFont& hugeFont()
{
    static const QFont f = pixelFont(st::textHuge);
    return f;
}

// Text broken into at most maxLines lines of width, the last one cut with an ellipsis. Kept per text and width:
// a refresh or a scroll repaints cards whose descriptions did not change.
QStringList brokenLines(const QString& text, int width, int maxLines, const QFont& font)
{
    static QCache<QString, QStringList> cache(2000);
    const QString key = QString::number(width) + QLatin1Char('/') + QString::number(maxLines) + QLatin1Char('/') + text;
    if (const QStringList* hit = cache.object(key))
        return *hit;
    const QFontMetrics fm(font);
    const QString flat = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(flat, font);
    layout.beginLayout();
    QStringList lines;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (int(lines.size()) == maxLines - 1) {
            lines << fm.elidedText(flat.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        lines << flat.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    cache.insert(key, new QStringList(lines));
    return lines;
}

void drawLines(QPainter* p, const QRect& rect, const QString& text, int maxLines, const QFont& font)
{
    if (text.isEmpty() || rect.width() <= 0 || maxLines <= 0)
        return;
    const QStringList lines = brokenLines(text, rect.width(), maxLines, font);
    const QFontMetrics fm(font);
    p->setFont(font);
    int y = rect.top();
    for (const QString& l : lines) {
        p->drawText(QRect(rect.left(), y, rect.width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, l);
        y += fm.lineSpacing();
    }
}

} // namespace

namespace articlecard {

bool isRunning(const Json& article)
{
    return intOf(article, "status", 1) < 1;
}

QStringList keywordsOf(const Json& article)
{
    QStringList out;
    for (const Json& k : listOf(article, "keywords"))
        if (auto t = json::toText(k); t && !t->empty())
            out << QString::fromStdString(*t);
    return out;
}

std::vector<HotSpot> hotSpots(const QRect& cell, const Json& article)
{
    std::vector<HotSpot> out;
    const QRect c = cardOf(cell);
    if (isRunning(article))
        out.push_back({Spot::Badge, badgeOf(c, qtextOf(article, "msg"))});
    out.push_back({Spot::TickBox, tickBoxOf(c)});
    out.push_back({Spot::TickCell, tickCellOf(c)});
    out.push_back({Spot::Card, c});
    return out;
}

HotSpot spotAt(const QRect& cell, const Json& article, const QPoint& pos)
{
    for (const HotSpot& h : hotSpots(cell, article))
        if (h.rect.contains(pos))
            return h;
    return {};
}

} // namespace articlecard

ArticleCardDelegate::ArticleCardDelegate(const Selection* selection, QObject* parent)
    : CardDelegate(articlecard::cellHeight, parent)
    , selection_(selection)
    , scaled_(kScaledThumbs)
{
}

QSize ArticleCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(cellWidth_, articlecard::cellHeight);
}

void ArticleCardDelegate::paintThumbnail(QPainter* p, const QRect& box, const QString& address) const
{
    const QPixmap* cut = address.isEmpty() ? nullptr : scaled_.object(address);
    if (!cut && !address.isEmpty()) {
        if (std::optional<QPixmap> pm = ImageCache::instance().cached(address); pm && !pm->isNull()) {
            // Filled and centred once; every later paint draws the cut picture.
            const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
            const QSize target = box.size() * dpr;
            QPixmap s = pm->scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            s = s.copy((s.width() - target.width()) / 2, (s.height() - target.height()) / 2, target.width(),
                       target.height());
            s.setDevicePixelRatio(dpr);
            scaled_.insert(address, new QPixmap(s));
            cut = scaled_.object(address);
        } else if (!asked_.contains(address)) {
            // Only http(s), size-capped, once per address: the shared cache enforces all three.
            asked_.insert(address);
            auto* self = const_cast<ArticleCardDelegate*>(this);
            ImageCache::instance().fetch(address, self, [self](const QPixmap&) { emit self->thumbnailArrived(); });
        }
    }
    if (cut) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(box), kThumbRadius, kThumbRadius);
        p->save();
        p->setClipPath(clip);
        p->drawPixmap(box, *cut);
        p->restore();
        return;
    }
    p->setPen(st::grey);
    p->setFont(hugeFont());
    p->drawText(box, Qt::AlignCenter, QStringLiteral("(>_<)"));
}

// The tick and whether the thumbnail has arrived: the rest of a card's look comes from its record.
quint64 ArticleCardDelegate::cardStamp(const Json& article, const QStyleOptionViewItem&) const
{
    const bool ticked = selection_ && selection_->isSelected(article);
    const QString thumb = qtextOf(article, "thumbnail");
    const bool hasThumb = !thumb.isEmpty() && ImageCache::instance().cached(thumb).has_value();
    return quint64(ticked) | quint64(hasThumb) << 1;
}

// A running article's badge spinner turns: its card is painted afresh.
bool ArticleCardDelegate::cacheable(const Json& article) const { return !articlecard::isRunning(article); }

// The grid lies on the page's white.
QColor ArticleCardDelegate::cardBackdrop() const { return st::white; }

void ArticleCardDelegate::paintBadge(QPainter* p, const QRect& badge, const QString& msg) const
{
    // Accent colour, the lower left corner rounded, the upper right following the card's corner.
    const QRectF r(badge);
    const qreal k = st::radius * 2;
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - st::radius, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + st::radius);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left() + k, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - k);
    path.closeSubpath();
    p->fillPath(path, st::indigoAccent);
    const QRectF spin(r.left() + 8, r.center().y() - kBadgeSpinner / 2.0, kBadgeSpinner, kBadgeSpinner);
    p->setPen(QPen(st::white, 2, Qt::SolidLine, Qt::RoundCap));
    p->setBrush(Qt::NoBrush);
    p->drawArc(spin, -spinnerPhase_ * 30 * 16, 270 * 16);
    const QRect text = badge.adjusted(8 + kBadgeSpinner + 6, 0, -10, 0);
    p->setFont(smallFont());
    p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(smallFont()).elidedText(msg, Qt::ElideRight, text.width()));
}

void ArticleCardDelegate::paintCard(QPainter* p, const QRect& cell, const Json& article,
                                    const QStyleOptionViewItem&) const
{
    p->setRenderHint(QPainter::Antialiasing);
    const QRect c = cardOf(cell);
    p->setPen(QPen(st::cardBorder, 1));
    p->setBrush(st::white);
    p->drawRoundedRect(QRectF(c).adjusted(0.5, 0.5, -0.5, -0.5), st::radius, st::radius);

    // Tick box.
    const QRect tick = tickBoxOf(c);
    const bool ticked = selection_ && selection_->isSelected(article);
    p->setPen(QPen(ticked ? st::indigo : st::black45, 1.5));
    p->setBrush(ticked ? st::indigo : Qt::transparent);
    p->drawRoundedRect(QRectF(tick).adjusted(1, 1, -1, -1), 2, 2);
    if (ticked) {
        p->setFont(icons::font(16));
        p->setPen(st::white);
        p->drawText(tick, Qt::AlignCenter, icons::glyph(icon::done));
    }

    const QRect thumb = thumbOf(c);
    paintThumbnail(p, thumb, qtextOf(article, "thumbnail"));

    // Text column: title, description, keywords.
    const int textX = thumb.right() + 1 + kTextGap;
    const int textW = c.right() - kChevronWidth - textX;
    const QStringList keywords = articlecard::keywordsOf(article);
    const bool running = articlecard::isRunning(article);
    const QString msg = qtextOf(article, "msg");
    const QRect badge = running ? badgeOf(c, msg) : QRect();
    const QFontMetrics tf(titleFont());
    const int titleW = running ? qMin(textW, badge.left() - 8 - textX) : textW;
    p->setFont(titleFont());
    p->setPen(st::black87);
    p->drawText(QRect(textX, c.top() + 8, qMax(0, titleW), 20), Qt::AlignLeft | Qt::AlignVCenter,
                tf.elidedText(qtextOf(article, "title"), Qt::ElideRight, qMax(0, titleW)));

    const QFontMetrics sf(smallFont());
    const int descTop = c.top() + 31;
    const int descBottom = keywords.isEmpty() ? c.bottom() - 6 : c.bottom() - kKeywordLine - 4;
    const int lines = qMin(4, qMax(0, (descBottom - descTop) / sf.lineSpacing()));
    p->setPen(st::black45);
    drawLines(p, QRect(textX, descTop, textW, lines * sf.lineSpacing()), qtextOf(article, "description"), lines,
              smallFont());

    if (!keywords.isEmpty()) {
        // One line 23 high: the label, then one chip per keyword while they fit.
        const QRect line(textX, c.bottom() - kKeywordLine - 3, textW, kKeywordLine);
        p->setFont(smallFont());
        p->setPen(st::black45);
        const QString label = QStringLiteral("关键词：");
        p->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, label);
        int x = line.left() + sf.horizontalAdvance(label);
        for (const QString& k : keywords) {
            const int w = sf.horizontalAdvance(k) + 12;
            if (x >= line.right())
                break;
            const QRect chip(x, line.top() + 3, qMin(w, line.right() - x), line.height() - 6);
            p->setPen(Qt::NoPen);
            p->setBrush(kChipBg);
            p->drawRoundedRect(chip, 3, 3);
            p->setPen(st::indigo);
            p->drawText(chip.adjusted(6, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        sf.elidedText(k, Qt::ElideRight, chip.width() - 8));
            x += w + 6;
        }
    }

    // Chevron.
    const QPointF mid(c.right() - kChevronWidth / 2.0, c.center().y());
    p->setPen(QPen(st::grey, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p->setBrush(Qt::NoBrush);
    const QPointF chevron[3] = {mid + QPointF(-3, -6), mid + QPointF(3, 0), mid + QPointF(-3, 6)};
    p->drawPolyline(chevron, 3);

    if (running)
        paintBadge(p, badge, msg);
}

ArticleCardView::ArticleCardView(QWidget* parent)
    : QListView(parent)
{
    setObjectName(QStringLiteral("articleCards"));
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setSpacing(0);
    // Inner margins of the grid: 5 at the top, 10 at the right, 50 at the bottom.
    setViewportMargins(0, 5, 10, 50);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(30);
    spinner_.setInterval(kSpinnerMs);
    connect(&spinner_, &QTimer::timeout, this, &ArticleCardView::spin);
    spinner_.start();
}

void ArticleCardView::setCardDelegate(ArticleCardDelegate* delegate)
{
    delegate_ = delegate;
    setItemDelegate(delegate);
    connect(delegate, &ArticleCardDelegate::thumbnailArrived, viewport(), qOverload<>(&QWidget::update));
    relayoutCells();
}

void ArticleCardView::relayoutCells()
{
    // The width QListView wraps at: it keeps room for the vertical scroll bar even while that is hidden, so
    // cells sized to the viewport would wrap one a row on a short list.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    const int w = qMax(1, maximumViewportSize().width() - bar);
    columns_ = qMax(1, (w + articlecard::cellMaxWidth - 1) / articlecard::cellMaxWidth);
    // A pixel to spare in every layout: QListView wraps a cell that reaches the last pixel of the row, even the
    // first one, which left one column with an empty row above its first card.
    const int cellW = w / columns_ - 1;
    if (delegate_)
        delegate_->setCellWidth(cellW);
    if (gridSize() != QSize(cellW, articlecard::cellHeight))
        setGridSize(QSize(cellW, articlecard::cellHeight));
    else if (w != laidOutWidth_)
        scheduleDelayedItemsLayout(); // filled while hidden: the cells were placed for another width
    laidOutWidth_ = w;
}

void ArticleCardView::showEvent(QShowEvent* event)
{
    QListView::showEvent(event);
    laidOutWidth_ = 0;
    relayoutCells();
}

void ArticleCardView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    relayoutCells();
}

void ArticleCardView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    // Every cell has the grid's size, so a changed record only repaints its card. QListView would lay all the
    // loaded cards out again and repaint the whole grid for each change, a refresh's main cost with a thousand.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

bool ArticleCardView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Resize)
        relayoutCells();
    if (event->type() == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(event);
        const QModelIndex i = indexAt(he->pos());
        RecordTableModel* m = records();
        if (i.isValid() && m) {
            const Json& a = m->record(i.row());
            const articlecard::HotSpot h = articlecard::spotAt(visualRect(i), a, he->pos());
            QString tip;
            if (h.spot == articlecard::Spot::Badge)
                tip = qtextOf(a, "msg");
            else if (h.spot == articlecard::Spot::Card)
                tip = qtextOf(a, "title");
            if (!tip.isEmpty()) {
                // Plain text: escaped, line breaks kept.
                QToolTip::showText(he->globalPos(),
                                   QStringLiteral("<p style='white-space:pre-wrap'>") + tip.toHtmlEscaped()
                                       + QStringLiteral("</p>"),
                                   viewport(), h.rect);
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QListView::viewportEvent(event);
}

QRect ArticleCardView::cardRect(int row) const
{
    RecordTableModel* m = records();
    return m ? visualRect(m->index(row, 0)) : QRect();
}

QPoint ArticleCardView::spotCentre(int row, articlecard::Spot spot) const
{
    RecordTableModel* m = records();
    if (!m || row < 0 || row >= m->rowCount())
        return {};
    const QRect cell = cardRect(row);
    for (const articlecard::HotSpot& h : articlecard::hotSpots(cell, m->record(row))) {
        if (h.spot != spot)
            continue;
        if (spot == articlecard::Spot::TickCell)
            return QPoint(h.rect.left() + 3, h.rect.top() + 6); // off the box
        if (spot == articlecard::Spot::Card)
            return QPoint(h.rect.center().x(), h.rect.bottom() - 4);
        return h.rect.center();
    }
    return {};
}

void ArticleCardView::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton ? QPersistentModelIndex(indexAt(event->position().toPoint()))
                                                  : QPersistentModelIndex();
    event->accept();
}

void ArticleCardView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const QModelIndex i = indexAt(pos);
    const QPersistentModelIndex pressed = pressed_;
    pressed_ = QPersistentModelIndex();
    event->accept();
    RecordTableModel* m = records();
    if (event->button() != Qt::LeftButton || !i.isValid() || QModelIndex(pressed) != i || !m)
        return;
    const articlecard::HotSpot h = articlecard::spotAt(visualRect(i), m->record(i.row()), pos);
    if (h.spot != articlecard::Spot::None)
        emit spotClicked(i.row(), h.spot);
}

void ArticleCardView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const QModelIndex i = indexAt(pos);
    RecordTableModel* m = records();
    const bool hot = i.isValid() && m
        && articlecard::spotAt(visualRect(i), m->record(i.row()), pos).spot != articlecard::Spot::None;
    viewport()->setCursor(hot ? Qt::PointingHandCursor : Qt::ArrowCursor);
    event->accept();
}

void ArticleCardView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

void ArticleCardView::spin()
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
        const Json& a = m->record(row);
        if (!articlecard::isRunning(a))
            continue;
        if (!any)
            delegate_->setSpinnerPhase(delegate_->spinnerPhase() + 1);
        any = true;
        // Only the spinner turns: its square is all that needs painting again.
        const QRect badge = badgeOf(cardOf(cell), qtextOf(a, "msg"));
        viewport()->update(QRect(badge.left() + 6, badge.top() + 2, kBadgeSpinner + 4, kBadgeHeight - 4));
    }
}
