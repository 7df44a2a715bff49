#include "ui/DialogFrame.h"

#include "ui/Style.h"
#include "ui/IconCatalog.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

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
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    label->setFixedWidth(labelWidth);
    lay->addWidget(label, 0, Qt::AlignVCenter);
    lay->addWidget(field, 1);
    if (trailing) {
        lay->addSpacing(10);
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
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(dialogTitleInsets);
    title_ = new TextView(title);
    title_->setObjectName(QStringLiteral("dialogTitle"));
    title_->setPixelSize(20);
    title_->setColor(st::black87);
    title_->setMaxLines(1);
    head->addWidget(title_, 1, Qt::AlignVCenter);
    close_ = buildCloseButton(this);
    head->addWidget(close_, 0, Qt::AlignTop);
    outer->addLayout(head);
    content_ = new QVBoxLayout;
    content_->setContentsMargins(dialogContentInsets);
    content_->setSpacing(0);
    outer->addLayout(content_);
}

void SimpleDialog::setTitle(const QString& title) { title_->setText(title); }

QString SimpleDialog::title() const { return title_->text(); }
