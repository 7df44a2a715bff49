#include "ui/Overlay.h"

#include "core/Completion.h"
#include "core/Transport.h"
#include "ui/IconCatalog.h"
#include "ui/Style.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <cmath>
#include <optional>
#include <vector>

namespace {

struct Style {
    int indicatorSize = 45;
    int radius = 10;
    QColor mask = st::overlayMask;
    QColor box = st::overlayBox;
    QColor foreground = Qt::white;
    int textPixelSize = 15;
};

struct Entry {
    QString form; // "loading", "error", "info", "success"
    QString text;
    std::uint32_t icon = 0; // 0: the fading-circle indicator
    bool closesOnTap = false;
    quint64 generation = 0;
    int durationMs = 0; // a success message's time on screen
};

const QString kNoAnswerText = QStringLiteral("后台服务没有响应，请稍候或重启软件");

constexpr int kFadeMs = st::fadeMs;
constexpr int kSuccessMs = st::successMs;

// The one overlay state of the process. The layer only draws it, so the operations work without a layer.
class OverlayState : public QObject {
public:
    OverlayState()
    {
        successTimer.setSingleShot(true);
        QObject::connect(&successTimer, &QTimer::timeout, this, [this] { close(); });
        spinTimer.setInterval(30);
        QObject::connect(&spinTimer, &QTimer::timeout, this, [this] {
            noticeNoAnswer();
            if (layer)
                layer->updateIndicator();
        });
        fade.setStartValue(1.0);
        fade.setEndValue(0.0);
        fade.setDuration(kFadeMs);
        QObject::connect(&fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            opacity = v.toDouble();
            repaint();
        });
        QObject::connect(&fade, &QVariantAnimation::finished, this, [this] { fadeFinished(); });
        clock.start();
    }

    void install(Entry e)
    {
        // A show during a fade cancels the fade; whoever awaited it sees the loading form gone.
        if (fading) {
            fading = false;
            fade.stop();
            releaseWaiters();
        }
        successTimer.stop();
        e.generation = ++generation;
        entry = std::move(e);
        opacity = 1.0;
        if (entry->form == QLatin1String("success"))
            successTimer.start(entry->durationMs > 0 ? entry->durationMs : kSuccessMs);
        changed();
    }

    void close()
    {
        if (!entry || fading)
            return;
        successTimer.stop();
        fading = true;
        fadeGeneration = entry->generation;
        fade.stop();
        fade.start();
        if (layer)
            layer->sync(); // the page under it takes input again while it fades
    }

    void fadeFinished()
    {
        if (!fading)
            return;
        fading = false;
        // Only the entry the fade was started for is cleared; a newer one stays.
        if (entry && entry->generation == fadeGeneration)
            entry.reset();
        opacity = 1.0;
        releaseWaiters();
        changed();
    }

    void releaseWaiters()
    {
        auto pending = std::move(waiters);
        waiters.clear();
        for (auto& w : pending)
            w.complete(true);
    }

    void changed();
    void repaint();
    // While the spinner shows: whether a request has waited past the notice time, so the form says why.
    void noticeNoAnswer()
    {
        const bool waitedLong = transport::longestWaitMs() >= transport::noAnswerNoticeMs;
        if (waitedLong != noAnswer) {
            noAnswer = waitedLong;
            if (layer)
                layer->update();
        }
    }
    // The text the entry shows now.
    QString shownText() const
    {
        if (!entry)
            return {};
        return noAnswer && entry->form == QLatin1String("loading") && entry->icon == 0 ? kNoAnswerText : entry->text;
    }

    Style style;
    std::optional<Entry> entry;
    bool fading = false;
    quint64 fadeGeneration = 0;
    quint64 generation = 0;
    double opacity = 1.0;
    bool noAnswer = false;
    QTimer successTimer;
    QTimer spinTimer;
    QVariantAnimation fade;
    QElapsedTimer clock;
    std::vector<Completion<bool>> waiters;
    QPointer<OverlayLayer> layer;
};

OverlayState& state()
{
    static OverlayState* s = new OverlayState; // lives for the whole run
    return *s;
}

bool isSpinnerShowing(const OverlayState& s)
{
    return s.entry && s.entry->form == QLatin1String("loading") && s.entry->icon == 0;
}

void OverlayState::changed()
{
    if (isSpinnerShowing(*this)) {
        noticeNoAnswer();
        if (!spinTimer.isActive())
            spinTimer.start();
    } else {
        spinTimer.stop();
        noAnswer = false;
    }
    if (layer)
        layer->sync();
}

void OverlayState::repaint()
{
    if (layer)
        layer->update();
}

void show(const QString& form, const QString& text, std::uint32_t icon, bool closesOnTap)
{
    state().install(Entry{form, text, icon, closesOnTap, 0});
}

