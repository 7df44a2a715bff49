#pragma once
// The one application-wide modal overlay: a loading indicator or an error, information or success message over
// the whole window, with a translucent mask that blocks everything behind it. One entry at a time.
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

// Shows the loading form, with an optional status text under the indicator.
void showLoadingOverlay(const QString& text = {});
// Closes the loading form with the fade-out; resolves when it is closed. A message that replaced the loading
// form stays. Nothing shows: resolves at once.
QCoro::Task<> hideLoadingOverlay();
// The same closing step, fire and forget, for the end of a page's load.
void closeLoadingOverlay();
void showErrorToast(const QString& text);
void showInfoToast(const QString& text);
// Closes by itself after 2 seconds.
void showSuccessToast(const QString& text);
// True from the moment a show installs an entry until its close has finished (fade-out included).
bool isOverlayShowing();

// The widget that draws the overlay. AppRoot installs one over its whole area; tests may install one over any
// widget. Without an installed layer the operations keep their state but draw nothing.
class OverlayLayer : public QWidget {
    Q_OBJECT
public:
    explicit OverlayLayer(QWidget* host);
    ~OverlayLayer() override;
    static OverlayLayer* current();

    // What shows now, for tests: "", "loading", "error", "info" or "success", and its text.
    static QString currentForm();
    static QString currentText();
};
