/*
 * Builds the content row of an add tile, with equal stretches on both sides holding the icon and
 * text in the middle. The returned holder has no parent, so the caller takes ownership.
 */
#include "ui/TapBox.h"

#include "ui/IconCatalog.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QLabel>

QWidget* buildAddTileContent(const QString& text, int iconSize)
{
    auto* holder = new QWidget;
    // Mouse events pass to the widget behind, children included, so the tile itself gets the tap.
    holder->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* lay = new QHBoxLayout(holder);
    lay->setSpacing(st::gapIcon);
    lay->addStretch(1);
    QLabel* plus = icons::label(icon::add, iconSize, st::indigo);
    plus->setObjectName(QStringLiteral("addIcon"));
    lay->addWidget(plus, 0, Qt::AlignVCenter);
    TextView* label = buildBoldText(text, {.color = st::indigo, .maxLines = 1});
    label->setObjectName(QStringLiteral("addLabel"));
    label->setFixedSize(label->sizeHint());
    lay->addWidget(label, 0, Qt::AlignVCenter);
    lay->addStretch(1);
    return holder;
}
