#pragma once
// The toolkit engine on Linux: loads the application library by absolute path from the program's data folder,
// gives it a view widget and the platform plugins, and calls its entry point once the engine runs.
#include "runner/Engine.h"
#include "runner/QtOs.h"
#include "runner/QtPlugins.h"

#include <QLibrary>
#include <QPointer>
#include <memory>

namespace runner {

using AppEntry = int (*)(int argc, char** argv, platform::Plugins* plugins, QWidget* view);

class QtEngine : public EngineApi {
public:
    // programDir: where the relative paths of the project start (the program's own folder).
    QtEngine(QtOs& os, QString programDir);
    ~QtEngine() override;

    bool createEngine(const Project& project) override;
    bool createViewController(int width, int height) override;
    WindowHandle viewWindow() override { return viewHandle_; }
    void forceRedraw() override;
    std::optional<std::intptr_t> handleTopLevelMessage(WindowHandle window, Message message,
                                                       const MessageArgs& args) override;
    void onNextFrame(std::function<void()> callback) override;
    void reloadSystemFonts() override;
    void registerPlugin(const std::string& name) override;
    void resyncStreams() override {}
    void destroyViewController() override;
    void destroyEngine() override;

    QString resolve(const QString& relative) const;

private:
    void runEntry();
    void drawFirstFrame();

    QtOs& os_;
    QString programDir_;
    QLibrary library_;
    AppEntry entry_ = nullptr;
    std::vector<std::string> arguments_;
    std::vector<char*> argv_;
    QPointer<QWidget> view_;
    WindowHandle viewHandle_ = 0;
    bool started_ = false;
    bool firstFrameDrawn_ = false;
    std::vector<std::function<void()>> frameCallbacks_;
    std::unique_ptr<QtWindowManager> windowManager_;
    std::unique_ptr<QtFileDrop> fileDrop_;
    std::unique_ptr<QtScreenInfo> screenInfo_;
    std::unique_ptr<QtUrlLauncher> urlLauncher_;
    platform::Plugins plugins_;
};

} // namespace runner
