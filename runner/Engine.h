#pragma once
// The calls the runner makes into the UI toolkit's engine library, by role.
#include "runner/Os.h"

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace runner {

// What the engine is to run. The paths are relative to the program's folder.
struct Project {
    QString assetFolder;
    QString icuDataFile;
    QString appLibrary;
    QString entryPoint; // empty: the application's default entry point
    std::vector<std::string> arguments; // UTF-8
};

class EngineApi {
public:
    virtual ~EngineApi() = default;
    virtual bool createEngine(const Project& project) = 0;
    virtual bool createViewController(int width, int height) = 0;
    virtual WindowHandle viewWindow() = 0;
    virtual void forceRedraw() = 0;
    // The toolkit's own handling of a top-level window message: a result when it took the message.
    virtual std::optional<std::intptr_t> handleTopLevelMessage(WindowHandle window, Message message,
                                                               const MessageArgs& args) = 0;
    virtual void onNextFrame(std::function<void()> callback) = 0;
    virtual void reloadSystemFonts() = 0;
    virtual void registerPlugin(const std::string& name) = 0;
    virtual void resyncStreams() = 0;
    virtual void destroyViewController() = 0;
    virtual void destroyEngine() = 0;
};

} // namespace runner
