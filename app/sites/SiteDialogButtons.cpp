#include "sites/SiteDialogButtons.h"

#include "ui/DialogLayer.h"
#include "ui/SharedButtons.h"

#include <QHBoxLayout>
#include <QPointer>

QHBoxLayout* cancelSubmitRow(DialogSheet* dialog, std::function<void()> submit, const QString& submitText)
{
    QPointer<DialogSheet> guard(dialog);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch(1);
    QPushButton* cancel = buildSecondaryButton(QStringLiteral("取消"), [guard] {
        if (guard && !guard->isFinished())
            guard->finish();
    });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* ok = buildPrimaryButton(submitText, std::move(submit));
    ok->setObjectName(QStringLiteral("submitButton"));
    row->addWidget(cancel);
    row->addWidget(ok);
    return row;
}
