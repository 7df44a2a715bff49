/*
 * A card with a server's live status: ring gauges for load, CPU and memory beside an area that
 * holds either the server's facts or a log. Text frames from the socket go through
 * applyStatusFrame() into state_, connection errors through applyStatusError(), and render() then
 * spreads state_ and server_ over the widgets. The child widgets ignore a value they already show,
 * so a render for each frame costs little. While the pointer is over the log, the card asks its
 * owner through onListScrollChanged_ to hold the list still. The log view and the account warning
 * are built on first need.
 */
#include "servers/ServerStatusCard.h"

#include "servers/PanelAccountBindDialog.h"
#include "servers/ServerStatusSocket.h"
#include "servers/SharedTick.h"
#include "ui/Guard.h"
#include "ui/Layouts.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSet>
#include <QStackedLayout>
#include <QScrollBar>
#include <QStaticText>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr int kGaugeSize = 60;
constexpr int kGaugeColumn = 120;         // a gauge with its caption
// How narrow a gauge's column may get where the list is narrow (1024 wide with the side menu): the longest
// caption, "16384/32768(MB)", still fits.
constexpr int kGaugeMinColumn = 100;
constexpr int kLogAreaWidth = 3 * kGaugeColumn;
// 96 less 4 above and 4 below leaves 88, which holds a gauge of 60 + 4 + 16 = 80.
constexpr int kServerStatusCardCardHeight = 96;
constexpr int kServerStatusCardCardPadding = 4;
const QMargins kCardInsets{0, kServerStatusCardCardPadding, 0, kServerStatusCardCardPadding};
constexpr int kRingWidth = 5;
constexpr int kSpinFrameMs = 50;
constexpr int kFactText = 13;
constexpr int kFactHeight = 18;
constexpr int kFactGap = 4;
constexpr int kCaptionHeight = 16;
constexpr int kCaptionGap = 4;
constexpr int kLogText = 12;
const QMargins kLogInsets{6, 14, 4, 4}; // the top leaves room for the title tag
constexpr int kLogMargin = 4; // around the lines, inside the text's area
constexpr int kTagText = 11;
constexpr int kTagHeight = 16;
constexpr int kTagSidePadding = 5;
const QMargins kWarningInsets{8, 6, 8, 6};
constexpr int kWarningGap = 6;
constexpr int kWarningText = 14;
const QColor kTrack{0xEE, 0xEE, 0xEE};
const QColor kRingBlue{0x21, 0x96, 0xF3};
const QColor kLogBg{0, 0, 0};
const QColor kTagBg{0x60, 0x7D, 0x8B};     // blue grey
const QColor kWarningBg{0x21, 0x21, 0x21}; // opaque: the facts under it must not show through

// Rejects infinity and NaN along with what is no number, so the divisions and roundings that
// follow start from finite values.
std::optional<double> number(const Json& v)
{
    auto d = json::toReal(v);
    if (!d || !std::isfinite(*d))
        return std::nullopt;
    return d;
}

std::optional<double> numberAt(const Json& rec, std::string_view key)
{
    const Json* v = json::find(rec, key);
    return v ? number(*v) : std::nullopt;
}

// Whole figures without a decimal point, as the backend means them.
QString serverStatusCardNumberText(const Json& rec, std::string_view key)
{
    const auto v = numberAt(rec, key);
    if (!v)
        return qtextOf(rec, key);
    // 16384.0 gives "16384" and 1.5 gives "1.5". The bound of 1e15 keeps the cast within the range
    // of qint64.
    if (std::floor(*v) == *v && std::fabs(*v) < 1e15)
        return QString::number(qint64(*v));
    return QString::number(*v);
}

// Halves away from zero, as the figures are shown elsewhere.
long long roundedRatio(double part, double whole, double scale) { return std::llround(part / whole * scale); }

// Every spinning gauge shares one timer; it runs only while one of them is shown.
class Spinner : public SharedTick<QWidget> {
public:
    static Spinner& instance()
    {
        static Spinner s;
        return s;
    }
    // The gauges take their angle from this one clock, so they turn in step and a late tick does
    // not slow the turn.
    qint64 elapsed() const { return clock_.elapsed(); }

private:
    Spinner()
        : SharedTick<QWidget>(kSpinFrameMs, [](QWidget* w) { w->update(); })
    {
        clock_.start();
    }
    QElapsedTimer clock_;
};

// A filled box with rounded corners: the warning over the log area.
class RoundedBox : public QWidget {
public:
    explicit RoundedBox(const QColor& fill) : fill_(fill) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(path, fill_);
    }

private:
    QColor fill_;
};

