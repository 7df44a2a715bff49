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

void FileDropZone::dragEnterEvent(QDragEnterEvent* e)
{
    e->acceptProposedAction();
    if (onHover)
        onHover(true);
}

void FileDropZone::dragLeaveEvent(QDragLeaveEvent*)
{
    if (onHover)
        onHover(false);
}

void FileDropZone::dropEvent(QDropEvent* e)
{
    QStringList files;
    for (const QUrl& u : e->mimeData()->urls())
        if (u.isLocalFile())
            files << u.toLocalFile();
    e->acceptProposedAction();
    if (onHover)
        onHover(false);
    if (onDrop)
        onDrop(files);
}
