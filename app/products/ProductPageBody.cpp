/*
 * Builds a parentless widget tree and returns pointers into it: the caller must give `body` a
 * parent, and the other pointers are valid only while `body` lives.
 */
#include "products/ProductPageBody.h"

#include "ui/EmptyPlaceholder.h"

#include <QScrollArea>
#include <QVBoxLayout>

ProductPageBody ProductPageBody::build(const QString& emptyTitle, const QString& emptyName, const QMargins& insets)
{
    ProductPageBody b;
    b.body = new QWidget;
    auto* col = new QVBoxLayout(b.body);
    col->setContentsMargins(QMargins());
    b.empty = new EmptyPlaceholder(emptyTitle);
    b.empty->setObjectName(emptyName);
    col->addWidget(b.empty, 1);
    b.scroll = new QScrollArea;
    b.scroll->setFrameShape(QFrame::NoFrame);
    b.scroll->setWidgetResizable(true);
    b.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    b.list = new QVBoxLayout(inner);
    b.list->setContentsMargins(insets);
    b.scroll->setWidget(inner);
    // Same stretch as the placeholder: a hidden widget takes no room, so whichever one is shown
    // fills the body.
    col->addWidget(b.scroll, 1);
    return b;
}