// r is the load in percent and may exceed 100. The bounds are strict: 30 is still the lowest
// level, 31 the next, and 91 the first of the highest.
QString loadLabelFor(long long r)
{
    if (r > 90)
        return QStringLiteral("运行阻塞");
    if (r > 80)
        return QStringLiteral("运行缓慢");
    if (r > 30)
        return QStringLiteral("运行正常");
    return QStringLiteral("运行流畅");
}

} // namespace

// The server's facts in four lines (host; CPU and memory side by side; system), painted in one widget.
StatusFacts::StatusFacts(QWidget* parent)
    : SheetFree(parent)
{
}

// render() passes the lines again for each frame without a log, so equal ones must not cause a
// repaint.
void StatusFacts::setLines(const QStringList& lines)
{
    if (lines == lines_)
        return;
    lines_ = lines;
    update();
}

void StatusFacts::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    static const QFont font = [] {
        QFont f;
        f.setPixelSize(kFactText);
        return f;
    }();
    p.setFont(font);
    p.setPen(st::black87);
    const QFontMetrics fm(font);
    // Three rows of 18 with two gaps of 4 take 62 pixels; in the log area's 88 they start at (88 -
    // 62) / 2 = 13.
    const int top = (height() - 3 * kFactHeight - 2 * kFactGap) / 2;
    auto line = [&](int x, int row, int w, const QString& text) {
        const QRect r(x, top + row * (kFactHeight + kFactGap), w, kFactHeight);
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(text, Qt::ElideRight, w));
    };
    // value() gives an empty string for a missing line, so a paint before the first setLines()
    // draws blanks.
    line(0, 0, width(), lines_.value(0));
    // Its real advance rounded up: eliding at the rounded-down whole-pixel advance cut the text itself.
    const int cpuWidth =
        std::min(width(), int(std::ceil(QFontMetricsF(font).horizontalAdvance(lines_.value(1)))) + 1);
    line(0, 1, cpuWidth, lines_.value(1));
    // The memory text starts 12 pixels after the CPU text. When the CPU text fills the widget, the
    // rest is 0 wide, not negative.
    line(cpuWidth + kFactGap * 3, 1, std::max(0, width() - cpuWidth - kFactGap * 3), lines_.value(2));
    line(0, 2, width(), lines_.value(3));
}

// The end of a log the card can show: its last kStatusLogLines lines, and of those the last kStatusLogBytes
// bytes (cut at a line start where one is near, never inside a character).
std::string logTail(const std::string& log)
{
    // Walks back one line break at a time. With a limit of 2 lines, "a\nb\nc" goes from 5 to the
    // break at 3, then to the one at 1, and the tail starts at 2 with "b\nc". A break at the very
    // end counts as a line of its own.
    std::size_t start = log.size();
    for (int lines = 0; start > 0 && lines < kStatusLogLines; ++lines) {
        const std::size_t nl = log.rfind('\n', start - 1);
        start = nl == std::string::npos ? 0 : nl;
    }
    if (start > 0)
        ++start; // after the line break
    if (log.size() - start > std::size_t(kStatusLogBytes)) {
        // Still too long, so the start moves to kStatusLogBytes before the end. The mask finds
        // UTF-8 continuation bytes (10xxxxxx), which the loop steps over.
        start = log.size() - std::size_t(kStatusLogBytes);
        while (start < log.size() && (static_cast<unsigned char>(log[start]) & 0xC0) == 0x80)
            ++start; // not inside a character
        // Moves on to the next line start, unless the break found is the last byte: starting after
        // it would return nothing. A single long line stays cut in the middle.
        if (const std::size_t nl = log.find('\n', start); nl != std::string::npos && nl + 1 < log.size())
            start = nl + 1;
    }
    return start == 0 ? log : log.substr(start);
}

// Trims the log text in place. contains() comes first because operator[] would add a missing key;
// an entry without a string as content stays as it is.
void keepLogTail(Json& entry)
{
    if (Json* content = entry.is_object() && entry.contains("content") ? &entry["content"] : nullptr;
        content && content->is_string())
        *content = logTail(content->get_ref<const std::string&>());
}

