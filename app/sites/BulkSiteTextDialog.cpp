/*
 * Shows a fixed-size text box for editing many sites at once and finishes with the normalised
 * text. The validator does double duty: it refuses blank input and, on success, stores the
 * normalised text in the form's values. Submitting must therefore validate first and read the
 * value afterwards.
 */
#include "sites/BulkSiteTextDialog.h"

#include "ui/DialogRows.h"
#include "ui/Form.h"
#include "ui/FormTextField.h"
#include "ui/Layouts.h"
#include "ui/SharedButtons.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int contentWidth = 700;
constexpr int contentHeight = 470;
}

std::optional<QString> BulkSiteTextDialog::normalizeBulkSiteText(const QString& text)
{
    QString t = text;
    if (QString(t).remove(QLatin1Char(' ')).isEmpty())
        return std::nullopt;
    // The pair has to go before the lone carriage return, or "a\r\nb" would turn into "a\n\nb" and
    // gain an empty line.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.replace(QChar(0xFF5C), QLatin1Char('|'));
    return t;
}

BulkSiteTextDialog::BulkSiteTextDialog(const QString& text, QWidget* parent)
    : SimpleDialog(QStringLiteral("批量输入"), parent)
{
    setObjectName(QStringLiteral("bulkSiteTextDialog"));
    styleDialogSheet(this);
    QPointer<BulkSiteTextDialog> self(this);
    auto* form = new Form(this);
    FormTextFieldOptions o = dialogField(QStringLiteral(
        "abc.com｜网站标题｜网站分组\nabc.com,www.abc.com｜网站标题｜网站分组\nabc.com,*.abc.com｜网站标题｜网站分组"));
    o.initialText = text;
    o.multilineBox = true;
    o.boxHeight = contentHeight - 20;
    o.validator = [form](const QString& t) -> std::optional<QString> {
        const std::optional<QString> kept = normalizeBulkSiteText(t);
        if (!kept)
            return QStringLiteral("请输入内容");
        form->values()["text"] = kept->toStdString();
        return std::nullopt;
    };
    auto* field = form->add(new FormTextField(o));
    field->setObjectName(QStringLiteral("bulkTextField"));
    // Without wrapping, each site stays on one visible line, however long its domain list is.
    if (QPlainTextEdit* e = field->textEdit())
        e->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* box = new QWidget;
    box->setFixedSize(contentWidth, contentHeight);
    lay::column(box)->addWidget(field);
    contentLayout()->addWidget(box);

    contentLayout()->addLayout(buildCancelActionRow(this, QStringLiteral("提交"), [self, form] {
        // validate() runs the validator that fills "text", so its place before finish() matters.
        // The isFinished check keeps a second click from finishing the dialog twice.
        if (self && !self->isFinished() && form->validate())
            self->finish(form->values()["text"]);
    }));
}

QCoro::Task<std::optional<Json>> showBulkSiteTextDialog(QWidget* owner, const QString& text)
{
    co_return co_await dialogs::showSheet(new BulkSiteTextDialog(text), owner);
}
