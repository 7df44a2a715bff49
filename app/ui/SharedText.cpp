/*
 * Draws wrapped, optionally tappable text without a QLabel, and offers builders that preset its
 * size, colour and line limit. layoutFor() does the real work: it breaks the text into lines for a
 * width, cuts them at the limit and computes the height. Size queries call it directly, while
 * painting and the elision queries go through laidFor(), which keeps the last result. A setter
 * that changes the lines must therefore drop that result, unless it only changes the font, which
 * is part of the cache key.
 */
#include "ui/SharedText.h"

#include "ui/Layouts.h"
#include "ui/Style.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {
const QMargins kSharedTextHeadingInsets{0, 25, 0, 5};
} // namespace

TextView::TextView(const QString& text, QWidget* parent)
    : SheetFree(parent)
    , text_(text)
    , color_(st::black87)
{
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    setPixelSize(st::textBody);
}

void TextView::setText(const QString& text)
{
    text_ = text;
    forgetLayout();
    updateGeometry();
    update();
}

void TextView::setColor(const QColor& color)
{
    color_ = color;
    update();
}

void TextView::setMaxLines(int lines)
{
    maxLines_ = qMax(0, lines);
    forgetLayout();
    updateGeometry();
    update();
}

void TextView::setPixelSize(int px)
{
    QFont f = font();
    f.setPixelSize(px);
    setFont(f);
    // No forgetLayout() is needed here or in setWeight(): laidFor() compares fonts and lays out
    // again by itself.
    updateGeometry();
}

void TextView::setWeight(QFont::Weight weight)
{
    QFont f = font();
    f.setWeight(weight);
    setFont(f);
    updateGeometry();
}

void TextView::setPadding(const QMargins& padding)
{
    padding_ = padding;
    forgetLayout();
    updateGeometry();
}

void TextView::setTapAction(std::function<void()> action)
{
    // An empty action makes the text plain again, with the arrow cursor and no hover repaints.
    tap_ = std::move(action);
    setCursor(tap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover, bool(tap_));
}

// Splits at newlines, wraps each paragraph, then applies the line limit. Empty text still yields
// one empty line, so the view keeps the height of a line.
TextView::Laid TextView::layoutFor(int width) const
{
    Laid out;
    const QFontMetrics fm(font());
    // At least 1 px, even when the padding is wider than the view. The wrapping loop still ends,
    // because each line takes in at least one character.
    const int inner = qMax(1, width - padding_.left() - padding_.right());
    const QStringList paragraphs = text_.split(QLatin1Char('\n'));
    QStringList all;
    for (const QString& para : paragraphs) {
        // A blank paragraph has nothing to wrap but must still take up a line.
        if (para.isEmpty()) {
            all << QString();
            continue;
        }
        QTextLayout layout(para, font());
        QTextOption opt;
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(opt);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(inner);
            all << para.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
    }
    if (maxLines_ > 0 && all.size() > maxLines_) {
        out.elided = true;
        QString last = all[maxLines_ - 1];
        // The rest of the text joins the last line before it is cut, so the ellipsis marks the cut.
        for (int i = maxLines_; i < all.size(); ++i)
            last += all[i];
        all = all.mid(0, maxLines_ - 1);
        all << fm.elidedText(last, Qt::ElideRight, inner);
    } else if (maxLines_ == 1 && !all.isEmpty()) {
        // A lone line is checked against the font metrics as well, and counts as elided only if
        // that changed it.
        const QString cut = fm.elidedText(all.first(), Qt::ElideRight, inner);
        out.elided = cut != all.first();
        all[0] = cut;
    }
    // Wrapping leaves the space at a break on the line before it: "foo " becomes "foo". A line
    // made only of spaces keeps one.
    for (QString& l : all)
        while (l.endsWith(QLatin1Char(' ')) && l.size() > 1)
            l.chop(1);
    out.lines = all;
    // Three lines at a spacing of 17 with 2 px of padding above and below give 3 * 17 + 4 = 55.
    out.height = int(all.size()) * fm.lineSpacing() + padding_.top() + padding_.bottom();
    return out;
}

// The reference points into the cache, so it holds only until the next relayout or forgetLayout().
const TextView::Laid& TextView::laidFor(int width) const
{
    // Keyed by the font as well: a style sheet or a parent may change it without a setter here.
    if (!laid_ || laidWidth_ != width || laidFont_ != font()) {
        laid_ = layoutFor(width);
        laidWidth_ = width;
        laidFont_ = font();
    }
    return *laid_;
}

bool TextView::isElided() const { return laidFor(width()).elided; }

QStringList TextView::drawnLines() const { return laidFor(width()).lines; }

QSize TextView::sizeHint() const
{
    const QFontMetrics fm(font());
    int w = 0;
    for (const QString& para : text_.split(QLatin1Char('\n')))
        w = qMax(w, fm.horizontalAdvance(para));
    // The advance is a whole number, so the extra pixel leaves room for a fraction that could
    // otherwise wrap the last word. An advance of 80 with 5 px of padding on both sides gives 91.
    w += padding_.left() + padding_.right() + 1;
    return {w, layoutFor(w).height};
}

