#pragma once
// Common set-up for tests: private standard folders, a fresh preferences store, globals pointed at a test backend.
#include "core/AppGlobals.h"
#include "core/KeyFiles.h"
#include "core/Preferences.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>
#include <qcoro/qcorotask.h>

namespace testenv {

// Call first in initTestCase(): every standard folder goes under a home of this process's own (test processes
// run in parallel and must not share key files), inside ~/.qttest as Qt's test mode puts it.
inline void isolate()
{
    static QTemporaryDir home(QDir::tempPath() + "/tarnvoxel-test-XXXXXX");
    qputenv("HOME", home.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    QDir(keyfiles::configDir()).removeRecursively();
    QDir(keyfiles::dataDir()).removeRecursively();
}

// A fresh store installed as AppGlobals::appPreferences, globals reset, base address set. The usage agreement of
// this version counts as accepted, so tests that reach the home page are not held by it; its own tests clear it.
struct Session {
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    explicit Session(const QString& baseUrl = {})
    {
        AppGlobals::reset();
        prefs = std::make_unique<Preferences>(dir.filePath("preferences.json"));
        prefs->load();
        prefs->setText("agree", AppGlobals::appVersion);
        AppGlobals::appPreferences = prefs.get();
        if (!baseUrl.isEmpty())
            AppGlobals::backendBaseUrl = baseUrl;
    }
    ~Session() { AppGlobals::appPreferences = nullptr; }
};

template <typename T> T run(QCoro::Task<T>&& task) { return QCoro::waitFor(std::move(task)); }

} // namespace testenv
