/*
 * Loads the shared network library on first use and hands callers its table of function pointers.
 * module() keeps the result of load() in a static, so a failed load is settled once and not tried
 * again in this process. If the library or its entry point can't be had, load() returns a table of
 * fallback functions with the same signatures, so callers need no null check on the table.
 */
#include "core/NetServices.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <atomic>
#include <dlfcn.h>

namespace netservices {
namespace {

std::atomic<bool> loaded{false};

QCoro::Task<PostOutcome> postUnavailable(QUrl, QByteArray, QIODevice*, qint64)
{
    // Status stays 0 and errored stays false, so a caller has to recognise this failure by the
    // status.
    co_return PostOutcome{};
}

WebChannel* noChannel(QObject*) { return nullptr; }

void noFetch(QUrl, qint64, int, QObject* context, FetchDone done)
{
    // done runs before this function returns, so a caller must have its state ready before it asks
    // for a fetch.
    if (context && done)
        done(std::nullopt);
}

QByteArray noRandom(int)
{
    qFatal("no random source");
    return {};
}

std::optional<QByteArray> noCbc(const QByteArray&, const QByteArray&, const QByteArray&) { return std::nullopt; }
std::optional<QByteArray> noGcm(const QByteArray&, const QByteArray&) { return std::nullopt; }

const Module kUnavailable{postUnavailable, noChannel, noFetch, noRandom, noCbc, noCbc, noGcm, noGcm};

// Beside this library: the build and the installed program keep both in one folder.
QString modulePath()
{
    Dl_info info{};
    // dladdr finds the file that holds this very function, which gives the folder whatever the
    // working directory is.
    if (::dladdr(reinterpret_cast<void*>(&modulePath), &info) && info.dli_fname)
        return QFileInfo(QFile::decodeName(info.dli_fname)).absoluteDir().filePath(QStringLiteral("libappnet.so"));
    return QStringLiteral("libappnet.so");
}

const Module* load()
{
    auto* lib = new QLibrary(modulePath()); // stays loaded for the whole run
    lib->setLoadHints(QLibrary::PreventUnloadHint);
    auto entry = lib->load() ? reinterpret_cast<TarnvoxelNetModuleFn>(lib->resolve("tarnvoxel_net_module")) : nullptr;
    const Module* m = entry ? entry() : nullptr;
    if (!m) {
        qWarning().noquote() << "network module not loaded:" << lib->errorString();
        // Deleted only after errorString() has been read from it; on success the object is kept on
        // purpose.
        delete lib;
        return &kUnavailable;
    }
    loaded = true;
    return m;
}

} // namespace

const Module& module()
{
    // Initialisation of a local static is thread-safe: threads arriving together wait for one
    // load().
    static const Module* m = load();
    return *m;
}

// Only reads the flag and never triggers a load; it stays false when the fallback table is in use.
bool isLoaded() { return loaded; }

} // namespace netservices
