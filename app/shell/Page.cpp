#include "shell/Page.h"

#include "shell/PageScaffold.h"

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
    // Framed like every page, so the rail and the title bar stay usable on pages not built yet.
    auto* body = new QWidget;
    auto* lay = new QVBoxLayout(body);
    auto* label = new QLabel(title().isEmpty() ? QString::fromLatin1(metaObject()->className()) : title(), body);
    label->setObjectName(QStringLiteral("pageTitle"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setPixelSize(20);
    label->setFont(f);
    lay->addWidget(label);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    PageScaffoldOptions options;
    options.title = title();
    frame->addWidget(new PageScaffold(body, options, this));
}
