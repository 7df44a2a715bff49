#pragma once
// The application's own title bar (the window has no system one): a drag stretch and the minimise, maximise or
// restore, and close buttons. Closing goes through the exit request, which stops the local backend first; the
// handler for the window system's own exit request is installed once by the application (ExitRequest.h).
#include "ui/SheetFree.h"
#include <QWidget>

class IconButton;
class WindowDragArea;

class WindowTitleBar : public SheetFree<QWidget> {
    Q_OBJECT
public:
    explicit WindowTitleBar(QWidget* parent = nullptr);
    ~WindowTitleBar() override;

    bool isMaximized() const { return isMaximized_; }
    void toggleMaximize();
    IconButton* minimizeButton() const { return minimize_; }
    IconButton* maximizeButton() const { return maximize_; }
    IconButton* closeButton() const { return close_; }
    WindowDragArea* dragArea() const { return drag_; }

    // Live title bars, for the shared window listeners.
    static QList<WindowTitleBar*> all();

private:
    friend void setTitleBarsMaximized(bool maximized);
    void setMaximized(bool maximized);

    bool isMaximized_ = false;
    WindowDragArea* drag_ = nullptr;
    IconButton* minimize_ = nullptr;
    IconButton* maximize_ = nullptr;
    IconButton* close_ = nullptr;
};

// Tells every live title bar whether the window is maximised.
void setTitleBarsMaximized(bool maximized);

// Maximises the window, or restores it when it is maximised (a caption's double click); every bar follows.
void toggleWindowMaximized();

// The close button's action: the application's exit request (closeApplication), started without awaiting it.
void exitApplication();
