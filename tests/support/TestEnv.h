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

// Call first in initTestCase(): redirects every standard folder into ~/.qttest and empties ours.
inline void isolate()
{
    QStandardPaths::setTestModeEnabled(true);
    QDir(keyfiles::configDir()).removeRecursively();
    QDir(keyfiles::dataDir()).removeRecursively();
}

// A fresh store installed as AppGlobals::appPreferences, globals reset, base address set.
struct Session {
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    explicit Session(const QString& baseUrl = {})
    {
        AppGlobals::reset();
        prefs = std::make_unique<Preferences>(dir.filePath("preferences.json"));
        prefs->load();
        AppGlobals::appPreferences = prefs.get();
        if (!baseUrl.isEmpty())
            AppGlobals::backendBaseUrl = baseUrl;
    }
    ~Session() { AppGlobals::appPreferences = nullptr; }
};

template <typename T> T run(QCoro::Task<T>&& task) { return QCoro::waitFor(std::move(task)); }

} // namespace testenv
