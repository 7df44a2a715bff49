#include "ui/EmptyPlaceholder.h"

#include "ui/Style.h"
#include "ui/IconCatalog.h"
#include "ui/SharedText.h"

#include <QLabel>
#include <QVBoxLayout>

EmptyPlaceholder::EmptyPlaceholder(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyPlaceholder"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addSpacing(70);
    lay->addWidget(icons::label(icon::eventNote, 69, st::grey), 0, Qt::AlignHCenter);
    lay->addSpacing(10);
    title_ = new TextView(title);
    title_->setColor(st::grey);
    title_->setPixelSize(14);
    title_->setObjectName(QStringLiteral("emptyTitle"));
    lay->addWidget(title_, 0, Qt::AlignHCenter);
    if (!subtitle.isEmpty()) {
        subtitle_ = new TextView(subtitle);
        subtitle_->setColor(st::grey);
        subtitle_->setPixelSize(12);
        subtitle_->setObjectName(QStringLiteral("emptySubtitle"));
        lay->addWidget(subtitle_, 0, Qt::AlignHCenter);
    }
    lay->addStretch(1);
}

QString EmptyPlaceholder::title() const { return title_->text(); }

QString EmptyPlaceholder::subtitle() const { return subtitle_ ? subtitle_->text() : QString(); }