// Puts one frame into st and tells whether it was used. The refusals come before the first write,
// so a dropped frame leaves the card as it was.
bool applyStatusFrame(ServerStatusCardState& st, const Json& server, const QString& text)
{
    // Checked before the text is converted and parsed, so an overlong frame costs neither.
    if (text.size() > kMaxStatusFrameChars) {
        qWarning("a status frame of %lld characters for server %lld was dropped (at most %lld are read)",
                 qlonglong(text.size()), qlonglong(intOf(server, "id")), qlonglong(kMaxStatusFrameChars));
        return false;
    }
    std::optional<Json> parsed = json::parse(text.toStdString());
    if (!parsed || !parsed->is_object())
        return false;
    const Json& frame = *parsed;
    const Json* logs = json::find(frame, "logs");
    // Each used frame starts afresh: without logs the entry becomes empty and the card returns to
    // its facts, and a gauge without a new figure spins. The captions and panelAccountBound keep
    // their last values.
    st.logEntry = logs && logs->is_object() ? *logs : Json::object();
    st.loadFraction.reset();
    st.cpuFraction.reset();
    st.memFraction.reset();

    const Json* system = json::find(frame, "system");
    if (system && system->is_object()) {
        // With a msg the figures are not read at all; the message becomes the log entry below, in
        // place of the frame's own logs.
        if (!json::has(*system, "msg")) {
            // Only the first entry is used, and as a percentage: 37.5 becomes 0.375.
            const Json cpu = listOf(*system, "cpu");
            if (!cpu.empty())
                if (auto c = number(cpu[0]))
                    st.cpuFraction = *c / 100.0;

            const Json mem = mapOf(*system, "mem");
            const auto used = numberAt(mem, "memRealUsed");
            const auto total = numberAt(mem, "memTotal");
            // 3000 of 8000 gives 375 thousandths, so 0.375, which the gauge shows as 37.5%. A
            // total of 0 is left out because it would be the divisor.
            if (used && total && *total != 0) {
                st.memFraction = double(roundedRatio(*used, *total, 1000)) / 1000.0;
                st.memLabel = serverStatusCardNumberText(mem, "memRealUsed") + "/" + serverStatusCardNumberText(mem, "memTotal") + "(MB)";
            }

            const Json load = mapOf(*system, "load");
            const auto one = numberAt(load, "one");
            const auto max = numberAt(load, "max");
            if (one && max && *max != 0) {
                // 1.5 of 4 is 37.5 percent, rounded to 38, so the ring gets 0.38. The label is
                // chosen from the unlimited figure, while the ring stays between 0 and 1.
                const long long r = roundedRatio(*one, *max, 100);
                st.loadFraction = r > 100 ? 1.0 : std::max(0.0, double(r) / 100.0);
                st.loadLabel = loadLabelFor(r);
            }
            st.panelAccountBound = boolOf(*system, "bt_authed");
        } else {
            st.logEntry = Json::object();
            st.logEntry["title"] = "宝塔日志";
            st.logEntry["content"] = textOf(*system, "msg");
        }
        // Comes after bt_authed was read and overrides it: with a bt_status of 0 or another panel
        // name no warning is shown. A record without bt_status counts as 1.
        if (intOf(server, "bt_status", 1) == 0 || textOf(server, "panel_name") != "bt")
            st.panelAccountBound = true;
    }
    // Trims whichever entry was set above, the frame's logs or the message.
    keepLogTail(st.logEntry);
    return true;
}

// Replaces only the log entry; the gauges keep their last figures until the next used frame.
void applyStatusError(ServerStatusCardState& st, const QString& error)
{
    st.logEntry = Json::object();
    st.logEntry["title"] = "连接失败01";
    st.logEntry["content"] = (QStringLiteral("正在尝试重新连接") + QStringLiteral("，") + error).toStdString();
}

QString gaugeText(const std::optional<double>& f)
{
    return f ? QString::number(*f * 100.0, 'f', 1) + QLatin1Char('%') : QString();
}

// --- StatusGauge ---

// One font for every caption, made once.
static const QFont& captionFont()
{
    static const QFont f = [] {
        QFont font;
        font.setPixelSize(st::textSmall);
        return font;
    }();
    return f;
}

// One font for every gauge's figure, made once.
static const QFont& gaugeFont()
{
    static const QFont f = [] {
        QFont font;
        font.setPixelSize(st::textSmall);
        font.setWeight(QFont::DemiBold);
        return font;
    }();
    return f;
}

StatusGauge::StatusGauge(QWidget* parent)
    : SheetFree(parent)
{
    setFixedHeight(kGaugeSize + kCaptionGap + kCaptionHeight);
    setMinimumWidth(kGaugeMinColumn);
    setMaximumWidth(kGaugeColumn);
    // Plain text, so that characters such as < are not taken for markup.
    figure_.setTextFormat(Qt::PlainText);
    caption_.setTextFormat(Qt::PlainText);
}

QSize StatusGauge::sizeHint() const
{
    return {kGaugeColumn, kGaugeSize + kCaptionGap + kCaptionHeight};
}

