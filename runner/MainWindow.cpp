/*
 * Builds the toolkit's view inside the window and takes it down again with the engine. The base
 * class's create() calls onCreated, which makes the engine and view, registers the plugins,
 * attaches the view and asks for a frame whose callback shows the window. While viewHost_ is set,
 * messages go to the engine first and reach HostWindow only if it declines them.
 */
#include "runner/MainWindow.h"

#include <iostream>

namespace runner {

ViewHost::ViewHost(EngineApi& engine, int width, int height, const Project& project) : api_(engine)
{
    // Each flag is set only when its step succeeded, so after a failure the destructor releases
    // just what was made, the controller before the engine.
    engine_ = api_.createEngine(project);
    if (!engine_)
        return;
    controller_ = api_.createViewController(width, height);
    if (!controller_) {
        std::cerr << "Failed to create view controller." << std::endl;
        return;
    }
    view_ = api_.viewWindow();
}

ViewHost::~ViewHost()
{
    if (controller_)
        api_.destroyViewController();
    if (engine_)
        api_.destroyEngine();
}

MainWindow::MainWindow(Os& os, EngineApi& engine, Project project)
    : HostWindow(os), engine_(engine), project_(std::move(project))
{
}

MainWindow::~MainWindow()
{
    // Released here because the base destructor's destroy() no longer reaches this class's
    // onDestroyed.
    viewHost_.reset();
}

const std::vector<std::string>& MainWindow::pluginNames()
{
    static const std::vector<std::string> names = {"FileDropPlugin", "ScreenInfoPlugin", "UrlLauncherPlugin",
                                                   "WindowManagerPlugin"};
    return names;
}

bool MainWindow::onCreated()
{
    if (!HostWindow::onCreated())
        return false;
    const QRect client = clientArea();
    viewHost_ = std::make_unique<ViewHost>(engine_, client.width(), client.height(), project_);
    if (!viewHost_->hasEngine() || !viewHost_->hasView())
        return false;
    for (const std::string& name : pluginNames())
        engine_.registerPlugin(name);
    attachContent(viewHost_->viewWindow());
    // Only later frames are drawn to a visible window; the first one shows it, once.
    engine_.onNextFrame([this] { show(); });
    engine_.forceRedraw();
    return true;
}

void MainWindow::onDestroyed()
{
    // viewHost_ is emptied before the engine goes, so a message arriving meanwhile bypasses the
    // engine and a repeated call releases nothing twice.
    if (viewHost_) {
        auto released = std::move(viewHost_);
        released.reset();
    }
    HostWindow::onDestroyed();
}

std::intptr_t MainWindow::handleMessage(WindowHandle window, Message message, const MessageArgs& args)
{
    if (viewHost_) {
        if (auto result = engine_.handleTopLevelMessage(window, message, args))
            return *result;
    }
    if (message == Message::FontChange && viewHost_)
        engine_.reloadSystemFonts();
    return HostWindow::handleMessage(window, message, args);
}

} // namespace runner
