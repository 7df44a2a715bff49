// The route table and the navigator: which page each name builds with which arguments, and awaited results.
#include "articles/ArticleListPage.h"
#include "building/HomePage.h"
#include "libraries/AdCodeDetailPage.h"
#include "libraries/ImageListPage.h"
#include "libraries/KeywordListPage.h"
#include "libraries/LinkGroupDetailPage.h"
#include "servers/ServerListPage.h"
#include "shell/AppRoot.h"
#include "ui/DialogLayer.h"
#include "ui/Guard.h"
#include "ui/Layouts.h"
#include "ui/SharedText.h"
#include "shell/Navigator.h"
#include "ui/Overlay.h"
#include "AppRoutes.h"
#include "sites/SiteListPage.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QTest>
#include <memory>
#include <qcoro/qcorotimer.h>
#include <stdexcept>
#include "support/TestMain.h"

namespace {

Json j(const char* text)
{
    return Json::parse(text);
}

QCoro::Task<> pushAndRecord(Navigator* nav, QString name, std::optional<Json> args, Json* out, bool* done)
{
    *out = co_await nav->push(name, args);
    *done = true;
}

QCoro::Task<> failLater()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    throw std::runtime_error("读取失败");
}

template <typename P> P* built(const QString& name, const std::optional<Json>& args)
{
    Page* page = routes::build(name, args);
    auto* typed = qobject_cast<P*>(page);
    if (!typed)
        delete page;
    return typed;
}

// A page that navigates from its constructor, as a home page does when its sign-in check is answered at once.
class NamedPage : public Page {
public:
    NamedPage(QString name, std::function<void()> onBuilt = {}) : name_(std::move(name))
    {
        if (onBuilt)
            onBuilt();
    }
    QString title() const override { return name_; }

private:
    QString name_;
};

// A page whose constructor asks its label for a size, as building a page's rows does: that polishes the label.
class MeasuringPage : public Page {
public:
    MeasuringPage()
    {
        label = new QLabel(QStringLiteral("量好的标题"), this);
        label->ensurePolished();
    }
    QString title() const override { return QStringLiteral("measuring"); }
    QLabel* label = nullptr;
};

// Counts the widgets polished once more after their first polish: Qt does that when a polished widget (or a
// parent of it) moves to another parent while the application has a style sheet.
struct RepolishCounter : QObject {
    QList<QPointer<QWidget>> again;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::StyleChange && o->isWidgetType()
            && static_cast<QWidget*>(o)->testAttribute(Qt::WA_WState_Polished))
            again << static_cast<QWidget*>(o);
        return false;
    }
    int within(const QWidget* root) const
    {
        int n = 0;
        for (const QPointer<QWidget>& w : again)
            n += w && (w == root || root->isAncestorOf(w));
        return n;
    }
};

} // namespace

class RoutesTest : public QObject {
    Q_OBJECT

private slots:
    // First in this program, since the application is set up once: the window's view is made before the
    // application font and sheet exist. Every page's text must still get the application font; with Qt's default
    // family the Chinese was drawn through fallback fonts.
    void appFontReachesThePages()
    {
        QWidget view;
        view.resize(1000, 700);
        AppRoot* root = runAppRoot(&view, routes::build);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QList<QWidget*> widgets = root->findChildren<QWidget*>();
        QVERIFY(widgets.size() > 20);
        for (QWidget* w : widgets)
            QVERIFY2(QFontInfo(w->font()).family() == u"Noto Sans CJK SC",
                     qPrintable(QString::fromLatin1(w->metaObject()->className()) + " " + w->objectName() + ": "
                                + QFontInfo(w->font()).family()));
    }

