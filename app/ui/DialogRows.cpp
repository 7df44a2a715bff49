/*
 * Assembles form rows and button rows from the shared text, button and layout helpers. Both
 * addButtonRow and buildCancelActionRow go through buildButtonRow, so alignment and spacing are
 * decided in one place.
 */
#include "ui/DialogRows.h"

#include "ui/DialogFrame.h"
#include "ui/DialogLayer.h"
#include "ui/Layouts.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QPointer>
#include <QPushButton>

QWidget* formRow(const QString& label, QWidget* field, int labelWidth, int labelLines)
{
    // Any negative width selects st::formLabelWidth, while 0 is passed on as a real width.
    return labelledRow(buildPlainText(label, {.color = st::black87, .maxLines = labelLines}), field,
                       labelWidth < 0 ? st::formLabelWidth : labelWidth);
}

QHBoxLayout* buildButtonRow(const QList<QPushButton*>& buttons)
{
    QHBoxLayout* row = lay::row(nullptr, st::gap);
    // Added before the buttons, the stretch takes the spare width and pushes them right.
    row->addStretch(1);
    for (QPushButton* b : buttons)
        row->addWidget(b);
    return row;
}

void addButtonRow(QVBoxLayout* column, const QList<QPushButton*>& buttons)
{
    column->addLayout(buildButtonRow(buttons));
}

QPushButton* buildSubmitButton(const QString& text, std::function<void()> action)
{
    QPushButton* b = buildPrimaryButton(text, std::move(action));
    b->setObjectName(QStringLiteral("submitButton"));
    return b;
}

QHBoxLayout* buildCancelActionRow(DialogSheet* dialog, const QString& actionText, std::function<void()> action,
                                  const QString& actionName)
{
    // The guarded pointer turns null when the sheet is destroyed, so a late click on cancel does
    // nothing.
    QPointer<DialogSheet> d(dialog);
    QPushButton* cancel = buildSecondaryButton(QStringLiteral("取消"), [d] {
        if (d && !d->isFinished())
            d->finish(std::nullopt);
    });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Nothing here ends the sheet after action runs; that is left to action.
    QPushButton* run = buildPrimaryButton(actionText, std::move(action));
    run->setObjectName(actionName);
    return buildButtonRow({cancel, run});
}
