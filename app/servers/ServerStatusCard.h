#pragma once
// The live strip of a server row: load, CPU and memory as ring gauges, and beside them the panel's latest log or
// the server's facts, with a warning over them while a BaoTa panel runs without a bound vendor account. Status
// frames arrive over the card's own ServerStatusSocket.
#include "core/Json.h"
#include "ui/SheetFree.h"

#include <QPointer>
#include <QStaticText>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QPushButton;
class QScrollBar;
class QStackedLayout;
class StatusLogView;
class ServerStatusSocket;
class TextView;

// What the card shows, rebuilt from every frame.
struct ServerStatusCardState {
    Json logEntry = Json::object(); // "title" and "content"; empty: the server's facts show
    std::optional<double> loadFraction;
    QString loadLabel = QStringLiteral("负载状态");
    std::optional<double> cpuFraction;
    std::optional<double> memFraction;
    QString memLabel = QStringLiteral("内存");
    bool panelAccountBound = true;
};

// A frame longer than this (in characters) is dropped unread, with a warning: a status frame is a few hundred
// bytes plus a log, and parsing and laying out megabytes would hold the window.
inline constexpr qsizetype kMaxStatusFrameChars = qsizetype(1) << 20;
// Of a log, the card keeps its last lines (as many as its view holds) and at most this many bytes of them.
inline constexpr int kStatusLogLines = 200;
inline constexpr qsizetype kStatusLogBytes = 64 * 1024;

// One frame into the state. A text that is not a JSON object, or longer than kMaxStatusFrameChars, is ignored
// (false, nothing changed); a gauge whose figures are missing or whose full scale is 0 stays without a value.
bool applyStatusFrame(ServerStatusCardState& state, const Json& server, const QString& text);
// A failed socket: the log area says so; the gauges keep their values.
void applyStatusError(ServerStatusCardState& state, const QString& error);
// The centre text of a gauge: the fraction as a percentage with one decimal ("15.6%"); empty for none.
QString gaugeText(const std::optional<double>& fraction);

// A 60 x 60 ring on a light grey track, its caption under it: filled to the fraction (red above 0.8, else blue), or spinning without one.
class StatusGauge : public SheetFree<QWidget> {
    Q_OBJECT
public:
    explicit StatusGauge(QWidget* parent = nullptr);
    ~StatusGauge() override;
    void setFraction(const std::optional<double>& fraction);
    const std::optional<double>& fraction() const { return fraction_; }
    QString text() const { return gaugeText(fraction_); }
    QColor ringColor() const;
    bool isSpinning() const { return !fraction_.has_value(); }
    void setCaption(const QString& text);
    QString caption() const { return caption_.text(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void syncSpin();
    std::optional<double> fraction_;
    QStaticText figure_;
    QStaticText caption_;
};

class StatusFacts : public SheetFree<QWidget> {
    Q_OBJECT
public:
    explicit StatusFacts(QWidget* parent = nullptr);
    void setLines(const QStringList& lines);
    const QStringList& lines() const { return lines_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList lines_;
};

// The panel's log: a black box with the title tag in its corner and the log's lines under it, wrapped, the newest
// at the bottom; the wheel scrolls it by lines, and a scroll bar is made while the log is longer than the box.
// One painted widget in place of a text editor with its viewport, scroll bars and document: a list holds hundreds
// of cards.
class StatusLogView : public SheetFree<QWidget> {
    Q_OBJECT
public:
    explicit StatusLogView(QWidget* parent = nullptr);
    // A changed text shows its end.
    void setLog(const QString& title, const QString& text);
    const QString& title() const { return title_; }
    const QString& text() const { return text_; }
    int lineCount() const { return lineTotal_; }
    int firstShownLine() const { return topLine_; }
    int lastTopLine() const;
    QScrollBar* scrollBar() const { return bar_; } // nullptr while every line fits
    // The text and the tag: a click there copies the log; elsewhere it falls through to the row.
    bool copiesAt(const QPoint& pos) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QRect textRect() const;
    QRect tagRect() const;
    int wrapWidth() const;
    int shownLines() const;
    void layOut();
    void scrollTo(int line);
    void syncBar();
    QString title_;
    QString text_;
    QList<QStringView> paragraphs_;
    QList<int> lineCounts_;    // wrapped lines of each paragraph at wrapWidth()
    QList<qreal> lineHeights_; // of every wrapped line
    int lineTotal_ = 0;
    int fitLines_ = 0; // of the last lines, how many fit whole
    int topLine_ = 0;
    bool atEnd_ = true; // kept across a resize: the box gets its size after the first log
    int tagWidth_ = 0;
    bool scrolls_ = false; // more lines than fit: the scroll bar shows and the text leaves room for it
    int wheelRest_ = 0;
    QScrollBar* bar_ = nullptr;
};

class ServerStatusCard : public SheetFree<QWidget> {
    Q_OBJECT
public:
    using ScrollChanged = std::function<void(bool)>;
    ServerStatusCard(const Json& server, ScrollChanged onListScrollChanged, QWidget* parent = nullptr);
    ~ServerStatusCard() override;

    // The row's record at a redraw: the socket reconnects only when the server's address, port or password changed.
    void setServer(const Json& server);
    const Json& server() const { return server_; }
    const ServerStatusCardState& state() const { return state_; }
    ServerStatusSocket* socket() const { return socket_; }

    // Frame handling and drawing (the socket's signals land here; tests may call them directly).
    void handleFrame(const QString& text);
    void handleError(const QString& error);

    StatusGauge* loadGauge() const { return gauges_[0]; }
    StatusGauge* cpuGauge() const { return gauges_[1]; }
    StatusGauge* memGauge() const { return gauges_[2]; }
    QString loadCaption() const;
    QString cpuCaption() const;
    QString memCaption() const;
    bool showsLog() const;
    bool showsWarning() const;
    QString logTitle() const;
    QString logText() const;
    QStringList factLines() const;
    // nullptr until the first log arrives: most cards never show one for long, and the list holds hundreds.
    StatusLogView* logBox() const { return logBox_; }
    QPushButton* bindButton() const { return bindButton_; } // nullptr until a frame has asked for the warning

    void copyStatusLog();
    QCoro::Task<> bindPanelAccountFromCard();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void placeWarning();
    void buildWarning();
    void buildLog();

    Json server_;
    ScrollChanged onListScrollChanged_;
    ServerStatusCardState state_;
    ServerStatusSocket* socket_ = nullptr;
    StatusGauge* gauges_[3] = {};
    QWidget* logArea_ = nullptr;
    QStackedLayout* logStack_ = nullptr;
    StatusFacts* facts_ = nullptr;
    StatusLogView* logBox_ = nullptr;
    QWidget* warning_ = nullptr;
    QPushButton* bindButton_ = nullptr;
    bool pointerInLog_ = false;
};
