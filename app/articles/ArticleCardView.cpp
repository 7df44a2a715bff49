/*
 * Paints article records as cards in a grid and tells which part of a card lies under a point. The
 * geometry helpers derive each rectangle from the cell, and painting, hit testing and the
 * spinner's repaint area share them, so what is drawn and what reacts to the mouse stay aligned.
 * The delegate draws a card from its record, the selection and the image cache, and its stamp
 * covers the parts of the look that the record does not hold. The view passes taps on as typed
 * spots and supplies tooltips and spot positions.
 */
#include "articles/ArticleCardView.h"

#include "ui/ImageCache.h"
#include "ui/Style.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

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
constexpr int kBadgeSpinner = 12;
// Inner margins of the grid: 5 at the top, 10 at the right, 50 at the bottom.
const QMargins kGridInsets{0, 5, 10, 50};
constexpr int kScaledThumbs = 400; // cut thumbnails kept

const QColor kChipBg{0x3F, 0x51, 0xB5, 0x14};

using cardpaint::smallFont;
using cardpaint::titleFont;

// The other helpers start from this rectangle. A cell of 400 by 110 at the origin gives a card of
// 390 by 100 at (5, 5).
QRect cardOf(const QRect& cell)
{
    return cell.adjusted(kGapX, kGapY, -kGapX, -kGapY);
}

QRect tickBoxOf(const QRect& c)
{
    return QRect(c.left() + kTickMargin, c.center().y() - kTickSize / 2, kTickSize, kTickSize);
}

// A strip of the card's full height, 18 + 2 * 10 = 38 px wide, so a click that just misses the box
// still lands on the tick's side.
QRect tickCellOf(const QRect& c)
{
    return QRect(c.left(), c.top(), kTickSize + 2 * kTickMargin, c.height());
}

// QRect::right() is the last pixel inside, hence the + 1 to start directly beside the tick strip.
QRect thumbOf(const QRect& c)
{
    return QRect(tickCellOf(c).right() + 1, c.center().y() - kThumbHeight / 2, kThumbWidth, kThumbHeight);
}

// With the strip of 38, the picture of 100 and the gap of 12, text starts 150 px from the card's
// left edge.
int textLeftOf(const QRect& c) { return thumbOf(c).right() + 1 + kTextGap; }

// The badge shows its whole message, up to the text column's width: the title gives way to it.
QRect badgeOf(const QRect& c, const QString& msg)
{
    const int textW = QFontMetrics(smallFont()).horizontalAdvance(msg);
    // Left margin, spinner, gap, message and right margin: a message 60 px wide needs 8 + 12 + 6 +
    // 60 + 10 = 96 px. paintBadge() cuts its text area with the same numbers, so the two must
    // change together.
    const int w = std::min(c.right() + 1 - textLeftOf(c), 8 + kBadgeSpinner + 6 + textW + 10);
    return QRect(c.right() - w + 1, c.top(), w, kBadgeHeight);
}

// Text broken into at most maxLines lines of width, the last one cut with an ellipsis. Kept per text and width:
// a refresh or a scroll repaints cards whose descriptions did not change.
QStringList brokenLines(const QString& text, int width, int maxLines, const QFont& font)
{
    static QCache<QString, QStringList> cache(2000);
    // The font is not part of the key. That holds because drawLines() is called with smallFont()
    // alone; text in a second font would need its own key.
    const QString key = QString::number(width) + QLatin1Char('/') + QString::number(maxLines) + QLatin1Char('/') + text;
    if (const QStringList* hit = cache.object(key))
        return *hit;
    const QFontMetrics fm(font);
    // Line positions index into this flattened copy, so the pieces below have to be cut from it
    // and not from text.
    const QString flat = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(flat, font);
    layout.beginLayout();
    QStringList lines;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last permitted line takes all the remaining text and is shortened to the width. With
        // three lines allowed, two are broken normally and the third is elided from its start;
        // text that fits comes back unchanged. maxLines must be at least 1, which drawLines()
        // ensures.
        if (int(lines.size()) == maxLines - 1) {
            lines << fm.elidedText(flat.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        lines << flat.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // The cache owns the inserted copy and may drop it, so the local list is returned.
    cache.insert(key, new QStringList(lines));
    return lines;
}

// Draws with the pen the caller has set, one line spacing per line. Empty text or a rectangle
// without room draws nothing.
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

// A status of 0 or below means running; a record without a status counts as 1, which is not
// running.
bool isRunning(const Json& article)
{
    return intOf(article, "status", 1) < 1;
}

// Entries without a text form and empty ones are left out, so a card whose keywords are all blank
// is laid out as one without keywords.
QStringList keywordsOf(const Json& article)
{
    QStringList out;
    for (const Json& k : listOf(article, "keywords"))
        if (auto t = json::toText(k); t && !t->empty())
            out << QString::fromStdString(*t);
    return out;
}

// Ordered from the innermost to the outermost area, since the first match wins: the box lies in
// its strip, and both strip and badge lie on the card. With Card first, the others would never be
// hit.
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
    return firstSpotAt(hotSpots(cell, article), pos);
}

} // namespace articlecard

