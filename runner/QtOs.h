#pragma once
// The runner's system calls on Linux, with Qt: top-level widgets as windows, Qt events as window messages,
// QApplication's event loop as the message loop, a settings file in place of the registry value.
#include "runner/Os.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>

namespace runner {

class QtOs : public Os {
public:
    QtOs(int argc, char** argv);
    ~QtOs() override;

    bool attachParentConsole() override;
    bool debuggerPresent() override;
    bool allocConsole() override { return false; } // no console to create here
    bool reopenOnConsole(int) override { return true; }
    void duplicateFd(int, int) override {}
    void comInitialize() override {}
    void comUninitialize() override {}
    std::u16string commandLine() override { return commandLine_; }
    std::optional<std::vector<std::u16string>> splitCommandLine(const std::u16string& line) override;
    void releaseSplit() override {}
    bool registerWindowClass() override;
    void unregisterWindowClass() override;
    unsigned dpiNearestTo(QPoint physical) override;
    WindowHandle createWindow(const QString& title, QRect physical, HostWindow* owner) override;
    void destroyWindow(WindowHandle window) override;
    void setUserData(WindowHandle window, HostWindow* owner) override;
    HostWindow* userData(WindowHandle window) override;
    bool showWindow(WindowHandle window) override;
    void setWindowRect(WindowHandle window, QRect physical) override;
    QRect clientRect(WindowHandle window) override;
    void setParent(WindowHandle child, WindowHandle parent) override;
    void moveWindow(WindowHandle child, QRect physical) override;
    void setFocus(WindowHandle window) override;
    bool enableNonClientDpiScaling(WindowHandle) override { return true; } // Qt scales the frame itself
    std::optional<std::uint32_t> readAppsUseLightTheme() override;
    void setDarkTitleBar(WindowHandle window, bool dark) override;
    int runMessageLoop() override;
    void postQuit(int code) override;

    // A widget made elsewhere (the engine's view) gets a handle.
    WindowHandle adopt(QWidget* widget);
    QWidget* widget(WindowHandle window) const;
    // Where the theme value is kept, and its key.
    static QString themeSettingsPath();
    static QString themeKey();
    void deliver(WindowHandle window, Message message, const MessageArgs& args = {});

private:
    struct Slot {
        QPointer<QWidget> widget;
        HostWindow* owner = nullptr;
    };
    std::u16string commandLine_;
    std::map<WindowHandle, Slot> windows_;
    WindowHandle next_ = 1;
    bool classRegistered_ = false;
    bool quitPosted_ = false;
    int quitCode_ = 0;
};

} // namespace runner
