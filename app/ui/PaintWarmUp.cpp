#include "ui/PaintWarmUp.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <thread>
#include <utility>

namespace paintwarmup {

namespace {

// As tall as a window, so its blending is shared out over every worker the engine uses; narrow, so it is cheap.
constexpr QSize kTallShape{32, 768};

// Painting into an image is safe off the UI thread. No text: the font machinery would take its lock from the UI
// thread while it loads faces of its own here.
void drawShapes()
{
    // Its fill starts the workers.
    QImage tall(kTallShape, QImage::Format_RGB32);
    tall.fill(Qt::white);
    {
        QPainter p(&tall);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 40));
        p.drawRoundedRect(QRectF(tall.rect()).adjusted(2.5, 2.5, -2.5, -2.5), 12, 12);
    }
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QImage stamp(24, 24, QImage::Format_ARGB32_Premultiplied);
    stamp.fill(QColor(20, 20, 20, 128));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(0.5, 0.5, 90, 90), 8, 8);
    p.fillPath(path, QColor(250, 250, 252));
    QPen dashed(QColor(66, 66, 66, 40));
    dashed.setStyle(Qt::DashLine);
    p.setPen(dashed);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(QPen(QColor(66, 66, 66, 40), 1));
    p.drawRoundedRect(QRectF(10.5, 10.5, 60, 40), 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 60, 200));
    p.drawEllipse(QPointF(48, 48), 3.5, 3.5);
    p.drawImage(QPointF(36, 36), stamp);
    p.setOpacity(0.5);
    p.fillRect(image.rect(), QColor(0, 0, 0, 80));
}

} // namespace

void start()
{
    static bool started = false;
    static std::thread* drawing = nullptr;
    if (std::exchange(started, true))
        return;
    // Not a thread of the global pool: the engine draws alone on one of its own workers, and the point is to
    // start them. Joined as the application ends (it is done long before).
    drawing = new std::thread(drawShapes);
    qAddPostRoutine([] {
        drawing->join();
        delete std::exchange(drawing, nullptr);
    });
}

} // namespace paintwarmup
