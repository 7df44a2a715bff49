/*
 * Builds a right-aligned row whose cancel button finishes the dialog with no result, while the
 * second button runs the action handed in.
 */
#include "servers/DialogButtons.h"

#include "ui/DialogLayer.h"
#include "ui/SharedButtons.h"

#include <QHBoxLayout>
#include <QPointer>

QHBoxLayout* buildCancelActionRow(DialogSheet* dialog, const QString& actionText, const QString& actionName,
                                  std::function<void()> action)
{
    // The click can come after the dialog is gone or already finished, so it goes through a
    // guarded pointer and finishes at most once.
    QPointer<DialogSheet> d(dialog);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    QPushButton* cancel = buildSecondaryButton(QStringLiteral("取消"), [d] {
        if (d && !d->isFinished())
            d->finish(std::nullopt);
    });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* run = buildPrimaryButton(actionText, std::move(action));
    run->setObjectName(actionName);
    buttons->addWidget(cancel);
    buttons->addWidget(run);
    return buttons;
}
