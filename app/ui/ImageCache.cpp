#include "ui/ImageCache.h"

#include "ui/BrowserLinks.h"

#include "core/AppGlobals.h"
#include "core/NetServices.h"

#include <QFutureWatcher>
#include <QImage>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace {
constexpr int kCacheKiB = 64 * 1024; // decoded pictures kept, in KiB
constexpr int kTimeoutMs = 15000;
} // namespace

ImageCache& ImageCache::instance()
{
    static ImageCache* cache = new ImageCache; // lives for the process, with its network manager
    return *cache;
}

ImageCache::ImageCache()
{
    pictures_.setMaxCost(kCacheKiB);
}

std::optional<QPixmap> ImageCache::cached(const QString& address) const
{
    if (const QPixmap* pm = pictures_.object(address))
        return *pm;
    return std::nullopt;
}

void ImageCache::clear()
{
    pictures_.clear();
}

void ImageCache::fetch(const QString& address, QObject* context, std::function<void(const QPixmap&)> done)
{
    // Only web images: an address from the backend must not reach local files or other schemes.
    if (address.isEmpty() || !isBrowserAddress(address) || !done)
        return;
    if (const QPixmap* pm = pictures_.object(address)) {
        done(*pm);
        return;
    }
    const bool inFlight = pending_.contains(address);
    pending_[address].append(Waiter{context, std::move(done)});
    if (inFlight)
        return;
    ++requests_;
    netservices::module().fetch(QUrl(address), maxBytes, kTimeoutMs, this, [this, address](std::optional<QByteArray> bytes) {
        if (!bytes) {
            pending_.remove(address);
            return;
        }
        // Decoded on a worker: a page of pictures arriving together held the UI thread for tens of ms (a fresh
        // start's home page decoded its covers during the loading form's fade-out).
        auto* decoding = new QFutureWatcher<QImage>(this);
        connect(decoding, &QFutureWatcherBase::finished, this, [this, address, decoding] {
            const QImage image = decoding->result();
            decoding->deleteLater();
            const QList<Waiter> waiters = pending_.take(address);
            if (image.isNull())
                return;
            const QPixmap pm = QPixmap::fromImage(image);
            pictures_.insert(address, new QPixmap(pm), qMax(1, int(pm.width() * pm.height() * 4 / 1024)));
            for (const Waiter& w : waiters)
                if (w.context)
                    w.done(pm);
        });
        decoding->setFuture(QtConcurrent::run([data = std::move(*bytes)] { return QImage::fromData(data); }));
    });
}

QString imageAddress(const QString& image)
{
    if (image.startsWith(u'/') && !image.startsWith(QLatin1String("//")))
        return AppGlobals::backendBaseUrl + image;
    return image;
}
