#pragma once
// The live strip of a server row: load, CPU and memory as ring gauges, and beside them the panel's latest log or
// the server's facts, with a warning over them while a BaoTa panel runs without a bound vendor account. Status
// frames arrive over the card's own ServerStatusSocket.
#include "core/Json.h"

#include <QPointer>
#include <QStaticText>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QPlainTextEdit;
class QPushButton;
class QStackedLayout;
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
class StatusGauge : public QWidget {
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

class StatusFacts : public QWidget {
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

class ServerStatusCard : public QWidget {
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
    QWidget* logBox() const { return logBox_; }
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

    Json server_;
    ScrollChanged onListScrollChanged_;
    ServerStatusCardState state_;
    ServerStatusSocket* socket_ = nullptr;
    StatusGauge* gauges_[3] = {};
    QWidget* logArea_ = nullptr;
    QStackedLayout* logStack_ = nullptr;
    StatusFacts* facts_ = nullptr;
    QWidget* logBox_ = nullptr;
    QWidget* logTag_ = nullptr;
    QPlainTextEdit* logContent_ = nullptr;
    QWidget* warning_ = nullptr;
    QPushButton* bindButton_ = nullptr;
    QString shownLog_;
    bool pointerInLog_ = false;
};
