// The dialog openers of a page start as the real dialogs: no route table, no test fake. Pages here are built
// directly (never through the route table), so an opener that waited for anything to fill it would be empty.
#include "articles/ArticleEditPage.h"
#include "articles/ArticleListPage.h"
#include "building/AiSiteBuildPage.h"
#include "building/InstallPage.h"
#include "libraries/KeywordLibraryPage.h"
#include "libraries/KeywordListPage.h"
#include "sites/SiteListPage.h"
#include "ui/Guard.h"
#include "support/PageFixture.h"
#include "support/UiTestUtil.h"

#include <QtTest>
#include <memory>
#include <type_traits>
#include "support/TestMain.h"

namespace {

// Runs a dialog opener to its end; done turns true once it returned.
template <typename Result> QCoro::Task<> runToEnd(QCoro::Task<Result> opener, std::shared_ptr<bool> done)
{
    // The opener's task and the flag are parameters taken by value, so they live in this
    // coroutine's frame while it is suspended. The result is dropped: the test asks just whether
    // the opener came back.
    co_await opener;
    *done = true;
}

QCoro::Task<> pushed(Navigator* nav, Page* page)
{
    // The task is kept in a named local, so it stays alive in the frame until pushPage has given
    // its result.
    QCoro::Task<Json> shown = nav->pushPage(page);
    co_await shown;
}

// A page built directly, with the arguments of its default route.
template <typename P> P* newPage()
{
    // The constructors differ, so the choice has to be made at compile time: a branch not taken is
    // not instantiated for P. A page type that is not named here must accept an empty Json object.
    if constexpr (std::is_same_v<P, KeywordListPage>)
        return new KeywordListPage(Json::object(), QString());
    else if constexpr (std::is_same_v<P, KeywordLibraryPage>)
        return new KeywordLibraryPage;
    else if constexpr (std::is_same_v<P, SiteListPage> || std::is_same_v<P, ArticleListPage>)
        return new P(Json{{"cid", 0}, {"host_id", 0}, {"title", ""}, {"hide_back_button", false}});
    else
        return new P(Json::object());
}

// One opener of a page P, opened with plain arguments: its name and the class of the sheet it must show.
struct OpenerCase {
    const char* name;
    // Compared with the whole class name from the sheet's meta-object, so it must match exactly.
    const char* sheetClass;
    std::function<Page*()> build;
    // Asked before open, so an empty opener fails with a clear message instead of being called.
    std::function<bool(Page*)> isSet;
    // Starts the opener and does not wait for its end; done tells when that came.
    std::function<void(Page*, QWidget* owner, std::shared_ptr<bool> done)> open;
};

// Hides the page type and the opener's argument types behind plain functions, so that cases of
// different pages fit in one vector. The casts from Page* to P* hold because build makes a P:
// isSet and open must be given a page from the same case.
template <typename P, typename Opener, typename... Args>
OpenerCase openerCase(const char* name, const char* sheetClass, Opener P::Dialogs::*opener, Args... args)
{
    return OpenerCase{name, sheetClass, [] { return static_cast<Page*>(newPage<P>()); },
                      [opener](Page* p) { return bool(static_cast<P*>(p)->dialogs.*opener); },
                      [opener, args...](Page* p, QWidget* owner, std::shared_ptr<bool> done) {
                          // The arguments were copied into the lambda, so a case can be opened
                          // long after openerCase returned. A pointer among them, such as the
                          // plan's, is copied as a pointer, and its target has to live that long
                          // too.
                          launch(runToEnd((static_cast<P*>(p)->dialogs.*opener)(owner, args...), std::move(done)));
                      }};
}

const std::vector<OpenerCase>& openerCases()
{
    // Built once, on the first call, and kept to the end of the program. References to a case and
    // its name therefore stay good between the data slot and the test.
    static const std::vector<OpenerCase> cases = [] {
        const Json server{{"id", 3}, {"name", "s"}, {"ip", "10.0.0.3"}};
        // The planning dialog edits the plan in place: it outlives every case.
        static Json plan = Json::array();
        const QStringList noKeys;
        return std::vector<OpenerCase>{
            openerCase<SiteListPage>("site list: server site import", "ServerSiteImportDialog",
                                     &SiteListPage::Dialogs::showServerSiteImportDialog, Json()),
            openerCase<SiteListPage>("site list: panel login info", "PanelLoginInfoDialog",
                                     &SiteListPage::Dialogs::showPanelLoginInfoDialog, qint64(3)),
            openerCase<SiteListPage>("site list: Cloudflare account", "ListPickerDialog",
                                     &SiteListPage::Dialogs::chooseCloudflareAccount, qint64(0)),
            openerCase<ArticleListPage>("article list: AI writing", "AiWritingDialog",
                                        &ArticleListPage::Dialogs::showAiWritingDialog, Json::object()),
            openerCase<ArticleListPage>("article list: AI writing settings", "AiWritingSettingsDialog",
                                        &ArticleListPage::Dialogs::showAiWritingSettingsDialog,
                                        QStringLiteral("智能改写"), std::int64_t(0), noKeys, QString()),
            openerCase<ArticleListPage>("article list: publish settings", "PublishSettingsDialog",
                                        &ArticleListPage::Dialogs::showPublishSettingsDialog, Json::object(), false),
            openerCase<ArticleListPage>("article list: import", "ArticleImportDialog",
                                        &ArticleListPage::Dialogs::showArticleImportDialog),
            openerCase<ArticleListPage>("article list: export", "ArticleExportDialog",
                                        &ArticleListPage::Dialogs::showArticleExportDialog),
            openerCase<ArticleEditPage>("editor: AI writing settings", "AiWritingSettingsDialog",
                                        &ArticleEditPage::Dialogs::showAiWritingSettingsDialog,
                                        QStringLiteral("智能辅写"), std::int64_t(0), noKeys, QString()),
            openerCase<KeywordLibraryPage>("keyword library: AI writing settings", "AiWritingSettingsDialog",
                                           &KeywordLibraryPage::Dialogs::showAiWritingSettingsDialog,
                                           QStringLiteral("写作设置"), std::int64_t(0), noKeys, QString()),
            openerCase<KeywordLibraryPage>("keyword library: publish settings", "PublishSettingsDialog",
                                           &KeywordLibraryPage::Dialogs::showPublishSettingsDialog, Json::object(),
                                           true),
            openerCase<KeywordListPage>("keywords: AI writing settings", "AiWritingSettingsDialog",
                                        &KeywordListPage::Dialogs::showAiWritingSettingsDialog,
                                        QStringLiteral("关键词写文章"), std::int64_t(0), noKeys, QString()),
            openerCase<KeywordListPage>("keywords: AI writing", "AiWritingDialog",
                                        &KeywordListPage::Dialogs::showAiWritingDialog,
                                        Json{{"keywords", Json::array({"k"})}}),
            openerCase<InstallPage>("install: site planning", "HostSitePlanDialog",
                                    &InstallPage::Dialogs::showHostSitePlanDialog, server, &plan,
                                    std::optional<Json>()),
            openerCase<InstallPage>("install: add server", "ServerEditDialog",
                                    &InstallPage::Dialogs::showServerEditDialog, Json()),
            openerCase<InstallPage>("install: Cloudflare account", "ListPickerDialog",
                                    &InstallPage::Dialogs::chooseCloudflareAccountForInstall, qint64(0)),
            openerCase<AiSiteBuildPage>("AI build: Cloudflare account", "ListPickerDialog",
                                        &AiSiteBuildPage::Dialogs::chooseCloudflareAccountForAiBuild, qint64(0)),
        };
    }();
    return cases;
}

} // namespace