    void tableHasAllRoutes()
    {
        const QStringList names = routes::names();
        QCOMPARE(names.size(), 37);
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 37);
        // Every name builds a page of its own kind, never the fallback (except "/" itself).
        for (const QString& n : names) {
            std::unique_ptr<Page> p(routes::build(n, std::nullopt));
            QVERIFY2(p, qPrintable(n));
            QVERIFY2(n == "/" || !qobject_cast<HomePage*>(p.get()), qPrintable(n));
            // The article and product lists take their title from the map, whose default title is empty.
            QVERIFY2(n == "/article" || n == "/product" || n == "/article/image/list" || !p->title().isEmpty(), qPrintable(n));
        }
    }

    // The maps pages receive, by route and argument.
    void mapArguments_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("given"); // "" = no argument
        QTest::addColumn<QString>("received");
        QTest::newRow("site list default") << "/site/web" << ""
                                           << R"({"cid":0,"host_id":0,"title":"全部网站","hide_back_button":false})";
        QTest::newRow("site list given map, not merged") << "/site/web" << R"({"title":"X"})" << R"({"title":"X"})";
        QTest::newRow("site list wrong type gives default")
            << "/site/web" << R"([1,2])" << R"({"cid":0,"host_id":0,"title":"全部网站","hide_back_button":false})";
        QTest::newRow("site list null counts as none")
            << "/site/web" << "null" << R"({"cid":0,"host_id":0,"title":"全部网站","hide_back_button":false})";
        QTest::newRow("article default") << "/article" << ""
                                         << R"({"cid":0,"host_id":0,"title":"","hide_back_button":false})";
        QTest::newRow("article menu map") << "/article" << R"({"gid":0,"title":"全部文章","hide_back_button":true})"
                                          << R"({"gid":0,"title":"全部文章","hide_back_button":true})";
        QTest::newRow("home default") << "/" << "" << R"({"scroll_to":""})";
        QTest::newRow("home scroll") << "/" << R"({"scroll_to":"local_app"})" << R"({"scroll_to":"local_app"})";
    }
    void mapArguments()
    {
        QFETCH(QString, route);
        QFETCH(QString, given);
        QFETCH(QString, received);
        std::optional<Json> args;
        if (!given.isEmpty())
            args = Json::parse(given.toStdString());
        std::unique_ptr<Page> p(routes::build(route, args));
        Json got;
        if (auto* s = qobject_cast<SiteListPage*>(p.get()))
            got = s->args();
        else if (auto* a = qobject_cast<ArticleListPage*>(p.get()))
            got = a->args();
        else if (auto* h = qobject_cast<HomePage*>(p.get()))
            got = h->args().value_or(Json("no map"));
        QCOMPARE(QString::fromStdString(got.dump()), QString::fromStdString(Json::parse(received.toStdString()).dump()));
    }

    void siteListDefaultTitle()
    {
        std::unique_ptr<SiteListPage> p(built<SiteListPage>("/site/web", std::nullopt));
        QVERIFY(p);
        QCOMPARE(p->title(), QString("全部网站"));
        QVERIFY(p->scaffold() && p->scaffold()->titleView());
        QCOMPARE(p->scaffold()->titleView()->text(), QString("全部网站"));
        QCOMPARE(boolOf(p->args(), "hide_back_button", true), false);
    }

    void unknownNameShowsHomeWithoutMap()
    {
        std::unique_ptr<HomePage> p(built<HomePage>("/no/such/page", j(R"({"scroll_to":"local_app"})")));
        QVERIFY(p);
        QVERIFY(!p->args().has_value());
    }

    void constantPagesIgnoreArguments()
    {
        for (const char* given : {R"({"a":1})", "[]", "\"text\"", "5"}) {
            std::unique_ptr<ServerListPage> p(built<ServerListPage>("/site/host", Json::parse(given)));
            QVERIFY2(p, given);
        }
    }

    void idRoutes_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("given");
        QTest::addColumn<qint64>("id");
        QTest::newRow("link detail none") << "/code/link_detail" << "" << qint64(0);
        QTest::newRow("link detail gid") << "/code/link_detail" << R"({"gid":12})" << qint64(12);
        QTest::newRow("link detail text gid") << "/code/link_detail" << R"({"gid":"12"})" << qint64(0);
        QTest::newRow("link detail not a map") << "/code/link_detail" << "7" << qint64(0);
        QTest::newRow("ad code none") << "/code/web_detail" << "" << qint64(0);
        QTest::newRow("ad code id") << "/code/web_detail" << R"({"code_id":3})" << qint64(3);
        QTest::newRow("ad code missing key") << "/code/web_detail" << R"({"gid":3})" << qint64(0);
        QTest::newRow("ad code float") << "/code/web_detail" << R"({"code_id":1.5})" << qint64(0);
    }
    void idRoutes()
    {
        QFETCH(QString, route);
        QFETCH(QString, given);
        QFETCH(qint64, id);
        std::optional<Json> args;
        if (!given.isEmpty())
            args = Json::parse(given.toStdString());
        std::unique_ptr<Page> p(routes::build(route, args));
        if (auto* l = qobject_cast<LinkGroupDetailPage*>(p.get()))
            QCOMPARE(qint64(l->groupId()), id);
        else if (auto* a = qobject_cast<AdCodeDetailPage*>(p.get()))
            QCOMPARE(qint64(a->codeId()), id);
        else
            QFAIL("wrong page");
    }

    void fieldRoutes()
    {
        std::unique_ptr<KeywordListPage> k(
            built<KeywordListPage>("/article/keyword/list", j(R"({"group":{"id":4},"keyword":"cat"})")));
        QVERIFY(k);
        QCOMPARE(qint64(intOf(k->group(), "id")), qint64(4));
        QCOMPARE(k->keyword(), QString("cat"));
        std::unique_ptr<ImageListPage> i(built<ImageListPage>("/article/image/list", j(R"({"album":5,"keyword":7})")));
        QVERIFY(i);
        QVERIFY(i->album().is_object() && i->album().empty());
        QCOMPARE(i->keyword(), QString());
    }

    void navigatorPushPopReplaceClear()
    {
        Navigator nav(nullptr, routes::build);
        nav.replace("/");
        QCOMPARE(nav.pages().size(), 1);
        Json result;
        bool done = false;
        auto t = pushAndRecord(&nav, "/site/web", std::nullopt, &result, &done);
        QCOMPARE(nav.pages().size(), 2);
        QPointer<Page> home = nav.pages().first();
        QVERIFY(qobject_cast<SiteListPage*>(nav.top()));
        nav.top()->setPageResult(j(R"({"changed":true})"));
        QVERIFY(nav.pop());
        QTRY_VERIFY(done);
        QCOMPARE(boolOf(result, "changed"), true);
        QVERIFY(home); // the covered page lived on
        QVERIFY(!nav.pop()); // the last page stays

        // A replaced page's pusher gets null; the new page takes its place.
        done = false;
        auto t2 = pushAndRecord(&nav, "/article", std::nullopt, &result, &done);
        nav.replace("/product");
        QTRY_VERIFY(done);
        QVERIFY(result.is_null());
        QCOMPARE(nav.pages().size(), 2);

        // A fresh stack holds one page; everyone waiting below is answered.
        done = false;
        auto t3 = pushAndRecord(&nav, "/site/host", std::nullopt, &result, &done);
        nav.pushAndClear("/site/web", j(R"({"title":"X"})"));
        QTRY_VERIFY(done);
        QCOMPARE(nav.pages().size(), 1);
        QCOMPARE(nav.top()->title(), QString("X"));
        QTRY_VERIFY(!home);
    }

    // A change asked for while a page is being built waits for that change to finish, whatever it is.
    void navigationFromAConstructorWaitsItsTurn()
    {
        Navigator* navp = nullptr;
        QStringList titles;
        auto titlesOf = [&navp] {
            QStringList out;
            for (Page* p : navp->pages())
                out << p->title();
            return out;
        };
        Navigator nav(nullptr, [&navp](const QString& name, const std::optional<Json>&) -> Page* {
            Navigator* n = navp;
            if (name == "/checks")
                return new NamedPage(name, [n] { n->replace("/login"); });
            if (name == "/pushes")
                return new NamedPage(name, [n] { launch([](Navigator* m) -> QCoro::Task<> { co_await m->push("/b"); }(n)); });
            if (name == "/pops")
                return new NamedPage(name, [n] { n->pop(); });
            return new NamedPage(name);
        });
        navp = &nav;
        nav.replace("/a");
        auto t = nav.push("/x");
        // The page built by the fresh stack is the one its own check replaces.
        nav.pushAndClear("/checks");
        QCOMPARE(titlesOf(), QStringList({"/login"}));
        nav.replace("/pushes");
        QCOMPARE(titlesOf(), QStringList({"/pushes", "/b"}));
        auto t2 = nav.push("/pops");
        QCOMPARE(titlesOf(), QStringList({"/pushes", "/b"}));
        nav.replace("/checks");
        QCOMPARE(titlesOf(), QStringList({"/pushes", "/login"}));
    }

    void appRootLayersInOrder()
    {
        AppRoot root(routes::build);
        root.resize(800, 600);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QVERIFY(qobject_cast<HomePage*>(root.navigator()->top()));
        QVERIFY(*qobject_cast<HomePage*>(root.navigator()->top())->args() == j(R"({"scroll_to":""})"));
        const QObjectList kids = root.children();
        QVERIFY(kids.indexOf(root.navigator()) < kids.indexOf(root.dialogLayer()));
        QVERIFY(kids.indexOf(root.dialogLayer()) < kids.indexOf(root.overlay()));
        QCOMPARE(OverlayLayer::current(), root.overlay());
        QCOMPARE(DialogLayer::current(), root.dialogLayer());
        QCOMPARE(QLocale().language(), QLocale::Chinese);
    }

    void guardShowsWhatWasThrown()
    {
        AppRoot root(routes::build);
        showLoadingOverlay();
        launch(failLater());
        QTRY_COMPARE(OverlayLayer::currentForm(), QString("error"));
        QCOMPARE(OverlayLayer::currentText(), QString("读取失败"));
        launch([]() -> QCoro::Task<> {
            throw 42;
            co_return;
        });
        QTRY_COMPARE(OverlayLayer::currentText(), QString("操作失败"));
    }

    // Pages are made inside the navigator, so what their constructors polished is not polished again under the
    // style sheet when they go on the stack; the home page's content neither when its frame is put around it.
    void pagesArePolishedOnceWhereTheyAreMade()
    {
        RepolishCounter counter;
        qApp->installEventFilter(&counter);
        AppRoot root(routes::build);
        root.resize(1024, 750);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        auto* home = qobject_cast<HomePage*>(root.navigator()->top());
        QVERIFY(home && home->scrollArea()->widget());
        QVERIFY(home->scrollArea()->widget()->findChildren<QWidget*>().size() > 10);
        QCOMPARE(counter.within(home->scrollArea()->widget()), 0);

        QWidget window;
        auto* nav = new Navigator(&window, [](const QString&, const std::optional<Json>&) -> Page* {
            return new MeasuringPage;
        });
        lay::column(&window)->addWidget(nav);
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        nav->replace("/a");
        auto pushed = nav->push("/b");
        nav->pushAndClear("/c");
        auto* page = dynamic_cast<MeasuringPage*>(nav->top());
        QVERIFY(page && page->label->isVisible());
        QCOMPARE(page->parentWidget(), nav);
        QCOMPARE(counter.within(&window), 0);
        qApp->removeEventFilter(&counter);
    }
};

TV_TEST_MAIN(RoutesTest)
#include "test_routes.moc"
