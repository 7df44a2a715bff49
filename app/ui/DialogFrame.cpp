#include "ui/DialogFrame.h"

#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The least a scrolling body shrinks to before the sheet itself gives way.
constexpr int kMinBodyHeight = 40;
// Room kept above and below a field brought into view.
constexpr int kFieldViewMargin = 10;
// Titles of simple dialogs, a step above the page titles.
constexpr int kTitleTextSize = 20;

class DialogBody : public QScrollArea {
public:
    explicit DialogBody(QWidget* holder)
    {
        setObjectName(QStringLiteral("dialogBody"));
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus); // the dialog's first field, not the frame, takes the keyboard
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        holder->setAutoFillBackground(false);
        setWidget(holder);
        holder->installEventFilter(this);
        // The bar takes its width from the content: the sheet grows by it instead.
        connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateGeometry(); });
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { bringIntoView(now); });
    }

    // Unlike QScrollArea's, not capped at a few dozen lines: the body asks for all of its content, boxes at
    // their full height.
    QSize sizeHint() const override
    {
        const QWidget* w = widget();
        const QSize s = w->sizeHint().expandedTo(w->minimumSizeHint()).expandedTo(w->minimumSize());
        return {s.width() + barRoom(), s.height() + boxesCut()};
    }
    QSize minimumSizeHint() const override
    {
        const QWidget* w = widget();
        const QSize m = w->minimumSizeHint().expandedTo(w->minimumSize());
        return {m.width() + barRoom(), std::min(m.height(), kMinBodyHeight)};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        fitBoxes();
    }
    void showEvent(QShowEvent* event) override
    {
        QScrollArea::showEvent(event);
        fitBoxes();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Content that grows or shrinks tells the sheet, whose layout does not see through the viewport.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    // A box of fixed height in the content (a dialog's two columns with their own lists and buttons) gives up
    // height, down to what its layout needs, before the body scrolls: its own buttons then stay in view.
    struct Box {
        QPointer<QWidget> widget;
        int full = 0; // the height the dialog gave it
        int set = 0;  // the height it has from here
    };

    void collectBoxes()
    {
        if (widget())
            collectBoxesIn(widget()->layout(), 0);
    }
    // Boxes may sit a few layouts down (a question's content lies in its column, inside a grid).
    void collectBoxesIn(QLayout* lay, int depth)
    {
        for (int i = 0; lay && depth < 4 && i < lay->count(); ++i) {
            QLayoutItem* item = lay->itemAt(i);
            if (item->layout()) {
                collectBoxesIn(item->layout(), depth + 1);
                continue;
            }
            QWidget* w = item->widget();
            if (!w || !w->layout() || qobject_cast<QAbstractScrollArea*>(w))
                continue;
            if (w->minimumHeight() != w->maximumHeight()) {
                collectBoxesIn(w->layout(), depth + 1);
                continue;
            }
            if (std::none_of(boxes_.begin(), boxes_.end(), [w](const Box& b) { return b.widget == w; }))
                boxes_.push_back({w, w->maximumHeight(), w->maximumHeight()});
        }
    }

    int boxesCut() const
    {
        int cut = 0;
        for (const Box& b : boxes_)
            if (b.widget)
                cut += b.full - b.widget->maximumHeight();
        return cut;
    }

    void fitBoxes()
    {
        if (fitting_ || !widget())
            return;
        fitting_ = true;
        collectBoxes();
        for (Box& b : boxes_) {
            // The dialog set another height itself: that is the full height now.
            if (b.widget && b.widget->maximumHeight() != b.set)
                b.full = b.set = b.widget->maximumHeight();
        }
        int excess = widget()->sizeHint().height() + boxesCut() - viewport()->height();
        for (Box& b : boxes_) {
            if (!b.widget)
                continue;
            const int least = std::min(b.full, b.widget->layout()->minimumSize().height());
            const int cut = std::clamp(excess, 0, b.full - least);
            excess -= cut;
            b.set = b.full - cut;
            if (b.widget->maximumHeight() != b.set)
                b.widget->setFixedHeight(b.set);
        }
        fitting_ = false;
        // The content was laid out for the old heights while it was being resized: lay it out again.
        QMetaObject::invokeMethod(this, [this] {
            if (QLayout* lay = widget() ? widget()->layout() : nullptr) {
                lay->invalidate();
                lay->activate();
            }
        }, Qt::QueuedConnection);
    }

    // The whole field, not only its text cursor as QScrollArea::ensureWidgetVisible does.
    void bringIntoView(QWidget* w)
    {
        if (!w || !widget() || !widget()->isAncestorOf(w))
            return;
        const QRect r = QRect(w->mapTo(widget(), QPoint(0, 0)), w->size())
                            .adjusted(0, -kFieldViewMargin, 0, kFieldViewMargin);
        QScrollBar* bar = verticalScrollBar();
        const int shown = viewport()->height();
        int value = bar->value();
        if (r.bottom() >= value + shown)
            value = r.bottom() + 1 - shown;
        if (r.top() < value)
            value = r.top();
        bar->setValue(value);
    }
    int barRoom() const
    {
        const QScrollBar* bar = verticalScrollBar();
        return bar->maximum() > 0 ? bar->sizeHint().width() : 0;
    }

    QList<Box> boxes_;
    bool fitting_ = false;
};

