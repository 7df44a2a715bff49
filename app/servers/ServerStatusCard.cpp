#include "servers/ServerStatusCard.h"

#include "servers/PanelAccountBindDialog.h"
#include "servers/ServerStatusSocket.h"
#include "ui/Guard.h"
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
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr int kGaugeSize = 60;
constexpr int kGaugeColumn = 120;         // a gauge with its caption
constexpr int kLogAreaWidth = 3 * kGaugeColumn;
constexpr int kCardHeight = 96;
constexpr int kCardPadding = 4;
constexpr int kRingWidth = 5;
constexpr int kSpinFrameMs = 50;
constexpr int kFactText = 13;
constexpr int kFactHeight = 18;
constexpr int kCaptionHeight = 16;
constexpr int kLogText = 12;
constexpr int kWarningText = 14;
const QColor kTrack{0xEE, 0xEE, 0xEE};
const QColor kRingBlue{0x21, 0x96, 0xF3};
const QColor kLogBg{0, 0, 0};
const QColor kTagBg{0x60, 0x7D, 0x8B};     // blue grey
const QColor kWarningBg{0x21, 0x21, 0x21, 0xEE};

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
QString numberText(const Json& rec, std::string_view key)
{
    const auto v = numberAt(rec, key);
    if (!v)
        return qtextOf(rec, key);
    if (std::floor(*v) == *v && std::fabs(*v) < 1e15)
        return QString::number(qint64(*v));
    return QString::number(*v);
}

// Halves away from zero, as the figures are shown elsewhere.
long long roundedRatio(double part, double whole, double scale) { return std::llround(part / whole * scale); }

// Every spinning gauge shares one timer; it runs only while one of them is shown.
class Spinner : public QObject {
public:
    static Spinner& instance()
    {
        static Spinner s;
        return s;
    }
    void add(QWidget* w)
    {
        gauges_.insert(w);
        if (!timer_.isActive())
            timer_.start();
    }
    void remove(QWidget* w)
    {
        gauges_.remove(w);
        if (gauges_.isEmpty())
            timer_.stop();
    }
    qint64 elapsed() const { return clock_.elapsed(); }

private:
    Spinner()
    {
        clock_.start();
        timer_.setInterval(kSpinFrameMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : std::as_const(gauges_))
                w->update();
        });
    }
    QSet<QWidget*> gauges_;
    QTimer timer_;
    QElapsedTimer clock_;
};

// The small title tag over the log box's corner.
class LogTag : public QWidget {
public:
    explicit LogTag(QWidget* parent) : QWidget(parent) { setCursor(Qt::PointingHandCursor); }
    void setText(const QString& t)
    {
        text_ = t;
        QFont f = font();
        f.setPixelSize(11);
        setFont(f);
        resize(QFontMetrics(f).horizontalAdvance(t) + 10, 16);
        update();
    }
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 4, 4);
        p.fillPath(path, kTagBg);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

// A filled box with rounded corners: behind the log text, and the warning over the log area.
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

// Setting a text relays the whole list out: only when it changed (frames come every second for every card).
void setText(TextView* view, const QString& text)
{
    if (view->text() != text)
        view->setText(text);
}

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

