#pragma once
// An area local files are dragged onto: it reports files hovering over it and the dropped files' local paths.
#include <QFrame>
#include <QStringList>
#include <functional>

class FileDropZone : public QFrame {
    Q_OBJECT
public:
    explicit FileDropZone(QWidget* parent = nullptr);
    std::function<void(bool)> onHover;
    std::function<void(QStringList)> onDrop;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