bool isFixedGap(QLayoutItem* item)
{
    QSpacerItem* gap = item->spacerItem();
    return gap && !(gap->expandingDirections() & Qt::Vertical);
}

enum class RowPart { Button, Neutral, Field };

RowPart partOf(QLayoutItem* item, int depth);

RowPart partOfLayout(QLayout* lay, int depth)
{
    if (depth > 2)
        return RowPart::Field;
    bool button = false;
    for (int i = 0; i < lay->count(); ++i) {
        const RowPart part = partOf(lay->itemAt(i), depth + 1);
        if (part == RowPart::Field)
            return RowPart::Field;
        button = button || part == RowPart::Button;
    }
    return button ? RowPart::Button : RowPart::Neutral;
}

// Push buttons make a row of actions; texts, icons and gaps may sit beside them; any field means it is content.
RowPart partOf(QLayoutItem* item, int depth)
{
    if (item->spacerItem())
        return RowPart::Neutral;
    if (QLayout* lay = item->layout())
        return partOfLayout(lay, depth);
    QWidget* w = item->widget();
    if (!w || w->isHidden())
        return RowPart::Neutral;
    if (qobject_cast<QPushButton*>(w))
        return RowPart::Button;
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w) || qobject_cast<QLineEdit*>(w)
        || qobject_cast<QAbstractScrollArea*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w))
        return RowPart::Field;
    if (w->layout())
        return partOfLayout(w->layout(), depth);
    return w->findChildren<QWidget*>().isEmpty() ? RowPart::Neutral : RowPart::Field;
}

// The dialog's row of actions: side by side (a horizontal row, or one button), buttons and no fields.
bool isActionRow(QLayoutItem* item)
{
    QWidget* w = item->widget();
    if (w && qobject_cast<QPushButton*>(w))
        return true;
    QLayout* lay = w ? w->layout() : item->layout();
    auto* row = qobject_cast<QBoxLayout*>(lay);
    if (!row || (row->direction() != QBoxLayout::LeftToRight && row->direction() != QBoxLayout::RightToLeft))
        return false;
    return partOfLayout(row, 0) == RowPart::Button;
}

int fixedGapHeight(QLayoutItem* item)
{
    return item->spacerItem()->sizeHint().height();
}

} // namespace

QScrollArea* buildDialogBody(QWidget* holder)
{
    return new DialogBody(holder);
}

DialogSheet* dialogOf(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* sheet = qobject_cast<DialogSheet*>(w))
            return sheet;
    return nullptr;
}

void closeDialogOf(QWidget* widget, std::optional<Json> result)
{
    DialogSheet* sheet = dialogOf(widget);
    if (sheet && !sheet->isFinished())
        sheet->finish(std::move(result));
}