bool applyStatusFrame(ServerStatusCardState& st, const Json& server, const QString& text)
{
    std::optional<Json> parsed = json::parse(text.toStdString());
    if (!parsed || !parsed->is_object())
        return false;
    const Json& frame = *parsed;
    const Json* logs = json::find(frame, "logs");
    st.logEntry = logs && logs->is_object() ? *logs : Json::object();
    st.loadFraction.reset();
    st.cpuFraction.reset();
    st.memFraction.reset();

    const Json* system = json::find(frame, "system");
    if (system && system->is_object()) {
        if (!json::has(*system, "msg")) {
            const Json cpu = listOf(*system, "cpu");
            if (!cpu.empty())
                if (auto c = number(cpu[0]))
                    st.cpuFraction = *c / 100.0;

            const Json mem = mapOf(*system, "mem");
            const auto used = numberAt(mem, "memRealUsed");
            const auto total = numberAt(mem, "memTotal");
            if (used && total && *total != 0) {
                st.memFraction = double(roundedRatio(*used, *total, 1000)) / 1000.0;
                st.memLabel = numberText(mem, "memRealUsed") + "/" + numberText(mem, "memTotal") + "(MB)";
            }

            const Json load = mapOf(*system, "load");
            const auto one = numberAt(load, "one");
            const auto max = numberAt(load, "max");
            if (one && max && *max != 0) {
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
        if (intOf(server, "bt_status", 1) == 0 || textOf(server, "panel_name") != "bt")
            st.panelAccountBound = true;
    }
    return true;
}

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

StatusGauge::StatusGauge(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(kGaugeSize, kGaugeSize);
}

StatusGauge::~StatusGauge() { Spinner::instance().remove(this); }

void StatusGauge::setFraction(const std::optional<double>& f)
{
    if (f == fraction_)
        return;
    fraction_ = f;
    syncSpin();
    update();
}

QColor StatusGauge::ringColor() const
{
    return fraction_ && *fraction_ > 0.8 ? st::red : kRingBlue;
}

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
    const QRectF ring = QRectF(rect()).adjusted(kRingWidth / 2.0 + 1, kRingWidth / 2.0 + 1, -kRingWidth / 2.0 - 1,
                                                -kRingWidth / 2.0 - 1);
    QPen track(kTrack, kRingWidth);
    p.setPen(track);
    p.drawEllipse(ring);
    QPen arc(ringColor(), kRingWidth, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arc);
    if (fraction_) {
        const double f = std::clamp(*fraction_, 0.0, 1.0);
        if (f > 0)
            p.drawArc(ring, 90 * 16, -int(std::lround(f * 360 * 16)));
        QFont font = p.font();
        font.setPixelSize(st::textSmall);
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(st::black87);
        p.drawText(rect(), Qt::AlignCenter, text());
    } else {
        const int start = int((Spinner::instance().elapsed() * 360 / 1000) % 360);
        p.drawArc(ring, -start * 16, 90 * 16);
    }
}

// --- ServerStatusCard ---

ServerStatusCard::ServerStatusCard(const Json& server, ScrollChanged onListScrollChanged, QWidget* parent)
    : QWidget(parent)
    , server_(server.is_object() ? server : Json::object())
    , onListScrollChanged_(std::move(onListScrollChanged))
{
    setObjectName(QStringLiteral("serverStatusCard"));
    setFixedHeight(kCardHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, kCardPadding, 0, kCardPadding);
    row->setSpacing(0);
    row->addStretch(1);
    for (int i = 0; i < 3; ++i) {
        auto* col = new QWidget;
        col->setFixedWidth(kGaugeColumn);
        auto* lay = new QVBoxLayout(col);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(4);
        gauges_[i] = new StatusGauge;
        captions_[i] = buildPlainText(QString(), {.maxLines = 1});
        captions_[i]->setPixelSize(st::textSmall);
        // A holder of fixed size keeps a changed caption from relaying out the whole list.
        auto* holder = new QWidget;
        holder->setFixedSize(kGaugeColumn, kCaptionHeight);
        auto* holderLay = new QHBoxLayout(holder);
        holderLay->setContentsMargins(0, 0, 0, 0);
        holderLay->addWidget(captions_[i], 0, Qt::AlignCenter);
        lay->addWidget(gauges_[i], 0, Qt::AlignHCenter);
        lay->addWidget(holder);
        row->addWidget(col);
        row->addStretch(1);
    }
    gauges_[0]->setObjectName(QStringLiteral("loadGauge"));
    gauges_[1]->setObjectName(QStringLiteral("cpuGauge"));
    gauges_[2]->setObjectName(QStringLiteral("memGauge"));

    logArea_ = new QWidget;
    logArea_->setObjectName(QStringLiteral("logArea"));
    // Fixed in both directions: switching between the facts and the log stays inside the card, never relaying
    // out the list around it.
    logArea_->setFixedSize(kLogAreaWidth, kCardHeight - 2 * kCardPadding);
    logStack_ = new QStackedLayout(logArea_);
    logStack_->setContentsMargins(0, 0, 0, 0);

    facts_ = new QWidget;
    auto* factLay = new QVBoxLayout(facts_);
    factLay->setContentsMargins(0, 0, 0, 0);
    factLay->setSpacing(4);
    auto fact = [](const char* name) {
        TextView* t = buildPlainText(QString(), {.color = st::black87, .maxLines = 1});
        t->setPixelSize(kFactText);
        t->setFixedHeight(kFactHeight);
        t->setObjectName(QLatin1String(name));
        return t;
    };
    factHost_ = fact("factHost");
    factCpu_ = fact("factCpu");
    factMem_ = fact("factMem");
    factOs_ = fact("factOs");
    auto* cpuMem = new QHBoxLayout;
    cpuMem->setSpacing(12);
    cpuMem->addWidget(factCpu_);
    cpuMem->addWidget(factMem_, 1);
    factLay->addStretch(1);
    factLay->addWidget(factHost_);
    factLay->addLayout(cpuMem);
    factLay->addWidget(factOs_);
    factLay->addStretch(1);
    logStack_->addWidget(facts_);

    logBox_ = new RoundedBox(kLogBg);
    logBox_->setObjectName(QStringLiteral("logBox"));
    auto* boxLay = new QVBoxLayout(logBox_);
    boxLay->setContentsMargins(6, 14, 4, 4);
    logContent_ = new QPlainTextEdit;
    logContent_->setObjectName(QStringLiteral("logContent"));
    logContent_->setReadOnly(true);
    logContent_->setFrameShape(QFrame::NoFrame);
    logContent_->setTextInteractionFlags(Qt::NoTextInteraction);
    logContent_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    logContent_->setCursor(Qt::PointingHandCursor);
    logContent_->viewport()->setCursor(Qt::PointingHandCursor);
    QPalette pal = logContent_->palette();
    pal.setColor(QPalette::Base, kLogBg);
    pal.setColor(QPalette::Text, Qt::white);
    logContent_->setPalette(pal);
    QFont logFont = logContent_->font();
    logFont.setPixelSize(kLogText);
    logContent_->setFont(logFont);
    logContent_->setMaximumBlockCount(200);
    boxLay->addWidget(logContent_);
    auto* tag = new LogTag(logBox_);
    tag->setObjectName(QStringLiteral("logTag"));
    tag->move(0, 0);
    logBox_->installEventFilter(this);
    logContent_->viewport()->installEventFilter(this);
    tag->installEventFilter(this);
    logStack_->addWidget(logBox_);

    warning_ = new RoundedBox(kWarningBg);
    warning_->setParent(logArea_);
    warning_->setObjectName(QStringLiteral("panelWarning"));
    auto* warnLay = new QVBoxLayout(warning_);
    warnLay->setContentsMargins(8, 6, 8, 6);
    warnLay->setSpacing(6);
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
    warning_->hide();
    logArea_->installEventFilter(this);

    row->addWidget(logArea_);
    row->addStretch(1);

    socket_ = new ServerStatusSocket(this);
    connect(socket_, &ServerStatusSocket::frameReceived, this, &ServerStatusCard::handleFrame);
    connect(socket_, &ServerStatusSocket::errorReported, this, &ServerStatusCard::handleError);
    render();
    socket_->start(server_);
}

ServerStatusCard::~ServerStatusCard()
{
    socket_->dispose();
    // The list must not stay locked when the card goes while the pointer is over its log.
    if (pointerInLog_ && onListScrollChanged_)
        onListScrollChanged_(true);
}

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

QString ServerStatusCard::loadCaption() const { return captions_[0]->text(); }
QString ServerStatusCard::cpuCaption() const { return captions_[1]->text(); }
QString ServerStatusCard::memCaption() const { return captions_[2]->text(); }
bool ServerStatusCard::showsLog() const { return logStack_->currentWidget() == logBox_; }
bool ServerStatusCard::showsWarning() const { return !warning_->isHidden(); }
QString ServerStatusCard::logTitle() const
{
    auto* tag = static_cast<LogTag*>(logBox_->findChild<QWidget*>(QStringLiteral("logTag")));
    return tag ? tag->text() : QString();
}
QString ServerStatusCard::logText() const { return logContent_->toPlainText(); }
QStringList ServerStatusCard::factLines() const
{
    return {factHost_->text(), factCpu_->text() + " " + factMem_->text(), factOs_->text()};
}

void ServerStatusCard::render()
{
    const ServerStatusCardState& s = state_;
    gauges_[0]->setFraction(s.loadFraction);
    gauges_[1]->setFraction(s.cpuFraction);
    gauges_[2]->setFraction(s.memFraction);
    setText(captions_[0], s.loadLabel);
    setText(captions_[1], qtextOf(server_, "cpu") + QStringLiteral("核CPU"));
    setText(captions_[2], s.memLabel);

    const bool hasLog = !s.logEntry.empty();
    if (hasLog) {
        auto* tag = static_cast<LogTag*>(logBox_->findChild<QWidget*>(QStringLiteral("logTag")));
        const QString title = qtextOf(s.logEntry, "title");
        if (tag && tag->text() != title)
            tag->setText(title);
        const QString content = qtextOf(s.logEntry, "content");
        if (content != shownLog_) {
            shownLog_ = content;
            logContent_->setPlainText(content);
            logContent_->verticalScrollBar()->setValue(logContent_->verticalScrollBar()->maximum());
        }
        logStack_->setCurrentWidget(logBox_);
    } else {
        setText(factHost_, QStringLiteral("主机：") + qtextOf(server_, "name") + ":" + qtextOf(server_, "port"));
        setText(factCpu_, QStringLiteral("CPU：") + qtextOf(server_, "cpu"));
        setText(factMem_, QStringLiteral("内存：") + qtextOf(server_, "mem") + "G");
        setText(factOs_, QStringLiteral("操作系统：") + qtextOf(server_, "os"));
        logStack_->setCurrentWidget(facts_);
        if (pointerInLog_) {
            // The log went away under the pointer: no leave event will come.
            pointerInLog_ = false;
            if (onListScrollChanged_)
                onListScrollChanged_(true);
        }
    }
    warning_->setVisible(!s.panelAccountBound);
    if (!s.panelAccountBound) {
        placeWarning();
        warning_->raise();
    }
}

void ServerStatusCard::placeWarning() { warning_->setGeometry(logArea_->rect()); }

void ServerStatusCard::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    placeWarning();
}

bool ServerStatusCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == logArea_ && event->type() == QEvent::Resize) {
        placeWarning();
    } else if (watched == logBox_ && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        const bool inside = event->type() == QEvent::Enter;
        if (inside != pointerInLog_) {
            pointerInLog_ = inside;
            if (onListScrollChanged_)
                onListScrollChanged_(!inside);
        }
    } else if (watched != logArea_ && watched != logBox_ && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
            copyStatusLog();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ServerStatusCard::copyStatusLog()
{
    QApplication::clipboard()->setText(qtextOf(state_.logEntry, "content"));
    showSuccessToast(QStringLiteral("日志已复制到粘贴板"));
}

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