void StatusGauge::setCaption(const QString& text)
{
    if (text == caption_.text())
        return;
    caption_.setText(text);
    // Laid out with the font that paintEvent() sets; with another one QStaticText would have to
    // lay it out again when drawn.
    caption_.prepare(QTransform(), captionFont());
    update(0, kGaugeSize, width(), height() - kGaugeSize);
}

// The spinner outlives the gauges and must not be left with a pointer to a deleted one.
StatusGauge::~StatusGauge() { Spinner::instance().remove(this); }

void StatusGauge::setFraction(const std::optional<double>& f)
{
    if (f == fraction_)
        return;
    // From 0.3751 to 0.3753 the ring moves but the text stays "37.5%", so the figure needs no new
    // layout.
    const QString before = gaugeText(fraction_);
    fraction_ = f;
    // Only the ring repaints; the figure is laid out once per change, not at every paint.
    if (const QString now = gaugeText(fraction_); now != before) {
        figure_.setText(now);
        figure_.prepare(QTransform(), gaugeFont());
    }
    syncSpin();
    update(0, 0, width(), kGaugeSize);
}

QColor StatusGauge::ringColor() const
{
    // Red starts above 80 percent: 0.8 itself is still blue, and so is a spinning ring.
    return fraction_ && *fraction_ > 0.8 ? st::red : kRingBlue;
}

// Keeps the gauge on the shared timer only while it spins and is visible, so hidden gauges cost no
// ticks. It runs after a new fraction and when the gauge is shown; hiding removes the gauge
// directly.
void StatusGauge::syncSpin()
{
    if (isSpinning() && isVisible())
        Spinner::instance().add(this);
    else
        Spinner::instance().remove(this);
}

void StatusGauge::showEvent(QShowEvent*) { syncSpin(); }
void StatusGauge::hideEvent(QHideEvent*) { Spinner::instance().remove(this); }

void StatusGauge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF square((width() - kGaugeSize) / 2.0, 0, kGaugeSize, kGaugeSize);
    // Half the pen plus 1 makes 3.5 on each side, so the stroke of 5 stays inside the square of 60
    // and the ring measures 53 across.
    const QRectF ring = square.adjusted(kRingWidth / 2.0 + 1, kRingWidth / 2.0 + 1, -kRingWidth / 2.0 - 1,
                                        -kRingWidth / 2.0 - 1);
    if (!caption_.text().isEmpty()) {
        p.setFont(captionFont());
        p.setPen(st::grey);
        const QSizeF c = caption_.size();
        p.drawStaticText(QPointF((width() - c.width()) / 2.0, kGaugeSize + kCaptionGap + (kCaptionHeight - c.height()) / 2.0),
                         caption_);
    }
    QPen track(kTrack, kRingWidth);
    p.setPen(track);
    p.drawEllipse(ring);
    QPen arc(ringColor(), kRingWidth, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arc);
    if (fraction_) {
        // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock: 90 *
        // 16 is the top, and a negative span runs clockwise. 0.25 gives a span of -1440, a quarter
        // turn. Only the arc is limited to 0 to 1; the text shows the real figure.
        const double f = std::clamp(*fraction_, 0.0, 1.0);
        if (f > 0)
            p.drawArc(ring, 90 * 16, -int(std::lround(f * 360 * 16)));
        p.setFont(gaugeFont());
        p.setPen(st::black87);
        const QSizeF size = figure_.size();
        p.drawStaticText(QPointF((width() - size.width()) / 2.0, (kGaugeSize - size.height()) / 2.0), figure_);
    } else {
        // One turn a second: 1250 ms gives 450 % 360 = 90 degrees. The start is negated so that
        // the quarter arc turns clockwise.
        const int start = int((Spinner::instance().elapsed() * 360 / 1000) % 360);
        p.drawArc(ring, -start * 16, 90 * 16);
    }
}

// --- StatusLogView ---

namespace {

const QFont& logFont()
{
    static const QFont f = [] {
        QFont font;
        font.setPixelSize(kLogText);
        return font;
    }();
    return f;
}

const QFont& tagFont()
{
    static const QFont f = [] {
        QFont font;
        font.setPixelSize(kTagText);
        return font;
    }();
    return f;
}

// Wrapped as a plain text editor wraps: at word boundaries, inside a word too long for the line.
QTextOption logTextOption()
{
    QTextOption o;
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return o;
}

// Wraps the layout to width and hands over each line while the layout is still open, so the caller
// can place it. layOut() and paintEvent() both come through here, which keeps the lines counted
// equal to the lines drawn.
template <typename Each>
void eachLine(QTextLayout& layout, int width, Each each)
{
    layout.setFont(logFont());
    layout.setTextOption(logTextOption());
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        // Has to be set before the next createLine(), because the width decides where this line
        // ends and the next begins.
        line.setLineWidth(width);
        each(line);
    }
    layout.endLayout();
}

} // namespace