ArticleCardDelegate::ArticleCardDelegate(const Selection* selection, QObject* parent)
    : CardListDelegate(QSize(articlecard::cellMaxWidth, articlecard::cellHeight), parent)
    , selection_(selection)
    , scaled_(kScaledThumbs)
{
}

// Uses the picture already cut for this address, or cuts it from the cached original. If there is
// none yet, it asks for a fetch and draws the placeholder for now.
void ArticleCardDelegate::paintThumbnail(QPainter* p, const QRect& box, const QString& address) const
{
    const QPixmap* cut = address.isEmpty() ? nullptr : scaled_.object(address);
    if (!cut && !address.isEmpty()) {
        if (std::optional<QPixmap> pm = ImageCache::instance().cached(address); pm && !pm->isNull()) {
            // Filled and centred once; every later paint draws the cut picture.
            const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
            const QSize target = box.size() * dpr;
            // The picture is scaled to cover the box and the overhang is cut off evenly. For a box
            // of 100 by 75 at a pixel ratio of 2 the target is 200 by 150; a 400 by 400 picture
            // becomes 200 by 200 and loses 25 rows at the top and bottom.
            QPixmap s = pm->scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            s = s.copy((s.width() - target.width()) / 2, (s.height() - target.height()) / 2, target.width(),
                       target.height());
            // Marks the pixels as device pixels, so the 200 by 150 picture measures 100 by 75 when
            // drawn.
            s.setDevicePixelRatio(dpr);
            scaled_.insert(address, new QPixmap(s));
            cut = scaled_.object(address);
        } else {
            fetchOnce(address);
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
    cardpaint::drawMissingPicture(p, box);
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
    // The lower left curve is twice the card's radius; the upper right one uses the radius itself.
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
    // Qt counts arc angles in sixteenths of a degree, and a negative start goes clockwise. Each
    // phase turns the arc by 30 degrees, so 12 phases make a full turn; the arc spans 270 degrees
    // and leaves a quarter open.
    p->drawArc(spin, -spinnerPhase() * 30 * 16, 270 * 16);
    const QRect text = badge.adjusted(8 + kBadgeSpinner + 6, 0, -10, 0);
    p->setFont(smallFont());
    // Cut in the middle: the end is what moves ("已进行12秒"), the start says what runs.
    p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(smallFont()).elidedText(msg, Qt::ElideMiddle, text.width()));
}

void ArticleCardDelegate::paintCard(QPainter* p, const QRect& cell, const Json& article,
                                    const QStyleOptionViewItem&) const
{
    p->setRenderHint(QPainter::Antialiasing);
    const QRect c = cardOf(cell);
    cardpaint::drawFrame(p, c);

    cardpaint::drawTickBox(p, tickBoxOf(c), selection_ && selection_->isSelected(article));

    const QRect thumb = thumbOf(c);
    paintThumbnail(p, thumb, qtextOf(article, "thumbnail"));

    // Text column: title, description, keywords.
    const int textX = textLeftOf(c);
    const int textW = c.right() - kChevronWidth - textX;
    const QStringList keywords = articlecard::keywordsOf(article);
    const bool running = articlecard::isRunning(article);
    const QString msg = qtextOf(article, "msg");
    const QRect badge = running ? badgeOf(c, msg) : QRect();
    const QFontMetrics tf(titleFont());
    // On a running card the title ends 8 px before the badge. When the badge fills the whole text
    // column this comes to -8, which is why the uses below clamp it to 0.
    const int titleW = running ? qMin(textW, badge.left() - 8 - textX) : textW;
    p->setFont(titleFont());
    p->setPen(st::black87);
    p->drawText(QRect(textX, c.top() + 8, qMax(0, titleW), 20), Qt::AlignLeft | Qt::AlignVCenter,
                tf.elidedText(qtextOf(article, "title"), Qt::ElideRight, qMax(0, titleW)));

    const QFontMetrics sf(smallFont());
    const int descTop = c.top() + 31;
    // Keywords take their line from the description. On a card 100 px high the description has 41
    // px with keywords and 62 px without; at a line spacing of 15 that makes 2 or 4 lines.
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
            // The last chip is narrowed to what is left of the line and its text elided. A chip at
            // full width has 4 px more than its text needs, so it shows the keyword whole.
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

    // Painted last, so that the badge lies over the frame.
    if (running)
        paintBadge(p, badge, msg);
}

ArticleCardView::ArticleCardView(QWidget* parent)
    : CardListView({.maxWidth = articlecard::cellMaxWidth, .height = articlecard::cellHeight, .wrapTooltips = true},
                   parent)
{
    setObjectName(QStringLiteral("articleCards"));
    setViewportMargins(kGridInsets);
    // The base class reports spots as plain numbers; these are the values controlAt() made from
    // articlecard::Spot, so the cast back is exact.
    connect(this, &CardListView::spotTapped, this, [this](int row, int spot) {
        emit spotClicked(row, articlecard::Spot(spot));
    });
}

// A point that hits the given spot. A null point comes back for a row outside the model and for a
// spot the card lacks, such as the badge of an article that is not running.
QPoint ArticleCardView::spotCentre(int row, articlecard::Spot spot) const
{
    RecordTableModel* m = records();
    if (!m || row < 0 || row >= m->rowCount())
        return {};
    for (const articlecard::HotSpot& h : articlecard::hotSpots(cardRect(row), m->record(row))) {
        if (h.spot != spot)
            continue;
        // The centre of the strip is covered by the tick box, which would win the hit test, so a
        // point near the strip's upper left corner is used.
        if (spot == articlecard::Spot::TickCell)
            return QPoint(h.rect.left() + 3, h.rect.top() + 6); // off the box
        if (spot == articlecard::Spot::Card)
            return QPoint(h.rect.center().x(), h.rect.bottom() - 4);
        return h.rect.center();
    }
    return {};
}

// The whole area of a spot, or an empty rectangle in the cases where spotCentre() gives a null
// point.
QRect ArticleCardView::spotRect(int row, articlecard::Spot spot) const
{
    RecordTableModel* m = records();
    if (!m || row < 0 || row >= m->rowCount())
        return {};
    for (const articlecard::HotSpot& h : articlecard::hotSpots(cardRect(row), m->record(row)))
        if (h.spot == spot)
            return h.rect;
    return {};
}

// The tooltip carries text that may be shortened on the card: the message for the badge, the title
// for the card. The tick areas have none.
CardHit ArticleCardView::controlAt(const QRect& cell, const Json& article, const QPoint& pos) const
{
    const articlecard::HotSpot h = articlecard::spotAt(cell, article, pos);
    QString tip;
    if (h.spot == articlecard::Spot::Badge)
        tip = qtextOf(article, "msg");
    else if (h.spot == articlecard::Spot::Card)
        tip = qtextOf(article, "title");
    return {int(h.spot), h.rect, tip};
}

// The badge's spinner, on a running article's card.
QRect ArticleCardView::liveRect(const QRect& cell, const Json& article) const
{
    if (!articlecard::isRunning(article))
        return {};
    const QRect badge = badgeOf(cardOf(cell), qtextOf(article, "msg"));
    // Encloses the spinner drawn by paintBadge(), which starts 8 px inside the badge and is 12 px
    // wide: 6 to 22 leaves 2 px on each side for the pen's width. If the spinner is moved there,
    // this has to follow.
    return QRect(badge.left() + 6, badge.top() + 2, kBadgeSpinner + 4, kBadgeHeight - 4);
}
