#pragma once
// One cache for images the application shows from the web (the rail logo, package and product pictures): one
// network manager for all of them (the network module's), http and https only, each image at most maxBytes,
// loaded asynchronously and once per address; the decoded pictures are kept within a memory bound.
#include <QCache>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <functional>

// A picture address as the network cache takes it: a path that begins with "/" lives on the backend.
QString imageAddress(const QString& image);

class ImageCache : public QObject {
    Q_OBJECT
public:
    static ImageCache& instance();
    static constexpr qint64 maxBytes = 4 * 1024 * 1024;

    // The picture when it is loaded already.
    std::optional<QPixmap> cached(const QString& address) const;
    // Calls done on the UI thread with the picture once it is loaded, unless context is gone by then; an address
    // that is not http(s), fails, is too large or is not an image calls nothing. A loaded picture answers at once.
    void fetch(const QString& address, QObject* context, std::function<void(const QPixmap&)> done);
    // Requests that went out (tests).
    int requestsSent() const { return requests_; }
    void clear();

private:
    ImageCache();
    struct Waiter {
        QPointer<QObject> context;
        std::function<void(const QPixmap&)> done;
    };
    QCache<QString, QPixmap> pictures_;
    QHash<QString, QList<Waiter>> pending_;
    int requests_ = 0;
};