// Qt Test runs init and cleanup around each data row, so a row starts with its own signed-in
// window and no sheet left from the row before.
class DialogHooksTest : public QObject {
    Q_OBJECT
    std::unique_ptr<signin::SignedIn> f;

    // Shows a page built here, not by the route table; it once it is shown and its loading has ended.
    template <typename P> P* show(P* page)
    {
        // The push runs on by itself; the waits below watch the page instead of the coroutine.
        launch(pushed(f->window->nav, page));
        // The waits run the event loop, in which the page may be deleted. The QPointer then turns
        // null and the wait times out, where a plain pointer would be left dangling.
        QPointer<P> guard(page);
        if (!QTest::qWaitFor([guard] { return guard && guard->isVisible(); }, 5000))
            return nullptr;
        // A page can be visible while the loading form is still up, so visibility alone does not
        // end the wait.
        if (!QTest::qWaitFor([] { return OverlayLayer::currentForm() != QLatin1String("loading"); }, 10000))
            return nullptr;
        return guard;
    }
    // Gives an empty string while no sheet is open, so callers can poll it from before the sheet
    // appears.
    QString topSheetClass() const
    {
        DialogSheet* s = f->window->topSheet();
        return s ? QString::fromLatin1(s->metaObject()->className()) : QString();
    }
    // Searches all descendants and skips hidden ones, so a hidden widget with the same role is not
    // picked. Null means there is no visible match yet.
    static QWidget* withRole(QWidget* root, const char* role)
    {
        for (QWidget* w : root->findChildren<QWidget*>())
            if (w->property("role").toString() == QLatin1String(role) && w->isVisible())
                return w;
        return nullptr;
    }
    // Closes every open sheet, the top one first.
    void closeSheets()
    {
        while (DialogSheet* s = f->window->topSheet()) {
            // Finishes the sheet without a result, which lets the opener waiting on it return.
            s->finish(std::nullopt);
            // Waits until this sheet is no longer the top one; otherwise the next round could
            // finish it a second time. On a timeout the macro returns from closeSheets, so the
            // loop cannot spin forever.
            QTRY_VERIFY(f->window->topSheet() != s);
        }
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    void init() { f = std::make_unique<signin::SignedIn>(); }
    void cleanup()
    {
        // The sheets and the overlay go while the window still exists; f.reset() has to come last.
        // This also closes the sheet that pagesOpenTheRealDialogs leaves open.
        closeSheets();
        uitest::dismissOverlay();
        f.reset();
    }

    void everyOpenerOpensTheRealDialog_data();
    void everyOpenerOpensTheRealDialog();
    void pagesOpenTheRealDialogs_data();
    void pagesOpenTheRealDialogs();
};

void DialogHooksTest::everyOpenerOpensTheRealDialog_data()
{
    // The row carries an index, as an int needs no meta-type registration and an OpenerCase would.
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(openerCases().size()); ++i)
        QTest::newRow(openerCases()[i].name) << i;
}

