#include "shell/Page.h"

#include <QLabel>
#include <QVBoxLayout>

Page::Page(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

void Page::showPlaceholder()
{
    auto* lay = new QVBoxLayout(this);
    auto* label = new QLabel(title().isEmpty() ? QString::fromLatin1(metaObject()->className()) : title(), this);
    label->setObjectName(QStringLiteral("pageTitle"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setPixelSize(20);
    label->setFont(f);
    lay->addWidget(label);
}