void paintFadingCircle(QPainter& p, const QRectF& area, qint64 ms, const QColor& color)
{
    constexpr int kDots = 12;
    constexpr double kCycleMs = 1200.0;
    const double t = std::fmod(double(ms), kCycleMs) / kCycleMs;
    const double dot = area.width() * 0.15;
    const QPointF c = area.center();
    const double r = area.width() / 2.0 - dot / 2.0;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < kDots; ++i) {
        const double angle = 2.0 * M_PI * i / kDots - M_PI / 2.0;
        // Each dot lights up in turn and fades over the rest of the cycle.
        const double age = std::fmod(t - double(i) / kDots + 1.0, 1.0);
        QColor dc = color;
        dc.setAlphaF(float(std::max(0.0, 1.0 - age) * color.alphaF()));
        p.setBrush(dc);
        p.drawEllipse(QPointF(c.x() + r * std::cos(angle), c.y() + r * std::sin(angle)), dot / 2.0, dot / 2.0);
    }
}

} // namespace

void configureLoadingOverlay()
{
    Style& s = state().style;
    s.indicatorSize = 45;
    s.radius = 10;
    s.mask = st::overlayMask;
    s.box = st::overlayBox;
    s.foreground = Qt::white;
}

void showLoadingOverlay(const QString& text)
{
    show(QStringLiteral("loading"), text, 0, false);
}

void showLoadingOverlayWithIcon(std::uint32_t iconCode, const QString& text)
{
    show(QStringLiteral("loading"), text, iconCode, false);
}

QCoro::Task<> hideLoadingOverlay()
{
    OverlayState& s = state();
    if (!s.entry || s.entry->form != QLatin1String("loading"))
        co_return;
    Completion<bool> done;
    s.waiters.push_back(done);
    s.close();
    co_await done;
}

void closeLoadingOverlay()
{
    OverlayState& s = state();
    if (s.entry && s.entry->form == QLatin1String("loading"))
        s.close();
}

void showErrorToast(const QString& text)
{
    show(QStringLiteral("error"), text, icon::errorOutline, true);
}

void showInfoToast(const QString& text)
{
    show(QStringLiteral("info"), text, icon::infoOutline, true);
}

void showSuccessToast(const QString& text, int durationMs)
{
    state().install(Entry{QStringLiteral("success"), text, icon::done, true, 0, durationMs});
}

bool isOverlayShowing()
{
    return state().entry.has_value();
}

// ---------------------------------------------------------------------------------------------------------------

namespace {

// The narrowest width that wraps text into as few lines as `widest` does: the lines come out even, never a last
// line of one character. Kept for the last text, since the box is painted on every frame of the indicator.
int balancedWidth(const QFontMetrics& fm, const QString& text, int widest)
{
    static QString lastText;
    static int lastWidest = 0, lastHeight = 0, lastWidth = 0;
    const auto heightAt = [&](int w) {
        return fm.boundingRect(QRect(0, 0, w, 10000), Qt::AlignHCenter | Qt::TextWordWrap, text).height();
    };
    const int height = heightAt(widest);
    if (text == lastText && widest == lastWidest && height == lastHeight)
        return lastWidth;
    int lo = 1, hi = widest;
    if (height > fm.lineSpacing() * 3 / 2) { // more than one line
        lo = widest / 2;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (heightAt(mid) > height)
                lo = mid + 1;
            else
                hi = mid;
        }
    }
    lastText = text;
    lastWidest = widest;
    lastHeight = height;
    lastWidth = hi;
    return hi;
}

} // namespace