StatusLogView::StatusLogView(QWidget* parent)
    : SheetFree(parent)
{
    setCursor(Qt::PointingHandCursor);
    // The scroll bar takes the colours a text box of white on black hands its children.
    QPalette pal = palette();
    pal.setColor(QPalette::Base, kLogBg);
    pal.setColor(QPalette::Text, Qt::white);
    setPalette(pal);
}

// New text scrolls to the end even when the user had scrolled up; the same text again leaves the
// position alone.
void StatusLogView::setLog(const QString& title, const QString& text)
{
    if (title != title_) {
        title_ = title;
        tagWidth_ = QFontMetrics(tagFont()).horizontalAdvance(title_) + 2 * kTagSidePadding;
        update(tagRect());
    }
    if (text == text_)
        return;
    // paragraphs_ holds views into text_, not copies, so text_ is set first and must not change
    // without rebuilding them. A carriage return before the line break is cut off.
    text_ = text;
    paragraphs_.clear();
    for (QStringView line : QStringView(text_).split(u'\n'))
        paragraphs_ << (line.endsWith(u'\r') ? line.chopped(1) : line);
    layOut();
    scrollTo(lastTopLine());
    update();
}

QRect StatusLogView::textRect() const { return rect().marginsRemoved(kLogInsets); }
QRect StatusLogView::tagRect() const { return QRect(0, 0, tagWidth_, kTagHeight); }

// Depends on scrolls_, so the result changes within layOut(). The floor of 1 keeps the width
// positive in a very narrow view.
int StatusLogView::wrapWidth() const
{
    return std::max(1, textRect().width() - 2 * kLogMargin - (scrolls_ && bar_ ? bar_->width() : 0));
}

int StatusLogView::shownLines() const { return fitLines_; }
// With 20 lines of which 4 fit, the last top line is 16.
int StatusLogView::lastTopLine() const { return lineTotal_ - fitLines_; }

// Counts the wrapped lines of every paragraph and their heights (a line with Chinese in it is taller); more than
// fit leave room for the scroll bar, as the editor did. Scrolling is by whole lines: at the end, the last lines
// that fit whole show.
void StatusLogView::layOut()
{
    auto count = [this] {
        lineCounts_.clear();
        lineHeights_.clear();
        for (QStringView para : std::as_const(paragraphs_)) {
            QTextLayout layout(para.toString());
            int n = 0;
            eachLine(layout, wrapWidth(), [&](QTextLine& line) {
                ++n;
                lineHeights_ << line.height();
            });
            lineCounts_ << n;
        }
        lineTotal_ = int(lineHeights_.size());
        // In the card's log area of 88 the insets leave 70 and the margins 62, enough for 4 lines
        // of 15.
        const qreal room = textRect().height() - 2 * kLogMargin;
        qreal used = 0;
        fitLines_ = 0;
        // Counts from the last line upwards, because heights differ and it is the end of the log
        // that has to show whole.
        for (auto h = lineHeights_.crbegin(); h != lineHeights_.crend() && used + *h <= room; ++h, ++fitLines_)
            used += *h;
        // One line counts as fitting even in a view too low for it, so lastTopLine() still points
        // at a line. Without lines both bounds are 0.
        fitLines_ = std::clamp(fitLines_, std::min(1, lineTotal_), lineTotal_);
    };
    // The first count runs without the bar. Only when the lines do not fit is the bar switched on
    // and everything wrapped again, since the narrower width can give more lines.
    scrolls_ = false;
    count();
    if (fitLines_ < lineTotal_) {
        scrolls_ = true;
        if (!bar_) {
            bar_ = new QScrollBar(Qt::Vertical, this);
            bar_->setProperty("tone", QStringLiteral("dark")); // the log box is black
            bar_->setSingleStep(1);
            // The second count reads the bar's width through wrapWidth(), so the bar is sized
            // before syncBar() places it.
            bar_->resize(bar_->sizeHint().width(), textRect().height());
            connect(bar_, &QScrollBar::valueChanged, this, [this](int v) { scrollTo(v); });
        }
        count();
    }
    syncBar();
}

