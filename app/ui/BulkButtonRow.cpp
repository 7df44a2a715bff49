#include "ui/BulkButtonRow.h"

#include <QEvent>
#include <algorithm>
#include <QLayout>
#include <QSet>

namespace {
constexpr int kLeadGap = 10;   // after 全选
constexpr int kBulkButtonRowButtonGap = 4;
constexpr int kBulkButtonRowRowGap = 2;
// Room for a label beyond its measured width: at exactly that width a text layout may still break a mixed
// line such as "设置TDK" and cut it.
constexpr int kLabelSlack = 2;
} // namespace

BulkButtonRow::BulkButtonRow(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void BulkButtonRow::addLead(QWidget* lead)
{
    lead_ = lead;
    lead->setParent(this);
    lead->installEventFilter(this);
}

void BulkButtonRow::addButton(QWidget* button)
{
    button->setParent(this);
    button->installEventFilter(this);
    buttons_.push_back({button, true});
}

QList<BulkButtonRow::Item> BulkButtonRow::shownItems() const
{
    QList<Item> out;
    if (lead_ && !lead_->isHidden())
        out.push_back({lead_, false});
    for (const Item& b : buttons_)
        if (!b.widget->isHidden())
            out.push_back(b);
    return out;
}

int BulkButtonRow::widthOf(const Item& item) const
{
    // Measured from the parts, with the slack a mixed label needs beyond its measured width.
    QLayout* lay = item.widget->layout();
    if (!item.button || !lay)
        return item.widget->sizeHint().width();
    int w = lay->contentsMargins().left() + lay->contentsMargins().right() + kLabelSlack;
    int parts = 0;
    for (int i = 0; i < lay->count(); ++i) {
        QLayoutItem* li = lay->itemAt(i);
        if (li->widget() && li->widget()->isHidden())
            continue;
        w += li->widget() ? li->widget()->sizeHint().width() : li->sizeHint().width();
        ++parts;
    }
    return w + std::max(0, lay->spacing()) * std::max(0, parts - 1);
}

BulkButtonRow::Plan BulkButtonRow::plan(int width) const
{
    const QList<Item> items = shownItems();
    auto gapBefore = [this, &items](int i) { return i == 0 ? 0 : (items[i - 1].widget == lead_ ? kLeadGap : kBulkButtonRowButtonGap); };
    Plan p;
    // Rows of items, each item placed after the last in its row or at the start of the next.
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    QList<int> rowOf;
    for (int i = 0; i < items.size(); ++i) {
        const int w = widthOf(items[i]);
        const int h = items[i].widget->sizeHint().height();
        int gx = x + gapBefore(i);
        if (i > 0 && x > 0 && gx + w > width) {
            y += rowHeight + kBulkButtonRowRowGap;
            rowHeight = 0;
            gx = 0;
        }
        p.rects.push_back(QRect(gx, y, w, h));
        rowOf.push_back(y);
        x = gx + w;
        rowHeight = qMax(rowHeight, h);
    }
    p.height = y + rowHeight;
    p.rows = int(QSet<int>(rowOf.begin(), rowOf.end()).size());
    // Every item is centred on its row's middle line.
    for (int i = 0; i < p.rects.size(); ++i) {
        int rowH = 0;
        for (int j = 0; j < p.rects.size(); ++j)
            if (rowOf[j] == rowOf[i])
                rowH = qMax(rowH, p.rects[j].height());
        p.rects[i].moveTop(rowOf[i] + (rowH - p.rects[i].height()) / 2);
    }
    return p;
}

void BulkButtonRow::arrange()
{
    const QList<Item> items = shownItems();
    const Plan p = plan(width());
    const int top = qMax(0, (height() - p.height) / 2);
    for (int i = 0; i < items.size(); ++i) {
        const QRect r = p.rects[i].translated(0, top);
        if (items[i].widget->geometry() != r)
            items[i].widget->setGeometry(r);
    }
    rows_ = qMax(1, p.rows);
    emit heightNeeded(p.height);
}

QSize BulkButtonRow::sizeHint() const
{
    int w = 0;
    int h = 0;
    const QList<Item> items = shownItems();
    for (int i = 0; i < items.size(); ++i) {
        w += (i == 0 ? 0 : kBulkButtonRowButtonGap) + widthOf(items[i]);
        h = qMax(h, items[i].widget->sizeHint().height());
    }
    return {w, h};
}

QSize BulkButtonRow::minimumSizeHint() const
{
    int w = 0;
    int h = 0;
    for (const Item& i : shownItems()) {
        w = qMax(w, widthOf(i));
        h = qMax(h, i.widget->sizeHint().height());
    }
    return {w, h};
}

void BulkButtonRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

bool BulkButtonRow::eventFilter(QObject* watched, QEvent* event)
{
    // A button shown or hidden (清除消息 on its tab only) changes what fits.
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        arrange();
    return QWidget::eventFilter(watched, event);
}
