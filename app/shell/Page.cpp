/*
 * Gives each page a white background and a parent, and builds its one scaffold. A page made
 * without a parent goes into the navigator that is building it at that moment, and otherwise has
 * none.
 */
#include "shell/Page.h"

#include "shell/Navigator.h"
#include "ui/Layouts.h"
#include "ui/Style.h"

#include <QLabel>
#include <QVBoxLayout>

Page::Page(QWidget* parent) : SheetFree(parent ? parent : Navigator::pageHost())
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
    // title() is virtual, so this has to run from the subclass's constructor or later. An empty
    // title falls back to the class name.
    auto* label = new QLabel(title().isEmpty() ? QString::fromLatin1(metaObject()->className()) : title(), body);
    label->setObjectName(QStringLiteral("pageTitle"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setPixelSize(st::textLarge);
    label->setFont(f);
    lay->addWidget(label);
    frame(body, {.title = title()});
}

PageScaffold* Page::frame(QWidget* body, PageScaffoldOptions options)
{
    Q_ASSERT(!scaffold_);
    QVBoxLayout* lay = lay::column(this);
    scaffold_ = new PageScaffold(body, std::move(options), this);
    lay->addWidget(scaffold_);
    return scaffold_;
}
