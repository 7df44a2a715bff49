/*
 * Turns a typed or pasted block of text into new link rows for one group. The field's validator
 * stores the normalised text in text_ whenever it accepts the input, and submit() parses that
 * stored copy, so validation has to run before parsing. Both buttons end the dialog through
 * finish(): submitting hands over the parsed rows, cancelling hands over nullopt, and the awaiting
 * caller receives either one.
 */
#include "libraries/LinkBatchDialog.h"

#include "ui/Form.h"
#include "ui/FormTextField.h"
#include "ui/SharedButtons.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kLinkBatchFieldGap = 25;  // between the field and the buttons
constexpr int kNoMinimum = 0;  // the box's own minimum goes: it gives way to the buttons
constexpr int kLinkBatchBodyWidth = 700;
constexpr int kLinkBatchBodyHeight = 470;
constexpr int kLinkBatchFieldLines = 23;

// The pair "\r\n" is replaced before a lone '\r'; the other way round, one "\r\n" would become two
// line breaks.
QString normalised(QString t)
{
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.replace(QStringLiteral("｜"), QStringLiteral("|"));
    return t;
}
} // namespace

LinkBatchDialog::LinkBatchDialog(std::int64_t gid, QWidget* parent)
    : SimpleDialog(QStringLiteral("批量输入"), parent)
    , gid_(gid)
{
    setObjectName(QStringLiteral("linkBatchDialog"));
    styleDialogSheet(this);
    auto* body = new QWidget(this);
    body->setFixedSize(kLinkBatchBodyWidth, kLinkBatchBodyHeight);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(QMargins());
    col->setSpacing(kLinkBatchFieldGap);
    form_ = new Form(this);
    FormTextFieldOptions fo = dialogField(QStringLiteral("关键词｜链接地址"));
    fo.maxLines = kLinkBatchFieldLines;
    QPointer<LinkBatchDialog> self(this);
    // Only spaces are taken out for the emptiness test, so "  " is refused while a text with a
    // line break in it passes.
    fo.validator = [self](const QString& t) -> std::optional<QString> {
        if (QString(t).remove(QLatin1Char(' ')).isEmpty())
            return QStringLiteral("请输入内容");
        if (self)
            self->text_ = normalised(t);
        return std::nullopt;
    };
    field_ = form_->add(new FormTextField(fo, body));
    field_->setObjectName(QStringLiteral("batchField"));
    // 23 lines are taller than the body: the box takes the height left above the buttons and scrolls.
    if (QWidget* edit = field_->textEdit()) {
        edit->setMinimumHeight(kNoMinimum);
        edit->setMaximumHeight(QWIDGETSIZE_MAX);
        edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    col->addWidget(field_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(st::gap);
    buttons->addStretch(1);
    QPushButton* cancel = buildSecondaryButton(QStringLiteral("取消"), [self] {
        if (self && !self->isFinished())
            self->finish(std::nullopt);
    });
    buttons->addWidget(cancel);
    submit_ = buildPrimaryButton(QStringLiteral("提交"), [self] {
        if (self)
            self->submit();
    });
    submit_->setObjectName(QStringLiteral("submitButton"));
    buttons->addWidget(submit_);
    col->addLayout(buttons);
    contentLayout()->addWidget(body);
}

// With gid 7, "a|x\r\n\r\nb" gives two rows: txt "a" with href "x", and txt "b" with an empty
// href. The blank line between them adds nothing, and id 0 marks both as not yet stored.
Json LinkBatchDialog::parseLinkBatchText(const QString& text, std::int64_t gid)
{
    Json rows = Json::array();
    for (const QString& line : normalised(text).split(QLatin1Char('\n'))) {
        if (line.isEmpty())
            continue;
        const QStringList pieces = line.split(QLatin1Char('|'));
        // value() yields an empty string for an index the list does not have, so a line without a
        // separator needs no check of its own. Pieces after the second are left out.
        rows.push_back(Json{{"id", 0}, {"gid", gid}, {"txt", json::s(pieces.value(0))}, {"href", json::s(pieces.value(1))}});
    }
    return rows;
}

void LinkBatchDialog::submit()
{
    // A second press after closing stops at isFinished(). validate() also refreshes text_, which
    // the parse below reads.
    if (isFinished() || !form_->validate())
        return;
    finish(parseLinkBatchText(text_, gid_));
}

QCoro::Task<std::optional<Json>> showLinkBatchDialog(QWidget* owner, std::int64_t gid)
{
    co_return co_await dialogs::showSheet(new LinkBatchDialog(gid), owner);
}
