/*
 * Accepts drags that hold at least one local file and passes their paths to the owner's callbacks.
 * Enter, move and drop each read the paths again from the drag's data, and either callback may be
 * left unset.
 */
#include "sites/FileDropZone.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

FileDropZone::FileDropZone(QWidget* parent)
    : QFrame(parent)
{
    setAcceptDrops(true);
}

QStringList FileDropZone::localFiles(const QMimeData* mime)
{
    QStringList files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl& u : mime->urls())
        if (u.isLocalFile() && !u.toLocalFile().isEmpty())
            files << u.toLocalFile();
    return files;
}

// A drag that carries no local file (a piece of text, a web address) is not taken: the zone does not light up.
void FileDropZone::dragEnterEvent(QDragEnterEvent* e)
{
    if (localFiles(e->mimeData()).isEmpty())
        return e->ignore();
    e->acceptProposedAction();
    if (onHover)
        onHover(true);
}

void FileDropZone::dragMoveEvent(QDragMoveEvent* e)
{
    if (localFiles(e->mimeData()).isEmpty())
        return e->ignore();
    e->acceptProposedAction();
}

void FileDropZone::dragLeaveEvent(QDragLeaveEvent*)
{
    if (onHover)
        onHover(false);
}

void FileDropZone::dropEvent(QDropEvent* e)
{
    // Qt sends no leave event after a drop, so the hover state is ended here, even when the drop
    // is then refused.
    if (onHover)
        onHover(false);
    const QStringList files = localFiles(e->mimeData());
    if (files.isEmpty())
        return e->ignore();
    e->acceptProposedAction();
    if (onDrop)
        onDrop(files);
}
