#pragma once
// An area local files are dragged onto: it reports files hovering over it and the dropped files' local paths.
// Drags that carry no local file are refused.
#include <QFrame>
#include <QStringList>
#include <functional>

class QMimeData;

class FileDropZone : public QFrame {
    Q_OBJECT
public:
    explicit FileDropZone(QWidget* parent = nullptr);
    std::function<void(bool)> onHover;
    std::function<void(QStringList)> onDrop;
    // The local files a drag carries; empty for one that carries none.
    static QStringList localFiles(const QMimeData* mime);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
