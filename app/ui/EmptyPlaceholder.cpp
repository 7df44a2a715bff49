/*
 * Stacks an icon, a title and an optional subtitle in one centred grey column. The constructor
 * builds it all, and the getters read the text back from the views.
 */
#include "ui/EmptyPlaceholder.h"

#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int kIconTop = 70;
constexpr int kEmptyPlaceholderIconSize = 69;
constexpr int kEmptyPlaceholderIconGap = 10;
} // namespace

EmptyPlaceholder::EmptyPlaceholder(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyPlaceholder"));
    QVBoxLayout* lay = lay::column(this);
    lay->addSpacing(kIconTop);
    lay->addWidget(icons::label(icon::eventNote, kEmptyPlaceholderIconSize, st::grey), 0, Qt::AlignHCenter);
    lay->addSpacing(kEmptyPlaceholderIconGap);
    title_ = new TextView(title);
    title_->setColor(st::grey);
    title_->setPixelSize(st::textBody);
    title_->setObjectName(QStringLiteral("emptyTitle"));
    lay->addWidget(title_, 0, Qt::AlignHCenter);
    // No view is made for an empty subtitle, so the column gets no blank row and subtitle() has to
    // test the pointer before reading it.
    if (!subtitle.isEmpty()) {
        subtitle_ = new TextView(subtitle);
        subtitle_->setColor(st::grey);
        subtitle_->setPixelSize(st::textSmall);
        subtitle_->setObjectName(QStringLiteral("emptySubtitle"));
        lay->addWidget(subtitle_, 0, Qt::AlignHCenter);
    }
    // Takes the remaining height, so the rows stay packed at the top instead of spreading out in a
    // tall widget.
    lay->addStretch(1);
}

QString EmptyPlaceholder::title() const { return title_->text(); }

QString EmptyPlaceholder::subtitle() const { return subtitle_ ? subtitle_->text() : QString(); }