OverlayLayer::OverlayLayer(QWidget* host) : SheetFree(host), host_(host)
{
    setObjectName(QStringLiteral("overlayLayer"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(host->rect());
    host->installEventFilter(this);
    state().layer = this;
    sync();
}

OverlayLayer::~OverlayLayer()
{
    if (state().layer == this)
        state().layer = nullptr;
}

OverlayLayer* OverlayLayer::current()
{
    return state().layer;
}

QString OverlayLayer::currentForm()
{
    return state().entry ? state().entry->form : QString();
}

QString OverlayLayer::currentText()
{
    return state().shownText();
}

std::uint32_t OverlayLayer::currentIcon()
{
    return state().entry ? state().entry->icon : 0;
}

bool OverlayLayer::isFading()
{
    return state().fading;
}

void OverlayLayer::setReachableTopStrip(int height)
{
    reachableTop_ = std::max(0, height);
    updateMask();
}

void OverlayLayer::updateMask()
{
    if (reachableTop_ > 0)
        setMask(QRegion(rect()).subtracted(QRegion(0, 0, width(), reachableTop_)));
    else
        clearMask();
}

void OverlayLayer::sync()
{
    const OverlayState& s = state();
    if (s.entry) {
        if (!s.fading && !hasFocus()) {
            QWidget* f = QApplication::focusWidget();
            focusBefore_ = (f && f != this && host_->isAncestorOf(f)) ? f : nullptr;
        }
        setGeometry(host_->rect());
        updateMask();
        show();
        raise();
        // Fading, it is on its way out: clicks, the wheel and keys reach the page under it again, so a click
        // right after a load is not swallowed by the fade.
        setAttribute(Qt::WA_TransparentForMouseEvents, s.fading);
        if (!s.fading) {
            setFocus(Qt::OtherFocusReason);
        } else if (focusBefore_ && hasFocus()) {
            // Given back now, and not again at the end: a click during the fade may have moved it since. With
            // nothing to give back the layer keeps it, and hiding hands it on along the chain as before (to the
            // first field of a page built meanwhile).
            focusBefore_->setFocus(Qt::OtherFocusReason);
            focusBefore_ = nullptr;
        }
        update();
    } else if (!isHidden()) {
        // isHidden, not isVisible: a layer made before its window is shown is not visible yet, yet would show
        // (and catch every click) with the window unless hidden now.
        pressed_ = false;
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        hide();
        if (focusBefore_)
            focusBefore_->setFocus(Qt::OtherFocusReason);
        focusBefore_ = nullptr;
    }
}

bool OverlayLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == host_) {
        if (event->type() == QEvent::Resize) {
            setGeometry(host_->rect());
            updateMask();
        } else if (event->type() == QEvent::ChildAdded && isVisible()) {
            // Stay above anything the host gains later.
            QTimer::singleShot(0, this, [this] {
                if (isVisible())
                    raise();
            });
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool OverlayLayer::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        // Nothing behind the overlay may react: keys, Tab focus moves, shortcuts and the wheel stop here.
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonDblClick
            || event->type() == QEvent::Wheel) {
            event->accept();
            return true;
        }
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    default:
        return SheetFree::event(event);
    }
}

void OverlayLayer::keyPressEvent(QKeyEvent* event)
{
    event->accept();
}

void OverlayLayer::mousePressEvent(QMouseEvent* event)
{
    pressed_ = true;
    event->accept();
}

void OverlayLayer::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const bool tap = pressed_;
    pressed_ = false;
    OverlayState& s = state();
    if (tap && s.entry && s.entry->closesOnTap)
        s.close();
}

void OverlayLayer::updateIndicator()
{
    if (indicator_.isEmpty())
        update();
    else
        update(indicator_);
}

void OverlayLayer::paintEvent(QPaintEvent*)
{
    OverlayState& s = state();
    if (!s.entry)
        return;
    const Style& st = s.style;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(s.opacity);
    p.fillRect(rect(), st.mask);

    // The dark box: the icon, and the text under it wrapped to a readable width.
    QFont textFont = font();
    textFont.setPixelSize(st.textPixelSize);
    const QFontMetrics fm(textFont);
    const int padH = 20, padV = 15, gap = 10;
    const int maxTextWidth = std::max(120, std::min(width() * 7 / 10, 420));
    const QString text = s.shownText();
    QRect textRect;
    if (!text.isEmpty())
        textRect = fm.boundingRect(QRect(0, 0, balancedWidth(fm, text, maxTextWidth), 10000),
                                   Qt::AlignHCenter | Qt::TextWordWrap, text);
    const int contentW = std::max(st.indicatorSize, textRect.width());
    const int contentH = st.indicatorSize + (textRect.isNull() ? 0 : gap + textRect.height());
    const QSize boxSize(contentW + 2 * padH, contentH + 2 * padV);
    const QRect box(QPoint((width() - boxSize.width()) / 2, (height() - boxSize.height()) / 2), boxSize);
    QPainterPath path;
    path.addRoundedRect(box, st.radius, st.radius);
    p.fillPath(path, st.box);

    const QRect iconRect(box.left() + (box.width() - st.indicatorSize) / 2, box.top() + padV, st.indicatorSize,
                         st.indicatorSize);
    indicator_ = iconRect;
    if (s.entry->icon == 0) {
        paintFadingCircle(p, iconRect, s.clock.elapsed(), st.foreground);
    } else {
        const QPixmap pm = icons::pixmap(s.entry->icon, st.indicatorSize, st.foreground);
        p.drawPixmap(iconRect, pm);
    }
    if (!textRect.isNull()) {
        p.setPen(st.foreground);
        p.setFont(textFont);
        const QRect tr(box.left() + padH, iconRect.bottom() + 1 + gap, contentW, textRect.height());
        p.drawText(tr, Qt::AlignHCenter | Qt::TextWordWrap, text);
    }
}
