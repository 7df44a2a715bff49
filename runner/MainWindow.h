#pragma once
// The runner's one top-level window: hosts the toolkit's view, registers the platform plugins and shows itself
// once the first frame has been drawn.
#include "runner/Engine.h"
#include "runner/HostWindow.h"

#include <memory>

namespace runner {

// Owner of the engine and its view controller; releasing it destroys both.
class ViewHost {
public:
    ViewHost(EngineApi& engine, int width, int height, const Project& project);
    ~ViewHost();
    bool hasEngine() const { return engine_; }
    bool hasView() const { return view_ != 0; }
    WindowHandle viewWindow() const { return view_; }
    EngineApi& engine() { return api_; }

private:
    EngineApi& api_;
    bool engine_ = false;
    bool controller_ = false;
    WindowHandle view_ = 0;
};

class MainWindow : public HostWindow {
public:
    MainWindow(Os& os, EngineApi& engine, Project project);
    ~MainWindow() override;

    std::intptr_t handleMessage(WindowHandle window, Message message, const MessageArgs& args) override;
    bool hasViewHost() const { return viewHost_ != nullptr; }
    // Plugin names in the order they are registered.
    static const std::vector<std::string>& pluginNames();

protected:
    bool onCreated() override;
    void onDestroyed() override;

private:
    EngineApi& engine_;
    Project project_;
    std::unique_ptr<ViewHost> viewHost_;
};

} // namespace runner