void StatusLogView::syncBar()
{
    if (!bar_)
        return;
    bar_->setVisible(scrolls_);
    const QRect area = textRect();
    // right() is the last pixel inside, hence the + 1: an area from 6 with a width of 350 ends at
    // 355, and a bar of 12 starts at 344.
    bar_->setGeometry(area.right() + 1 - bar_->width(), area.top(), bar_->width(), area.height());
    // Without the blocker, a changed range or value would emit valueChanged and come back through
    // scrollTo() to this method.
    const QSignalBlocker quiet(bar_);
    bar_->setRange(0, lastTopLine());
    bar_->setPageStep(shownLines());
    bar_->setValue(topLine_);
}

// atEnd_ is noted even when nothing moves, because resizeEvent() relies on it. The bar's own value
// is compared too, since a changed range may have moved it away from topLine_.
void StatusLogView::scrollTo(int line)
{
    line = std::clamp(line, 0, lastTopLine());
    atEnd_ = line == lastTopLine();
    if (line == topLine_ && (!bar_ || bar_->value() == line))
        return;
    topLine_ = line;
    syncBar();
    update(textRect());
}

bool StatusLogView::copiesAt(const QPoint& pos) const { return textRect().contains(pos) || tagRect().contains(pos); }

// A new width can change the line count. A view that stood at the end stays there; otherwise the
// top line keeps its number as far as that is still in range.
void StatusLogView::resizeEvent(QResizeEvent*)
{
    layOut();
    scrollTo(atEnd_ ? lastTopLine() : topLine_);
    syncBar();
}

void StatusLogView::wheelEvent(QWheelEvent* e)
{
    // Taken even at the ends of the log, so the wheel does not move on to the list behind.
    e->accept();
    // Touchpads can send less than a step at a time: three events of 50 make 150, which is one
    // step of 120 with 30 kept for later. A positive delta means up, hence the minus below.
    wheelRest_ += e->angleDelta().y();
    const int steps = wheelRest_ / QWheelEvent::DefaultDeltasPerStep;
    wheelRest_ -= steps * QWheelEvent::DefaultDeltasPerStep;
    scrollTo(topLine_ - steps * QApplication::wheelScrollLines());
}

// The copy itself happens on release, in ServerStatusCard::eventFilter(), by the same copiesAt()
// test.
void StatusLogView::mousePressEvent(QMouseEvent* e)
{
    // Outside the text and the tag the press is the row's, which opens the server's sites.
    e->setAccepted(copiesAt(e->position().toPoint()));
}

void StatusLogView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 6, 6);
    p.fillPath(box, kLogBg);

    const QRect area = textRect();
    p.save();
    // The skipped lines of the first paragraph are drawn above this area, and the clip keeps them
    // out of sight.
    p.setClipRect(area);
    p.setPen(Qt::white);
    // Finds the paragraph of the first shown line, then lays out only the paragraphs in view.
    int para = 0;
    int skip = topLine_;
    // With paragraphs of 3, 1 and 5 lines and a top line of 5, skip goes from 5 to 2 to 1 and
    // stops in the third paragraph with one line left to skip.
    while (para < lineCounts_.size() && skip >= lineCounts_[para])
        skip -= lineCounts_[para++];
    // The top margin shows at the log's start only: scrolled, the first shown line sits at the top, as in the editor.
    qreal y = area.top() + (topLine_ == 0 ? kLogMargin : 0);
    const int width = wrapWidth();
    for (; para < paragraphs_.size() && y < area.bottom(); ++para) {
        QTextLayout layout(paragraphs_[para].toString());
        qreal lineY = 0;
        int index = 0;
        qreal skipped = 0;
        eachLine(layout, width, [&](QTextLine& line) {
            line.setPosition(QPointF(0, lineY));
            lineY += line.height();
            // skipped ends as the height of the lines above the first shown one. Drawing starts
            // that much higher, so the first shown line lands on y.
            if (index++ < skip)
                skipped = lineY;
        });
        layout.draw(&p, QPointF(area.left() + kLogMargin, y - skipped));
        y += lineY - skipped;
        // Only the first paragraph in view is entered partway.
        skip = 0;
    }
    p.restore();

    // Drawn last and outside the clip: the tag is 16 high while the text area starts at 14, so the
    // tag lies over its top edge.
    if (!title_.isEmpty()) {
        QPainterPath tag;
        tag.addRoundedRect(QRectF(tagRect()), 4, 4);
        p.fillPath(tag, kTagBg);
        p.setFont(tagFont());
        p.setPen(Qt::white);
        p.drawText(tagRect(), Qt::AlignCenter, title_);
    }
}

// --- ServerStatusCard ---