IconButton* buildCloseButton(QWidget* context, std::function<void()> action)
{
    IconButton* b = buildIconButton(icon::close, {}, {.size = 25, .tooltip = QStringLiteral("关闭"), .color = st::grey});
    b->setObjectName(QStringLiteral("closeButton"));
    b->setProperty("closesSheet", true); // Esc in its dialog does what it does
    QPointer<QWidget> ctx(context);
    QObject::connect(b, &QToolButton::clicked, b, [b, ctx, action] {
        if (action) {
            action();
            return;
        }
        // The button's own dialog first; else the context's.
        if (DialogSheet* sheet = dialogOf(b))
            closeDialogOf(sheet);
        else if (ctx)
            closeDialogOf(ctx);
    });
    return b;
}

QWidget* labelledRow(QWidget* label, QWidget* field, int labelWidth, QWidget* trailing)
{
    auto* row = new QWidget;
    QHBoxLayout* lay = lay::row(row);
    label->setFixedWidth(labelWidth);
    lay->addWidget(label, 0, Qt::AlignVCenter);
    lay->addWidget(field, 1);
    if (trailing) {
        lay->addSpacing(st::gap);
        lay->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    return row;
}

void styleDialogSheet(DialogSheet* sheet)
{
    if (sheet->objectName().isEmpty())
        sheet->setObjectName(QStringLiteral("dialogSheet"));
    sheet->setAttribute(Qt::WA_StyledBackground);
}

SimpleDialog::SimpleDialog(const QString& title, QWidget* parent)
    : DialogSheet(parent)
{
    setObjectName(QStringLiteral("simpleDialog"));
    styleDialogSheet(this);
    QVBoxLayout* outer = lay::column(this);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(st::dialogTitleInsets);
    title_ = new TextView(title);
    title_->setObjectName(QStringLiteral("dialogTitle"));
    title_->setPixelSize(kTitleTextSize);
    title_->setColor(st::black87);
    title_->setMaxLines(1);
    head->addWidget(title_, 1, Qt::AlignVCenter);
    close_ = buildCloseButton(this);
    head->addWidget(close_, 0, Qt::AlignTop);
    outer->addLayout(head);
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("dialogContent"));
    content_ = lay::column(holder);
    content_->setContentsMargins(st::dialogContentInsets);
    body_ = buildDialogBody(holder);
    outer->addWidget(body_, 1);
    footer_ = lay::column();
    footer_->setContentsMargins(st::dialogContentInsets.left(), 0, st::dialogContentInsets.right(), 0);
    outer->addLayout(footer_);
}

bool SimpleDialog::event(QEvent* event)
{
    if (event->type() == QEvent::Polish)
        liftActionRow();
    return DialogSheet::event(event);
}

void SimpleDialog::liftActionRow()
{
    // Once, when the dialog is first shown: its content is built by then.
    if (lifted_)
        return;
    lifted_ = true;
    int end = content_->count();
    while (end > 0 && isFixedGap(content_->itemAt(end - 1)))
        --end;
    if (end == 0 || !isActionRow(content_->itemAt(end - 1)))
        return;
    int first = end - 1;
    while (first > 0 && isFixedGap(content_->itemAt(first - 1)))
        --first;
    // The same gaps as in the content: the layout's spacing after an item, the fixed gaps before the row.
    int gap = first > 0 ? std::max(0, content_->spacing()) : 0;
    for (int i = first; i < end - 1; ++i)
        gap += fixedGapHeight(content_->itemAt(i));
    int after = 0;
    for (int i = end; i < content_->count(); ++i)
        after += fixedGapHeight(content_->itemAt(i));
    QLayoutItem* row = content_->itemAt(end - 1);
    QLayout* rowLayout = row->layout();
    QWidget* rowWidget = row->widget();
    const Qt::Alignment align = row->alignment();
    // Taken from the end; a nested layout is the item itself and moves, a widget's item is only its wrapper.
    while (content_->count() > first) {
        QLayoutItem* item = content_->takeAt(content_->count() - 1);
        if (item != rowLayout)
            delete item;
    }
    footer_->addSpacing(gap);
    if (rowLayout)
        footer_->addLayout(rowLayout);
    else
        footer_->addWidget(rowWidget, 0, align);
    footer_->addSpacing(after + st::dialogContentInsets.bottom());
    QMargins m = content_->contentsMargins();
    m.setBottom(0);
    content_->setContentsMargins(m);
}

void SimpleDialog::setTitle(const QString& title) { title_->setText(title); }

QString SimpleDialog::title() const { return title_->text(); }
