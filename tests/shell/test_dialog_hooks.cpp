// The dialog hooks start as the real dialogs: no route table, no test fake. Pages here are built directly (never
// through the route table), so a hook that waited for anything to fill it would be empty.
#include "articles/ArticleEditHooks.h"
#include "articles/ArticleListHooks.h"
#include "articles/ArticleListPage.h"
#include "building/InstallHooks.h"
#include "libraries/KeywordHooks.h"
#include "sites/SiteListHooks.h"
#include "sites/SiteListPage.h"
#include "ui/Guard.h"
#include "support/PageFixture.h"
#include "support/UiTestUtil.h"

#include <QtTest>
#include <memory>
#include "support/TestMain.h"

namespace {

// Runs a dialog opener to its end; done turns true once it returned.
template <typename Result> QCoro::Task<> runToEnd(QCoro::Task<Result> opener, std::shared_ptr<bool> done)
{
    co_await opener;
    *done = true;
}

QCoro::Task<> pushed(Navigator* nav, Page* page)
{
    QCoro::Task<Json> shown = nav->pushPage(page);
    co_await shown;
}

// One hook opened with plain arguments: its name and the class of the sheet it must show.
struct HookCase {
    const char* name;
    const char* sheetClass;
    std::function<bool()> isSet;
    std::function<void(QWidget* owner, std::shared_ptr<bool> done)> open;
};

template <typename Hook, typename... Args> HookCase hookCase(const char* name, const char* sheetClass, Hook& hook, Args... args)
{
    return HookCase{name, sheetClass, [&hook] { return bool(hook); }, [&hook, args...](QWidget* owner, std::shared_ptr<bool> done) {
                        launch(runToEnd(hook(owner, args...), std::move(done)));
                    }};
}

const std::vector<HookCase>& hookCases()
{
    static const std::vector<HookCase> cases = [] {
        const Json site{{"id", 5}, {"domain", "a.com"}, {"host_id", 3}};
        const Json server{{"id", 3}, {"name", "s"}, {"ip", "10.0.0.3"}};
        const QStringList noKeys;
        return std::vector<HookCase>{
            hookCase("site list: server site import", "ServerSiteImportDialog", sitehooks::showServerSiteImportDialog),
            hookCase("site list: panel login info", "PanelLoginInfoDialog", sitehooks::showPanelLoginInfoDialog,
                     std::int64_t(3)),
            hookCase("site list: Cloudflare account", "ListPickerDialog", sitehooks::chooseCloudflareAccount,
                     std::int64_t(0)),
            hookCase("site list: site edit", "SiteEditDialog", sitehooks::showSiteEditDialog, std::int64_t(5)),
            hookCase("site list: admin login", "SiteAdminLoginDialog", sitehooks::showSiteAdminLoginDialog, site),
            hookCase("site list: package export", "SitePackageExportDialog", sitehooks::showSitePackageExportDialog,
                     std::int64_t(5)),
            hookCase("article list: AI writing", "AiWritingDialog", articlelisthooks::showAiWritingDialog,
                     Json::object()),
            hookCase("article list: AI writing settings", "AiWritingSettingsDialog",
                     articlelisthooks::showAiWritingSettingsDialog, QStringLiteral("智能改写"), std::int64_t(0), noKeys,
                     QString()),
            hookCase("article list: publish settings", "PublishSettingsDialog",
                     articlelisthooks::showPublishSettingsDialog, Json::object(), false),
            hookCase("article list: import", "ArticleImportDialog", articlelisthooks::showArticleImportDialog),
            hookCase("article list: export", "ArticleExportDialog", articlelisthooks::showArticleExportDialog),
            hookCase("editor: AI writing settings", "AiWritingSettingsDialog", editorhooks::showAiWritingSettingsDialog,
                     QStringLiteral("智能辅写"), std::int64_t(0), noKeys, QString()),
            hookCase("editor: publish settings", "PublishSettingsDialog", editorhooks::showPublishSettingsDialog,
                     Json::object(), false),
            hookCase("keywords: AI writing settings", "AiWritingSettingsDialog",
                     keywordhooks::showAiWritingSettingsDialog, QStringLiteral("写作设置"), std::int64_t(0), noKeys,
                     QString()),
            hookCase("keywords: publish settings", "PublishSettingsDialog", keywordhooks::showPublishSettingsDialog,
                     Json::object(), true),
            hookCase("keywords: AI writing", "AiWritingDialog", keywordhooks::showAiWritingDialog,
                     Json{{"keywords", Json::array({"k"})}}),
            hookCase("install: site planning", "HostSitePlanDialog", installhooks::planServerSites(), server,
                     std::make_shared<Json>(Json::array()), Json()),
            hookCase("install: add server", "ServerEditDialog", installhooks::addServer()),
            hookCase("install: Cloudflare account", "ListPickerDialog",
                     installhooks::chooseCloudflareAccountForInstall(), std::int64_t(0)),
            hookCase("AI build: Cloudflare account", "ListPickerDialog",
                     installhooks::chooseCloudflareAccountForAiBuild(), std::int64_t(0)),
        };
    }();
    return cases;
}

} // namespace

class DialogHooksTest : public QObject {
    Q_OBJECT
    std::unique_ptr<signin::SignedIn> f;

    // Shows a page built here, not by the route table; it once it is shown and its loading has ended.
    template <typename P> P* show(P* page)
    {
        launch(pushed(f->window->nav, page));
        QPointer<P> guard(page);
        if (!QTest::qWaitFor([guard] { return guard && guard->isVisible(); }, 5000))
            return nullptr;
        if (!QTest::qWaitFor([] { return OverlayLayer::currentForm() != QLatin1String("loading"); }, 10000))
            return nullptr;
        return guard;
    }
    QString topSheetClass() const
    {
        DialogSheet* s = f->window->topSheet();
        return s ? QString::fromLatin1(s->metaObject()->className()) : QString();
    }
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
            s->finish(std::nullopt);
            QTRY_VERIFY(f->window->topSheet() != s);
        }
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    void init() { f = std::make_unique<signin::SignedIn>(); }
    void cleanup()
    {
        closeSheets();
        uitest::dismissOverlay();
        f.reset();
    }

    void everyHookOpensTheRealDialog_data();
    void everyHookOpensTheRealDialog();
    void pagesOpenTheRealDialogs_data();
    void pagesOpenTheRealDialogs();
};

void DialogHooksTest::everyHookOpensTheRealDialog_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(hookCases().size()); ++i)
        QTest::newRow(hookCases()[i].name) << i;
}

void DialogHooksTest::everyHookOpensTheRealDialog()
{
    QFETCH(int, index);
    const HookCase& c = hookCases()[index];
    QVERIFY2(c.isSet(), "the hook starts empty");
    auto done = std::make_shared<bool>(false);
    c.open(f->window->root.get(), done);
    QTRY_COMPARE_WITH_TIMEOUT(topSheetClass(), QString::fromLatin1(c.sheetClass), 10000);
    closeSheets();
    QTRY_VERIFY_WITH_TIMEOUT(*done, 10000);
}

void DialogHooksTest::pagesOpenTheRealDialogs_data()
{
    QTest::addColumn<QString>("page");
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
    QTRY_VERIFY((button = withRole(p, control.toLatin1().constData())));
    uitest::click(button);
    QTRY_COMPARE_WITH_TIMEOUT(topSheetClass(), sheetClass, 10000);
}

TV_TEST_MAIN(DialogHooksTest)
#include "test_dialog_hooks.moc"