ServerStatusCard::ServerStatusCard(const Json& server, ScrollChanged onListScrollChanged, QWidget* parent)
    : SheetFree(parent)
    , server_(server.is_object() ? server : Json::object())
    , onListScrollChanged_(std::move(onListScrollChanged))
{
    setObjectName(QStringLiteral("serverStatusCard"));
    setFixedHeight(kServerStatusCardCardHeight);
    QHBoxLayout* row = lay::row(this);
    row->setContentsMargins(kCardInsets);
    row->addStretch(1);
    // Each gauge paints its caption too: a card is a few widgets, and a changed caption never relays anything out.
    for (int i = 0; i < 3; ++i) {
        gauges_[i] = new StatusGauge;
        row->addWidget(gauges_[i]);
        row->addStretch(1);
    }
    gauges_[0]->setObjectName(QStringLiteral("loadGauge"));
    gauges_[1]->setObjectName(QStringLiteral("cpuGauge"));
    gauges_[2]->setObjectName(QStringLiteral("memGauge"));

    logArea_ = new PlainBox;
    logArea_->setObjectName(QStringLiteral("logArea"));
    // Fixed in both directions: switching between the facts and the log stays inside the card, never relaying
    // out the list around it.
    logArea_->setFixedSize(kLogAreaWidth, kServerStatusCardCardHeight - 2 * kServerStatusCardCardPadding);
    logStack_ = new QStackedLayout(logArea_);
    lay::flush(logStack_);

    facts_ = new StatusFacts;
    facts_->setObjectName(QStringLiteral("facts"));
    logStack_->addWidget(facts_);

    // The warning is in no layout, so the card follows the area's resizes itself.
    logArea_->installEventFilter(this);

    row->addWidget(logArea_);
    row->addStretch(1);

    socket_ = new ServerStatusSocket(this);
    connect(socket_, &ServerStatusSocket::frameReceived, this, &ServerStatusCard::handleFrame);
    connect(socket_, &ServerStatusSocket::errorReported, this, &ServerStatusCard::handleError);
    // The signals are connected and the card is filled before the socket starts, so the first
    // frame meets a finished card.
    render();
    socket_->start(server_);
}

ServerStatusCard::~ServerStatusCard()
{
    // The socket is a child, deleted only by the base class after this body, so it is disposed of
    // while the card is still whole. The callback below has to be callable for as long as cards
    // exist.
    socket_->dispose();
    // The list must not stay locked when the card goes while the pointer is over its log.
    if (pointerInLog_ && onListScrollChanged_)
        onListScrollChanged_(true);
}

// A record that is no object is ignored. state_ stays, so the figures and the log remain while the
// texts taken from the record change.
void ServerStatusCard::setServer(const Json& server)
{
    if (!server.is_object())
        return;
    server_ = server;
    socket_->update(server_);
    render();
}

void ServerStatusCard::handleFrame(const QString& text)
{
    if (applyStatusFrame(state_, server_, text))
        render();
}

void ServerStatusCard::handleError(const QString& error)
{
    applyStatusError(state_, error);
    render();
}

QString ServerStatusCard::loadCaption() const { return gauges_[0]->caption(); }
QString ServerStatusCard::cpuCaption() const { return gauges_[1]->caption(); }
QString ServerStatusCard::memCaption() const { return gauges_[2]->caption(); }
bool ServerStatusCard::showsLog() const { return logBox_ && logStack_->currentWidget() == logBox_; }
// isHidden() asks about the warning itself; isVisible() would also be false while the card is off
// screen.
bool ServerStatusCard::showsWarning() const { return warning_ && !warning_->isHidden(); }
QString ServerStatusCard::logTitle() const { return logBox_ ? logBox_->title() : QString(); }
QString ServerStatusCard::logText() const { return logBox_ ? logBox_->text() : QString(); }
// Joins the CPU and memory texts, which are painted side by side, so four stored lines give three.
QStringList ServerStatusCard::factLines() const
{
    const QStringList& f = facts_->lines();
    return {f.value(0), f.value(1) + " " + f.value(2), f.value(3)};
}

