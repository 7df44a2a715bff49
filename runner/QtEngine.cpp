#include "runner/QtEngine.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QTimer>
#include <iostream>

namespace runner {

QtEngine::QtEngine(QtOs& os, QString programDir) : os_(os), programDir_(std::move(programDir)) {}

QtEngine::~QtEngine()
{
    destroyViewController();
}

QString QtEngine::resolve(const QString& relative) const
{
    return QDir::cleanPath(QDir(programDir_).absoluteFilePath(relative));
}

bool QtEngine::createEngine(const Project& project)
{
    const QString path = resolve(project.appLibrary);
    const QFileInfo info(path);
    // Only the library of this installation: an absolute path inside the program's own data folder.
    if (!info.isAbsolute() || !info.isFile()) {
        std::cerr << "Application library not found: " << path.toStdString() << std::endl;
        return false;
    }
    library_.setFileName(info.absoluteFilePath());
    if (!library_.load()) {
        std::cerr << "Application library not loaded: " << library_.errorString().toStdString() << std::endl;
        return false;
    }
    const char* name = project.entryPoint.isEmpty() ? "tarnvoxelAppMain" : nullptr;
    const QByteArray custom = project.entryPoint.toUtf8();
    entry_ = reinterpret_cast<AppEntry>(library_.resolve(name ? name : custom.constData()));
    if (!entry_) {
        std::cerr << "Application entry point missing." << std::endl;
        return false;
    }
    arguments_ = project.arguments;
    return true;
}

bool QtEngine::createViewController(int width, int height)
{
    if (!entry_)
        return false;
    view_ = new QWidget;
    view_->setObjectName(QStringLiteral("toolkitView"));
    const double ratio = view_->devicePixelRatioF();
    view_->resize(int(width / ratio), int(height / ratio));
    viewHandle_ = os_.adopt(view_);
    return true;
}

void QtEngine::registerPlugin(const std::string& name)
{
    if (name == "FileDropPlugin") {
        fileDrop_ = std::make_unique<QtFileDrop>();
        plugins_.fileDrop = fileDrop_.get();
    } else if (name == "ScreenInfoPlugin") {
        screenInfo_ = std::make_unique<QtScreenInfo>();
        plugins_.screenInfo = screenInfo_.get();
    } else if (name == "UrlLauncherPlugin") {
        urlLauncher_ = std::make_unique<QtUrlLauncher>();
        plugins_.urlLauncher = urlLauncher_.get();
    } else if (name == "WindowManagerPlugin") {
        windowManager_ = std::make_unique<QtWindowManager>(view_);
        plugins_.windowManager = windowManager_.get();
    }
}

void QtEngine::forceRedraw()
{
    if (!started_) {
        started_ = true;
        // The engine runs the application's entry point from the event loop, after the plugins are in place.
        QTimer::singleShot(0, qApp, [this] { runEntry(); });
        return;
    }
    if (view_)
        view_->update();
}

void QtEngine::runEntry()
{
    if (!entry_ || !view_)
        return;
    argv_.clear();
    for (std::string& a : arguments_)
        argv_.push_back(a.data());
    argv_.push_back(nullptr);
    entry_(int(arguments_.size()), argv_.data(), &plugins_, view_);
    QTimer::singleShot(0, qApp, [this] { drawFirstFrame(); });
}

void QtEngine::drawFirstFrame()
{
    if (!view_ || firstFrameDrawn_)
        return;
    // Lay out once while hidden, so the window shows finished; its first paint is the one on screen (painting
    // into a hidden picture first cost a whole frame and its memory).
    view_->ensurePolished();
    if (view_->layout())
        view_->layout()->activate();
    firstFrameDrawn_ = true;
    auto callbacks = std::move(frameCallbacks_);
    frameCallbacks_.clear();
    for (auto& cb : callbacks)
        cb();
    if (windowManager_)
        windowManager_->firstFrameDrawn();
}

void QtEngine::onNextFrame(std::function<void()> callback)
{
    frameCallbacks_.push_back(std::move(callback));
}

std::optional<std::intptr_t> QtEngine::handleTopLevelMessage(WindowHandle, Message message, const MessageArgs&)
{
    // The window manager plugin takes the close request while the application has an exit handler.
    if (message == Message::Close && windowManager_ && windowManager_->interceptClose())
        return 0;
    return std::nullopt;
}

void QtEngine::reloadSystemFonts()
{
    if (view_) {
        view_->setFont(QApplication::font());
        view_->update();
    }
}

void QtEngine::destroyViewController()
{
    if (view_) {
        QWidget* v = view_;
        view_ = nullptr;
        v->hide();
        v->deleteLater();
    }
    viewHandle_ = 0;
}

void QtEngine::destroyEngine()
{
    plugins_ = platform::Plugins{};
    windowManager_.reset();
    fileDrop_.reset();
    screenInfo_.reset();
    urlLauncher_.reset();
    entry_ = nullptr;
    // The library stays loaded: objects it made may still be on their way out through the event loop.
}

} // namespace runner
