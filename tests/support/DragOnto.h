#pragma once
// Drags onto a drop area as the window system hands them: a piece of text, a web address or a local file.
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace uitest {

enum class Carried { Text, WebAddress, LocalFile };

// One drag over the middle of a widget: it enters, then is dropped or leaves.
class DragOnto {
public:
    DragOnto(QWidget* zone, Carried what, const QString& localFile = QString())
        : zone_(zone)
    {
        if (what == Carried::Text)
            mime_.setText(QStringLiteral("一段文字"));
        else if (what == Carried::WebAddress)
            mime_.setUrls({QUrl(QStringLiteral("https://example.org/a.png"))});
        else
            mime_.setUrls({QUrl::fromLocalFile(localFile)});
    }
    // Answers whether the widget took the drag.
    bool enter()
    {
        QDragEnterEvent e(zone_->rect().center(), Qt::CopyAction, &mime_, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone_, &e);
        return e.isAccepted();
    }
    void drop()
    {
        QDropEvent e(QPointF(zone_->rect().center()), Qt::CopyAction, &mime_, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone_, &e);
    }
    void leave()
    {
        QDragLeaveEvent e;
        QApplication::sendEvent(zone_, &e);
    }

private:
    QWidget* zone_;
    QMimeData mime_;
};

} // namespace uitest
Q_DECLARE_METATYPE(uitest::Carried)
