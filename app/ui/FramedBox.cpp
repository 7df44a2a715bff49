#include "ui/FramedBox.h"

#include "ui/Layouts.h"
#include "ui/Style.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

class FramedBox::BorderOverlay : public QWidget {
public:
    explicit BorderOverlay(FramedBox* box)
        : QWidget(box)
        , box_(box)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = box_->borderWidth();
        QPen pen(box_->borderColor(), w);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QRectF r = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
        p.drawRoundedRect(r, 4, 4);
    }

private:
    FramedBox* box_;
};

FramedBox::FramedBox(QWidget* child, const Options& options, QWidget* parent)
    : QFrame(parent)
    , child_(child)
    , options_(options)
{
    setObjectName(QStringLiteral("framedBox"));
    QVBoxLayout* lay = lay::column(this);
    lay->setContentsMargins(options.padding);
    if (child)
        lay->addWidget(child);
    border_ = new BorderOverlay(this);
    border_->raise();
}

void FramedBox::setSelected(bool selected)
{
    options_.selected = selected;
    border_->update();
}

void FramedBox::setBorderWidth(double width)
{
    options_.borderWidth = width;
    border_->update();
}

QColor FramedBox::borderColor() const
{
    return options_.selected ? st::indigoAccent : st::cardBorder;
}

void FramedBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Elevation 0.5: a faint shadow line under a white card.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -0.5), 4, 4);
    p.fillPath(path.translated(0, 0.5), st::cardShadow);
    p.fillPath(path, st::white);
}

void FramedBox::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    border_->setGeometry(rect());
    border_->raise();
}