void ServerStatusCard::render()
{
    const ServerStatusCardState& s = state_;
    gauges_[0]->setFraction(s.loadFraction);
    gauges_[1]->setFraction(s.cpuFraction);
    gauges_[2]->setFraction(s.memFraction);
    gauges_[0]->setCaption(s.loadLabel);
    gauges_[1]->setCaption(qtextOf(server_, "cpu") + QStringLiteral("核CPU"));
    gauges_[2]->setCaption(s.memLabel);

    const bool hasLog = !s.logEntry.empty();
    if (hasLog) {
        if (!logBox_)
            buildLog();
        logBox_->setLog(qtextOf(s.logEntry, "title"), qtextOf(s.logEntry, "content"));
        logStack_->setCurrentWidget(logBox_);
    } else {
        facts_->setLines({QStringLiteral("主机：") + qtextOf(server_, "name") + ":" + qtextOf(server_, "port"),
                          QStringLiteral("CPU：") + qtextOf(server_, "cpu"),
                          QStringLiteral("内存：") + qtextOf(server_, "mem") + "G",
                          QStringLiteral("操作系统：") + qtextOf(server_, "os")});
        logStack_->setCurrentWidget(facts_);
        if (pointerInLog_) {
            // The log went away under the pointer: no leave event will come.
            pointerInLog_ = false;
            if (onListScrollChanged_)
                onListScrollChanged_(true);
        }
    }
    if (!s.panelAccountBound && !warning_)
        buildWarning();
    if (warning_)
        warning_->setVisible(!s.panelAccountBound);
    // Raised each time, because a log view built after the warning would otherwise lie above it.
    if (!s.panelAccountBound) {
        placeWarning();
        warning_->raise();
    }
}

// The log view is made with the first log: until then the card shows the facts.
void ServerStatusCard::buildLog()
{
    logBox_ = new StatusLogView;
    logBox_->setObjectName(QStringLiteral("logBox"));
    // Enter, leave and release on the view are handled in the card's eventFilter().
    logBox_->installEventFilter(this);
    logStack_->addWidget(logBox_);
}

// The warning is made the first time a frame asks for it: most cards never show one.
void ServerStatusCard::buildWarning()
{
    warning_ = new RoundedBox(kWarningBg);
    // A child of logArea_ but not a page of logStack_, so it covers facts and log alike.
    warning_->setParent(logArea_);
    warning_->setObjectName(QStringLiteral("panelWarning"));
    QVBoxLayout* warnLay = lay::column(warning_, kWarningGap);
    warnLay->setContentsMargins(kWarningInsets);
    TextView* warnText = buildPlainText(QStringLiteral("宝塔面板已安装，但是没有绑定账号！"), {.color = st::white, .maxLines = 2});
    warnText->setPixelSize(kWarningText);
    warnLay->addStretch(1);
    warnLay->addWidget(warnText, 0, Qt::AlignHCenter);
    QPointer<ServerStatusCard> self(this);
    bindButton_ = buildPrimaryButton(QStringLiteral("马上绑定"), [self] {
        if (self)
            launch(self->bindPanelAccountFromCard());
    });
    bindButton_->setObjectName(QStringLiteral("bindPanelButton"));
    warnLay->addWidget(bindButton_, 0, Qt::AlignHCenter);
    warnLay->addStretch(1);
}

void ServerStatusCard::placeWarning()
{
    if (warning_)
        warning_->setGeometry(logArea_->rect());
}

void ServerStatusCard::resizeEvent(QResizeEvent* e)
{
    SheetFree::resizeEvent(e);
    placeWarning();
}

bool ServerStatusCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == logArea_ && event->type() == QEvent::Resize) {
        placeWarning();
    } else if (watched == logBox_ && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        const bool inside = event->type() == QEvent::Enter;
        // Only a change is passed on, so the list gets each lock and each release once. render()
        // clears the flag itself when the log goes away.
        if (inside != pointerInLog_) {
            pointerInLog_ = inside;
            if (onListScrollChanged_)
                onListScrollChanged_(!inside);
        }
    } else if (watched == logBox_ && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton && logBox_->copiesAt(me->position().toPoint())) {
            copyStatusLog();
            return true;
        }
    }
    return SheetFree::eventFilter(watched, event);
}

// Copies from state_, so what a frame delivered is copied as its trimmed tail, without the line
// breaks that wrapping adds on screen.
void ServerStatusCard::copyStatusLog()
{
    QApplication::clipboard()->setText(qtextOf(state_.logEntry, "content"));
    showSuccessToast(QStringLiteral("日志已复制到粘贴板"));
}

// The card can be destroyed while the dialog is open, hence the check of self. Only a filled
// object counts as success. state_ is not changed here: the warning goes once a frame reports the
// account as bound.
QCoro::Task<> ServerStatusCard::bindPanelAccountFromCard()
{
    QPointer<ServerStatusCard> self(this);
    const int id = int(intOf(server_, "id"));
    std::optional<Json> result = co_await showPanelAccountBindDialog(this, id);
    if (!self)
        co_return;
    if (result && result->is_object() && !result->empty())
        showSuccessToast(QStringLiteral("宝塔账号绑定成功"));
}
