/*
 * Lays out tappable text chips from left to right and wraps them into lines. setChips() stores the
 * texts and actions in items_, then hands the base class one record per chip, from which
 * makeChip() builds the widgets. A chip knows only its index, and tap() looks up the action at the
 * moment of the tap. place() does all the geometry, either moving the chips or just measuring the
 * height.
 */
#include "products/ProductChipFlow.h"

#include "ui/FramedBox.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace {
constexpr int kProductChipFlowGap = 8;

const QMargins kChipPadding{10, 4, 10, 4};
constexpr double kChipBorder = 0.5;

// Looks like a framed tap box around its name, but is one widget over its text: a run of tags puts hundreds on
// one screen.
class Chip : public QWidget {
public:
    Chip(const QString& text, std::function<void()> onTap)
        : label_(buildPlainText(text, {.color = st::black87, .maxLines = 1}))
        , onTap_(std::move(onTap))
    {
        setObjectName(QStringLiteral("chip"));
        setCursor(Qt::PointingHandCursor);
        label_->setParent(this);
        label_->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The name never changes: its size is measured once, not at every pass of the flow.
        hint_ = label_->sizeHint().grownBy(kChipPadding);
    }
    QString text() const { return label_->text(); }
    QSize sizeHint() const override { return hint_; }

protected:
    void resizeEvent(QResizeEvent*) override { label_->setGeometry(rect().marginsRemoved(kChipPadding)); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const qreal dpr = devicePixelRatioF();
        p.drawPixmap(0, 0, FramedBox::cardPicture(size(), dpr));
        p.drawPixmap(0, 0, FramedBox::outlinePicture(size(), dpr, st::cardBorder, kChipBorder));
    }
    // Accepting the press keeps it from passing on to the parent widget.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // The release must be inside the chip, so pressing and then dragging off it cancels the
        // tap. Nothing of the chip is used after the call, as the action may remove it.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_)
            onTap_();
    }

private:
    TextView* label_;
    std::function<void()> onTap_;
    QSize hint_;
};
} // namespace

ProductChipFlow::ProductChipFlow(QWidget* parent)
    : KeyedRows([this](const Json& r) { return makeChip(r); }, {}, parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ProductChipFlow::setChips(const QList<std::pair<QString, std::function<void()>>>& chips)
{
    // Must come before sync(), because makeChip() reads its text from items_.
    items_.assign(chips.begin(), chips.end());
    // A chip is known by its place and its text: one kept across a redraw reaches the new action through tap().
    Json records = Json::array();
    // Changing A, B to A, C keeps the first chip and makes a new second one. The same text at
    // another place also counts as a new chip, since its index has changed.
    for (std::size_t i = 0; i < items_.size(); ++i)
        records.push_back(Json{{"id", std::to_string(i) + '\x1f' + items_[i].first.toStdString()}, {"i", i}});
    sync(records);
    updateGeometry();
}

QWidget* ProductChipFlow::makeChip(const Json& record)
{
    const std::size_t i = std::size_t(std::max<std::int64_t>(0, intOf(record, "i")));
    if (i >= items_.size())
        return nullptr;
    const QString& text = items_[i].first;
    QPointer<ProductChipFlow> self(this);
    auto* c = new Chip(text, [self, i] {
        if (self)
            self->tap(i);
    });
    c->setToolTip(text.toHtmlEscaped());
    return c;
}

// The index is checked again because the list may have become shorter since the chip was made.
void ProductChipFlow::tap(std::size_t index)
{
    if (index >= items_.size())
        return;
    // The action may replace the chips, and with them this copy's owner.
    const std::function<void()> action = items_[index].second;
    if (action)
        action();
}

void ProductChipFlow::placeRows()
{
    for (QWidget* c : madeRows())
        c->show();
    place(width(), true);
    // The minimum height is measured for the current width, so a surrounding layout leaves room
    // for all lines.
    setMinimumHeight(place(width(), false));
    updateGeometry();
}

// At width 200, chips 90, 90 and 60 wide and 24 high fall at x 0 and 98; the third would end at
// 196 + 60 = 256, so it starts a new line at y 24 + 8 = 32, and the result is 56. Without chips
// the height is 0.
int ProductChipFlow::place(int width, bool apply) const
{
    int x = 0, y = 0, lineH = 0;
    const QList<QWidget*>& chips = madeRows();
    for (QWidget* c : chips) {
        // A chip wider than the flow is narrowed to it, though the limit does not go below 40
        // pixels.
        QSize s = c->sizeHint().boundedTo(QSize(qMax(40, width), 1000));
        // The first chip of a line is never wrapped, as that would only leave an empty line above
        // it.
        if (x > 0 && x + s.width() > width) {
            x = 0;
            y += lineH + kProductChipFlowGap;
            lineH = 0;
        }
        if (apply)
            c->setGeometry(x, y, s.width(), s.height());
        x += s.width() + kProductChipFlowGap;
        lineH = qMax(lineH, s.height());
    }
    return chips.isEmpty() ? 0 : y + lineH;
}

int ProductChipFlow::heightForWidth(int width) const
{
    return place(width, false);
}

QSize ProductChipFlow::sizeHint() const
{
    return QSize(400, place(qMax(width(), 400), false));
}

void ProductChipFlow::resizeEvent(QResizeEvent* event)
{
    KeyedRows::resizeEvent(event);
    place(width(), true);
    // A narrower flow needs more lines, so the minimum height is worked out again at each resize.
    setMinimumHeight(place(width(), false));
}
