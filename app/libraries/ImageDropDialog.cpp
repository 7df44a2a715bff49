/*
 * Collects image files by drag and drop and returns their paths. The zone filters each drag event
 * through localFiles() and emits the paths on a drop; the dialog turns them into a JSON list and
 * finishes with it, and showImageDropDialog() turns that list back into strings.
 */
#include "libraries/ImageDropDialog.h"

#include "ui/IconCatalog.h"
#include "ui/Overlay.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

namespace {
constexpr int kZoneWidth = 320;
constexpr int kImageDropZoneHeight = 200;
constexpr int kImageDropIconSize = 80;
} // namespace

ImageDropZone::ImageDropZone(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dropZone"));
    setAcceptDrops(true);
    setFixedSize(kZoneWidth, kImageDropZoneHeight);
    auto* col = new QVBoxLayout(this);
    col->setAlignment(Qt::AlignCenter);
    icon_ = new QLabel(this);
    icon_->setAlignment(Qt::AlignCenter);
    col->addWidget(icon_, 0, Qt::AlignHCenter);
    col->addWidget(buildPlainText(QStringLiteral("请将图片拖到此处"), {.maxLines = 1}), 0, Qt::AlignHCenter);
    // Draws the first icon, so it has to follow the creation of icon_.
    setHover(false);
}

QStringList ImageDropZone::localFiles(const QMimeData* mime)
{
    QStringList files;
    if (!mime)
        return files;
    // Web addresses and empty paths are left out; a mixed drag still counts with its local files.
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files << url.toLocalFile();
    return files;
}

void ImageDropZone::setHover(bool hover)
{
    hover_ = hover;
    icon_->setPixmap(icons::pixmap(icon::addPhoto, kImageDropIconSize, hover ? st::black87 : st::grey));
}

void ImageDropZone::dragEnterEvent(QDragEnterEvent* e)
{
    // A drag without local files is refused on entry, so the zone does not light up for it.
    if (localFiles(e->mimeData()).isEmpty())
        return e->ignore();
    e->acceptProposedAction();
    setHover(true);
}

void ImageDropZone::dragMoveEvent(QDragMoveEvent* e)
{
    // Qt asks again on moves, so the answer has to match the one given on entry.
    if (localFiles(e->mimeData()).isEmpty())
        return e->ignore();
    e->acceptProposedAction();
}

void ImageDropZone::dragLeaveEvent(QDragLeaveEvent*)
{
    setHover(false);
}

void ImageDropZone::dropEvent(QDropEvent* e)
{
    // Qt sends no leave event after a drop, so the highlight is cleared here, even for a drop that
    // is then refused.
    setHover(false);
    const QStringList files = localFiles(e->mimeData());
    if (files.isEmpty())
        return e->ignore();
    e->acceptProposedAction();
    emit dropped(files);
}

ImageDropDialog::ImageDropDialog(QWidget* parent)
    : SimpleDialog(QStringLiteral("导入图片"), parent)
{
    setObjectName(QStringLiteral("imageDropDialog"));
    styleDialogSheet(this);
    zone_ = new ImageDropZone(this);
    contentLayout()->addWidget(zone_);
    connect(zone_, &ImageDropZone::dropped, this, [this](const QStringList& files) {
        // A further drop after the dialog has finished must not finish it again.
        if (isFinished())
            return;
        showLoadingOverlay(QStringLiteral("正在获取图片"));
        Json list = Json::array();
        for (const QString& f : files)
            list.push_back(json::s(f));
        finish(std::move(list));
        closeLoadingOverlay();
    });
}

QCoro::Task<QStringList> showImageDropDialog(QWidget* owner)
{
    std::optional<Json> r = co_await dialogs::showSheet(new ImageDropDialog, owner);
    QStringList files;
    // Closing without a drop gives no value, which becomes an empty list.
    if (r)
        for (const Json& f : json::asList(*r))
            if (auto t = json::toText(f))
                files << json::q(*t);
    co_return files;
}
