/*
 * Builds question sheets as widget trees and, in separate coroutines, hands them to
 * dialogs::showSheet and waits for the outcome. A build function wires its buttons to handlers
 * that end the sheet through finish: Json(true) for a yes, Json(false) for a plain cancel, no
 * value for the close icon. The coroutines returning bool fold all of these into one answer, while
 * showConfirmDialog passes the raw result on. Handlers reach their sheet through a QPointer, so a
 * handler that outlives it does nothing.
 */
#include "ui/ConfirmDialogs.h"

#include "ui/DialogFrame.h"
#include "ui/Form.h"
#include "ui/FormTextField.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The alert's edges: wide or narrow at the sides, lower at the top when the close icon takes the corner.
constexpr int kSheetSide = 20;
constexpr int kSheetSideNarrow = 12;
constexpr int kSheetTop = 20;
constexpr int kSheetTopUnderClose = 6;
constexpr int kSheetBottom = 16;
constexpr int kSheetMinWidth = 320;
constexpr int kCloseIconSize = 20;
constexpr int kButtonsGap = 16; // between the content and the buttons
constexpr int kButtonHeight = 40;
// A question: its title over the message, in a column kept off the close button.
constexpr int kQuestionTitleSize = 16;
// Margins run left, top, right, bottom. With the close button shown both sets add up: the title
// starts 5 + 3 = 8 px down and stays 10 px off the right edge.
const QMargins kQuestionColumnInsets{0, 5, 0, 10};
const QMargins kCloseButtonInset{0, 3, 10, 0}; // the column sits this far below and left of the close button
constexpr int kTitleMessageGap = 5;
// The typed delete confirmation.
constexpr int kDeleteQuestionSize = 15;
constexpr int kDeleteQuestionTop = 10;
constexpr int kDeleteQuestionGap = 5;
constexpr int kDeleteMinWidth = 380;

} // namespace

AlertSheet::AlertSheet(const AlertStyle& style, QWidget* parent)
    : DialogSheet(parent)
    , style_(style)
{
    setObjectName(QStringLiteral("alertSheet"));
    // A plain QWidget subclass paints no style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);

    QVBoxLayout* outer = lay::column(this);
    const int side = style.keepsMargin ? kSheetSide : kSheetSideNarrow;
    // With the close icon the margins are 12, 6, 12, 16; without it, and with the margin kept, 20,
    // 20, 20, 16.
    outer->setContentsMargins(side, style.showCloseIcon ? kSheetTopUnderClose : kSheetTop, side, kSheetBottom);
    if (style.showCloseIcon) {
        auto* top = new QHBoxLayout;
        top->addStretch(1);
        closeIcon_ = buildIconButton(icon::close, [this] { finish(std::nullopt); },
                                     {.size = kCloseIconSize, .tooltip = QStringLiteral("关闭"), .color = st::grey});
        closeIcon_->setObjectName(QStringLiteral("alertCloseIcon"));
        closeIcon_->setProperty("closesSheet", true); // Esc does what it does
        top->addWidget(closeIcon_);
        outer->addLayout(top);
    }
    // The content scrolls when the window is too low for it; the buttons stay below it, in view.
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("dialogContent"));
    content_ = lay::column(holder);
    // The stretch gives spare height to the body, so the button row keeps its own height at the
    // bottom.
    outer->addWidget(buildDialogBody(holder), 1);
    outer->addSpacing(kButtonsGap);
    buttons_ = lay::row(nullptr, st::gap);
    outer->addLayout(buttons_);
    setMinimumWidth(kSheetMinWidth);
}

void AlertSheet::addButton(QPushButton* button)
{
    // Expanding width together with the equal stretch below makes the shares equal whatever the
    // captions' lengths, as long as each caption fits its share.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(kButtonHeight);
    buttons_->addWidget(button, 1);
}

