#include "products/ProductChipFlow.h"

#include "ui/TapBox.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QMouseEvent>

namespace {
constexpr int kGap = 8;

class Chip : public TapBox {
public:
    Chip(const QString& text, std::function<void()> onTap)
        : TapBox(buildPlainText(text, {.color = st::black87, .maxLines = 1}), std::move(onTap), {.padding = QMargins(10, 4, 10, 4)})
    {
        setObjectName(QStringLiteral("chip"));
        child()->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QString text() const { return static_cast<TextView*>(child())->text(); }
};
} // namespace

ProductChipFlow::ProductChipFlow(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ProductChipFlow::setChips(const QList<std::pair<QString, std::function<void()>>>& chips)
{
    qDeleteAll(chips_);
    chips_.clear();
    for (const auto& [text, tap] : chips) {
        auto* c = new Chip(text, tap);
        c->setParent(this);
        c->setToolTip(text.toHtmlEscaped());
        c->show();
        chips_ << c;
    }
    place(width(), true);
    updateGeometry();
}

int ProductChipFlow::place(int width, bool apply) const
{
    int x = 0, y = 0, lineH = 0;
    for (QWidget* c : chips_) {
        QSize s = c->sizeHint().boundedTo(QSize(qMax(40, width), 1000));
        if (x > 0 && x + s.width() > width) {
            x = 0;
            y += lineH + kGap;
            lineH = 0;
        }
        if (apply)
            c->setGeometry(x, y, s.width(), s.height());
        x += s.width() + kGap;
        lineH = qMax(lineH, s.height());
    }
    return chips_.isEmpty() ? 0 : y + lineH;
}

int ProductChipFlow::heightForWidth(int width) const
{
    return place(width, false);
}

QSize ProductChipFlow::sizeHint() const
{
    return QSize(400, place(qMax(width(), 400), false));
}

void ProductChipFlow::resizeEvent(QResizeEvent*)
{
    place(width(), true);
    setMinimumHeight(place(width(), false));
}
