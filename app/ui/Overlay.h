#pragma once
// The one application-wide modal overlay: a loading indicator or an error, information or success message over
// the whole window, with a translucent mask that blocks everything behind it. One entry at a time.
#include "ui/SheetFree.h"
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <qcoro/qcorotask.h>

// Shows the loading form, with an optional status text under the indicator. While a request has waited for its
// reply longer than transport::noAnswerNoticeMs, the form says that the backend is not answering instead.
void showLoadingOverlay(const QString& text = {});
// Closes the loading form with the fade-out; resolves when it is closed. A message that replaced the loading
// form stays. Nothing shows: resolves at once.
QCoro::Task<> hideLoadingOverlay();
// The same closing step, fire and forget, for the end of a page's load.
void closeLoadingOverlay();
void showErrorToast(const QString& text);
void showInfoToast(const QString& text);
// Closes by itself after 2 seconds, or after the time its caller names (a path the user must read).
void showSuccessToast(const QString& text, int durationMs = 0);
// True from the moment a show installs an entry until its close has finished (fade-out included).
bool isOverlayShowing();
// The loading form with an icon font glyph (by its code point) in place of the indicator; like the indicator it
// does not close on a tap. Used for messages the application stays on.
void showLoadingOverlayWithIcon(std::uint32_t iconCode, const QString& text);
// Sets the overlay's look once at start: fading circle, dark box, size 45, corner radius 10, black mask,
// nothing behind reachable, no closing on a tap unless the form asks for it.
void configureLoadingOverlay();

// The widget that draws the overlay. AppRoot installs one over its whole area; tests may install one over any
// widget. Without an installed layer the operations keep their state but draw nothing.
class OverlayLayer : public SheetFree<QWidget> {
    Q_OBJECT
public:
    explicit OverlayLayer(QWidget* host);
    ~OverlayLayer() override;
    static OverlayLayer* current();

    // What shows now, for tests: "", "loading", "error", "info" or "success", and its text as shown.
    static QString currentForm();
    static QString currentText();
    // The icon code point of the entry, 0 for the fading-circle indicator or when nothing shows.
    static std::uint32_t currentIcon();
    // True while the close's fade-out runs.
    static bool isFading();
    // Height of a strip along the top of the host that the mask leaves reachable (the window's drawn title bar).
    void setReachableTopStrip(int height);
    // Shows, raises or hides itself to match the overlay's state.
    void sync();
    // Repaints the turning indicator only: the rest of a loading form does not change between two turns, and a
    // repaint of the whole mask redraws the whole window under it.
    void updateIndicator();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateMask();
    QWidget* host_;
    QRect indicator_; // where the indicator was drawn last
    int reachableTop_ = 0;
    bool pressed_ = false;
    QPointer<QWidget> focusBefore_;
};
