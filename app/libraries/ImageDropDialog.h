#pragma once
// "导入图片": a drop zone for image files. Only local files are taken (a browser's drag carries web addresses).
#include "ui/DialogFrame.h"

#include <QStringList>
#include <qcoro/qcorotask.h>

class QLabel;
class QMimeData;

class ImageDropZone : public QWidget {
    Q_OBJECT
public:
    explicit ImageDropZone(QWidget* parent = nullptr);
    bool isHovered() const { return hover_; }
    // The local files of a drop, in the order delivered.
    static QStringList localFiles(const QMimeData* mime);

signals:
    void dropped(const QStringList& files);

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void setHover(bool hover);
    bool hover_ = false;
    QLabel* icon_ = nullptr;
};

class ImageDropDialog : public SimpleDialog {
    Q_OBJECT
public:
    explicit ImageDropDialog(QWidget* parent = nullptr);
    ImageDropZone* zone() const { return zone_; }

private:
    ImageDropZone* zone_ = nullptr;
};

// The dropped files; empty when the dialog was closed without a drop.
QCoro::Task<QStringList> showImageDropDialog(QWidget* owner);
