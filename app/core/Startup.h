#pragma once
// Start-up without widgets: the window options, the preferences store and the launch of the local backend.
#include "core/Platform.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <qcoro/qcorotask.h>

namespace startup {

struct WindowOptions {
    QSize size{1024, 750};
    QSize minimumSize{1024, 550};
    bool centred = true;        // on the display under the pointer
    bool skipTaskbar = false;   // shown in the taskbar
    QString title = QStringLiteral("Quembrit");
    bool titleBarHidden = true; // the application draws its own
};

const WindowOptions& windowOptions();
// Applies the options in order and then calls ready (the window is shown only from there).
void applyWindowOptions(platform::WindowManager& wm, const WindowOptions& options, const std::function<void()>& ready);
// The ready callback: show, then give the keyboard focus.
void showMainWindow(platform::WindowManager& wm);

// Opens the store at Preferences::defaultPath() once and keeps it in AppGlobals::appPreferences.
QCoro::Task<> loadPreferences();

// Where this installation keeps its backend: both files in data/assets beside the program.
struct BackendFiles {
    QString assetDir;
    QString library;     // libcorvisk.so
    QString program;     // tarnvoxel, the fallback
    QStringList ownPrograms; // what an earlier backend process may be running: the fallback and this application
};
BackendFiles backendFiles(const QString& programDir);

// Whether pid may be asked to end: a process of this user, not this one, running one of ownPrograms.
bool mayTerminate(qint64 pid, const QStringList& ownPrograms);

// Before the first request: a listener on the backend's port that another account owns is never sent to (every
// request carries the sign-in token). Sets portowner::refused() and a startErrorText that says why.
void checkBackendPortOwner();

// Replaces a backend left from an earlier run and starts this one: the library's "start", else the program,
// then startErrorText (with the library's reason on a line of its own when its start gave one). Never fails
// towards its caller.
QCoro::Task<> startBackend();
QCoro::Task<> startBackend(BackendFiles files);

// Whether the backend that startBackend launches listens yet, so the first sign-in check is not spent on a
// closed port. expectBackendLaunch() opens the question (before the first page is built); startBackend settles
// it once the library's server listens or could not, and at once when an earlier backend that is not ours keeps
// serving or the library gives no word (the fallback program, a library without "whenServing").
void expectBackendLaunch();
// Resolves when the question is settled, after backendWaitLimit() at the latest, and at once when none is open.
QCoro::Task<> untilBackendListens();
// The longest untilBackendListens() waits; tests shorten it.
std::chrono::milliseconds& backendWaitLimit();

} // namespace startup