void DialogHooksTest::everyOpenerOpensTheRealDialog()
{
    QFETCH(int, index);
    const OpenerCase& c = openerCases()[index];
    // The page is owned here and never pushed, so its opener gets nothing from having been shown.
    const std::unique_ptr<Page> page(c.build());
    QVERIFY2(c.isSet(page.get()), "the opener starts empty");
    // Shared with the coroutine: if a check below fails, this function returns while the opener
    // may still be running and later set the flag.
    auto done = std::make_shared<bool>(false);
    // The window's root is the owner, because the page itself is not in the window.
    c.open(page.get(), f->window->root.get(), done);
    QTRY_COMPARE_WITH_TIMEOUT(topSheetClass(), QString::fromLatin1(c.sheetClass), 10000);
    closeSheets();
    // An opener returns after its sheet closes, so this must follow closeSheets. It shows that the
    // coroutine ran to its end and was not left suspended.
    QTRY_VERIFY_WITH_TIMEOUT(*done, 10000);
}

void DialogHooksTest::pagesOpenTheRealDialogs_data()
{
    QTest::addColumn<QString>("page");
    // The value of the button's "role" property, which withRole looks for.
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("sheetClass");
    QTest::newRow("site list 导入") << "sites" << "import" << "ServerSiteImportDialog";
    QTest::newRow("article list 导入") << "articles" << "import" << "ArticleImportDialog";
    QTest::newRow("article list AI写作") << "articles" << "write" << "AiWritingDialog";
}

void DialogHooksTest::pagesOpenTheRealDialogs()
{
    QFETCH(QString, page);
    QFETCH(QString, control);
    QFETCH(QString, sheetClass);
    Page* p = nullptr;
    if (page == "sites")
        p = show(new SiteListPage(Json{{"cid", 0}, {"host_id", 0}, {"title", "全部网站"}, {"hide_back_button", false}}));
    else
        p = show(new ArticleListPage(Json{{"cid", 0}, {"host_id", 0}, {"title", ""}, {"hide_back_button", false}}));
    QVERIFY(p);
    QWidget* button = nullptr;
    // The macro evaluates the expression again on each try, so the assignment repeats until the
    // button is visible. The extra parentheses mark the assignment as intended.
    QTRY_VERIFY((button = withRole(p, control.toLatin1().constData())));
    uitest::click(button);
    QTRY_COMPARE_WITH_TIMEOUT(topSheetClass(), sheetClass, 10000);
}

TV_TEST_MAIN(DialogHooksTest)
#include "test_dialog_hooks.moc"