AlertSheet* buildConfirmDialog(DialogAction onConfirm, const ConfirmDialogOptions& o)
{
    auto* sheet = new AlertSheet(confirmAlertStyle);
    sheet->setObjectName(QStringLiteral("confirmDialog"));
    sheet->setClosesOnEscape(o.closesOnEscape);
    auto* holder = new QWidget(sheet);
    QGridLayout* grid = lay::grid(holder); // one cell: the column, and the close button over its corner
    auto* column = new QWidget(holder);
    QVBoxLayout* col = lay::column(column);
    col->setContentsMargins(kQuestionColumnInsets);
    if (!o.title.isEmpty()) {
        TextView* t = buildPlainText(o.title, {.color = st::black, .maxLines = 2});
        t->setObjectName(QStringLiteral("confirmTitle"));
        t->setPixelSize(kQuestionTitleSize);
        t->setWeight(QFont::Medium);
        col->addWidget(t);
    }
    if (!o.message.isEmpty()) {
        if (!o.title.isEmpty())
            col->addSpacing(kTitleMessageGap);
        TextView* m = buildBoldText(o.message, {.color = st::black87, .maxLines = 1});
        m->setObjectName(QStringLiteral("confirmMessage"));
        col->addWidget(m);
    }
    // The layout reparents the content into the sheet, which then destroys it: options carrying a
    // content widget serve for one dialog.
    if (o.content)
        col->addWidget(o.content);
    if (o.showClose) {
        // The margins sit on a wrapper, not on the grid, so they push the column away while the
        // close button still reaches the corner of the same cell.
        auto* inset = new QWidget(holder);
        QVBoxLayout* insetLay = lay::column(inset);
        insetLay->setContentsMargins(kCloseButtonInset);
        insetLay->addWidget(column);
        grid->addWidget(inset, 0, 0);
        IconButton* close = buildCloseButton(sheet);
        grid->addWidget(close, 0, 0, Qt::AlignTop | Qt::AlignRight);
        // Both widgets cover the same cell; the button has to be on top to receive the clicks.
        close->raise();
    } else {
        grid->addWidget(column, 0, 0);
    }
    sheet->contentLayout()->addWidget(holder);

    QPointer<AlertSheet> guard(sheet);
    // The action is copied into the handler because the options are a reference that may be gone
    // by the time of the click.
    QPushButton* cancel = buildFilledButton(o.cancelText, st::grey, [guard, onCancel = o.onCancel] {
        if (!guard)
            return;
        // A given onCancel replaces the default ending: the sheet stays open until that action
        // finishes it.
        if (onCancel)
            onCancel(guard);
        else if (!guard->isFinished())
            guard->finish(Json(false));
    });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* confirm = buildFilledButton(o.confirmText, st::indigoAccent, [guard, onConfirm] {
        if (guard && onConfirm)
            onConfirm(guard);
    });
    confirm->setObjectName(QStringLiteral("confirmButton"));
    sheet->addButton(cancel);
    sheet->addButton(confirm);
    // Space or Enter on a fresh question never takes the destructive way; fields in the content still come first.
    bool contentTakesKeys = false;
    // Looks through descendants at every depth, as they are now, so the content must be filled
    // before this call. StrongFocus includes the TabFocus bit and counts; ClickFocus does not.
    if (o.content)
        for (QWidget* w : o.content->findChildren<QWidget*>())
            contentTakesKeys = contentTakesKeys || (w->focusPolicy() & Qt::TabFocus);
    if (!contentTakesKeys)
        sheet->setLastFocus(o.confirmIsSafe ? confirm : cancel);
    return sheet;
}

QCoro::Task<std::optional<Json>> showConfirmDialog(QWidget* owner, DialogAction onConfirm, ConfirmDialogOptions options)
{
    AlertSheet* sheet = buildConfirmDialog(std::move(onConfirm), options);
    co_return co_await dialogs::showSheet(sheet, owner);
}

QCoro::Task<bool> askConfirmation(QWidget* owner, ConfirmDialogOptions options)
{
    AlertSheet* sheet = buildConfirmDialog([](DialogSheet* d) { d->finish(Json(true)); }, options);
    const std::optional<Json> result = co_await dialogs::showSheet(sheet, owner);
    // No value, a JSON false and a result of another type all give false; the type is tested
    // before get<bool> reads it.
    co_return result && result->is_boolean() && result->get<bool>();
}

AlertSheet* buildTypedDeleteConfirm(const QString& description)
{
    auto* sheet = new AlertSheet(closableAlertStyle);
    sheet->setObjectName(QStringLiteral("typedDeleteConfirm"));
    QVBoxLayout* col = sheet->contentLayout();
    col->addSpacing(kDeleteQuestionTop);
    auto* text = new TextView(QStringLiteral("该操作将永久删除 ") + description + QStringLiteral("，且无法撤销。是否继续该操作？"));
    text->setObjectName(QStringLiteral("deleteQuestion"));
    text->setPixelSize(kDeleteQuestionSize);
    text->setColor(st::black);
    col->addWidget(text);
    col->addSpacing(kDeleteQuestionGap);
    auto* form = new Form(sheet);
    FormTextFieldOptions fo;
    fo.hint = QStringLiteral("如果继续操作，请输入确认删除");
    fo.keepOwnText = true;
    // The match is exact: "确认" alone is refused with the message, and no value means the text is
    // accepted.
    fo.validator = [](const QString& t) -> std::optional<QString> {
        if (t == QStringLiteral("确认删除"))
            return std::nullopt;
        return QStringLiteral("请输入确认删除");
    };
    auto* field = form->add(new FormTextField(fo, sheet));
    field->setObjectName(QStringLiteral("deleteConfirmField"));
    col->addWidget(field);
    QPointer<AlertSheet> guard(sheet);
    // The form is a child of the sheet, so testing guard first also covers the raw form pointer. A
    // second click after finishing is ignored, and a failed validation leaves the sheet open.
    QPushButton* del = buildFilledButton(QStringLiteral("删除"), st::redAccent, [guard, form] {
        if (guard && !guard->isFinished() && form->validate())
            guard->finish(Json(true));
    });
    del->setObjectName(QStringLiteral("deleteButton"));
    sheet->addButton(del);
    // Replaces the 320 set by the constructor; less the 12 px sides, 356 px remain for the
    // content.
    sheet->setMinimumWidth(kDeleteMinWidth);
    return sheet;
}

QCoro::Task<bool> confirmTypedDelete(QWidget* owner, QString description)
{
    AlertSheet* sheet = buildTypedDeleteConfirm(description);
    const std::optional<Json> result = co_await dialogs::showSheet(sheet, owner);
    co_return result && result->is_boolean() && result->get<bool>();
}
