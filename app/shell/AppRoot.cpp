#include "shell/AppRoot.h"

#include "ui/DialogLayer.h"
#include "ui/FocusRing.h"
#include "shell/Navigator.h"
#include "shell/SideNavigation.h"
#include "shell/WindowEdgeResize.h"
#include "ui/Layouts.h"
#include "ui/Overlay.h"
#include "ui/Style.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyle>
#include <QStyleFactory>
#include <QTranslator>
#include <QVBoxLayout>

void AppRoot::setupApplication()
{
    static bool done = false;
    if (done || !qApp)
        return;
    done = true;

    // One light theme with indigo as the primary colour, whatever the system mode. Often Fusion is the style
    // already: setting it again would build and polish a second one.
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
            QApplication::setStyle(fusion);
    QPalette pal = QApplication::style()->standardPalette();
    pal.setColor(QPalette::Highlight, st::indigo);
    pal.setColor(QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::Link, st::indigo);
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Base, Qt::white);
    QApplication::setPalette(pal);
    qApp->setStyleSheet(st::applicationStyleSheet());
    FocusRing::install();

    // Chinese (China) first, English (United States) as the other supported locale; Qt's own strings in Chinese.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto* qtStrings = new QTranslator(qApp);
    if (qtStrings->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtStrings);
    else
        delete qtStrings;

    // Qt falls back along the list (and to its default when neither is installed), without listing every font.
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC")});
    font.setPixelSize(st::textBody);
    QApplication::setFont(font);
}

void AppRoot::setApplicationIcon()
{
    if (qApp)
        QApplication::setWindowIcon(QIcon(RailLogo::builtInPixmap(64)));
}

AppRoot::AppRoot(PageFactory pages, QWidget* parent) : SheetFree(parent)
{
    setupApplication();
    // The view it sits in may still carry the old application font (Qt hands the new one on later), and the
    // style sheet's polish would fix that old font on every page: the root takes the application font itself.
    setFont(QApplication::font());
    setObjectName(QStringLiteral("appRoot"));
    QVBoxLayout* lay = lay::column(this);
    navigator_ = new Navigator(this, std::move(pages));
    lay->addWidget(navigator_);
    dialogs_ = new DialogLayer(this);
    overlay_ = new OverlayLayer(this);
    // Neither a dialog nor the loading overlay takes the window's own minimise, maximise and close away.
    dialogs_->setReachableTopStrip(st::titleBarHeight);
    overlay_->setReachableTopStrip(st::titleBarHeight);
    new WindowEdgeResize(this);
    navigator_->replace(QStringLiteral("/"));
}

AppRoot* runAppRoot(QWidget* view, PageFactory pages)
{
    auto* root = new AppRoot(std::move(pages), view);
    if (view) {
        if (!view->layout())
            lay::column(view);
        view->layout()->addWidget(root);
        root->show();
    }
    return root;
}