QSize TextView::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    // Narrow enough for just an ellipsis and the padding, unless the text itself needs less, and
    // one line high.
    return {qMin(sizeHint().width(), fm.horizontalAdvance(QStringLiteral("…")) + padding_.left() + padding_.right() + 2),
            fm.lineSpacing() + padding_.top() + padding_.bottom()};
}

// Bypasses the cache: layouts probe widths other than the shown one, and storing those would evict
// the lines needed for repaints.
int TextView::heightForWidth(int width) const { return layoutFor(width).height; }

void TextView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The tint covers the padding too, and a press takes precedence over hovering.
    if (tap_ && (hover_ || pressed_))
        p.fillRect(rect(), pressed_ ? st::pressTint : st::hoverTint);
    p.setFont(font());
    p.setPen(color_);
    const QFontMetrics fm(font());
    int y = padding_.top();
    for (const QString& line : laidFor(width()).lines) {
        p.drawText(QRect(padding_.left(), y, width() - padding_.left() - padding_.right(), fm.lineSpacing()),
                   Qt::AlignLeft | Qt::AlignVCenter, line);
        y += fm.lineSpacing();
    }
}

void TextView::mousePressEvent(QMouseEvent* event)
{
    // Text without an action leaves the press to the base class, as it does for the other buttons.
    if (!tap_ || event->button() != Qt::LeftButton) {
        SheetFree::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    update();
}

void TextView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!tap_ || !pressed_) {
        SheetFree::mouseReleaseEvent(event);
        return;
    }
    // Cleared before the tap is reported, so the highlight also goes when the release falls
    // outside and nothing is run.
    pressed_ = false;
    update();
    if (rect().contains(event->position().toPoint())) {
        emit tapped();
        // Listeners to tapped() run first and may have removed the action, so it is tested again.
        if (tap_)
            tap_();
    }
}

void TextView::enterEvent(QEnterEvent*)
{
    hover_ = true;
    update();
}

void TextView::leaveEvent(QEvent*)
{
    hover_ = false;
    update();
}

// The line breaks depend on the width, so the whole text is repainted after a resize.
void TextView::resizeEvent(QResizeEvent*) { update(); }

namespace {
// The colour and line count passed in are defaults that the options override. A limit of 0 in the
// options lifts even the one-line default of bold text.
TextView* make(const QString& text, const TextOptions& o, QColor color, int px, int lines)
{
    auto* v = new TextView(text);
    v->setPixelSize(px);
    v->setColor(o.color.value_or(color));
    v->setMaxLines(o.maxLines.value_or(lines));
    if (o.onTap)
        v->setTapAction(o.onTap);
    return v;
}
} // namespace

TextView* buildBoldText(const QString& text, const TextOptions& options)
{
    TextView* v = make(text, options, st::black87, 14, 1);
    v->setWeight(QFont::Bold);
    v->setObjectName(QStringLiteral("boldText"));
    return v;
}

TextView* buildPlainText(const QString& text, const TextOptions& options)
{
    TextView* v = make(text, options, st::grey, 14, 0);
    v->setObjectName(QStringLiteral("plainText"));
    return v;
}

TextView* buildWrapAnywhereText(const QString& text, const TextOptions& options)
{
    // text() on this view returns the string with the zero-width spaces, not the one passed in.
    TextView* v = make(insertWrapPoints(text), options, st::grey, 12, 0);
    // Padding widens the tap area and its highlight; plain text stays flush with its surroundings.
    if (options.onTap)
        v->setPadding(QMargins(5, 2, 5, 2));
    v->setObjectName(QStringLiteral("wrapAnywhereText"));
    return v;
}

QWidget* buildSectionHeading(const QString& text)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("sectionHeading"));
    QVBoxLayout* lay = lay::column(box);
    lay->setContentsMargins(kSharedTextHeadingInsets);
    auto* t = new TextView(text);
    t->setPixelSize(st::textHuge);
    t->setColor(st::black87);
    lay->addWidget(t);
    return box;
}

QString insertWrapPoints(const QString& text)
{
    const QChar zwsp(0x200B);
    QString out;
    // Room for a space after each unit plus the leading one: "ab" becomes 5 units. Surrogate pairs
    // need fewer, and empty text gives a single zero-width space.
    out.reserve(text.size() * 2 + 1);
    out += zwsp;
    for (qsizetype i = 0; i < text.size(); ++i) {
        out += text[i];
        // Never split a surrogate pair.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            continue;
        out += zwsp;
    }
    return out;
}

QString getDroppedFileName(const QString& path)
{
    // The later of the two separators decides. In "C:\a\b.txt" that is index 4, giving "b.txt".
    // Without a separator both searches give -1 and the path is returned whole; a trailing
    // separator gives an empty name.
    const qsizetype cut = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? path : path.mid(cut + 1);
}
