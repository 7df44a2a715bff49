// The AI site build page on the stand-in backend: titles made for two planned sites, both sites generated (the
// stand-in refuses one try now and then, so a retry is seen), then installed as "AiBuild" sites, which the site
// list shows on its task tab.
#include "SignedInStandin.h"
#include "building/AiSiteBuildPage.h"
#include "building/GeneratedSiteRow.h"
#include "building/InstallConfirmDialog.h"
#include "sites/SiteListPage.h"
#include "support/PageFixture.h"
#include "ui/FormTextField.h"
#include "ui/RecordTableModel.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>
#include "support/TestMain.h"

class AiBuildStandin : public QObject {
    Q_OBJECT

    standintest::SignedInStandin backend_;

    Json call(Json request) const { return backend_.call(std::move(request)); }

private slots:
    void initTestCase() { testenv::isolate(); }
    void titlesGenerateInstall();
};

void AiBuildStandin::titlesGenerateInstall()
{
    QVERIFY2(backend_.start(), qPrintable(backend_.error));
    // The job length is set before anything is queued, so it is in place for both the title run
    // and the site builds.
    backend_.server().setJobMs(300);
    std::vector<std::int64_t> hosts;
    for (const char* ip : {"10.1.0.1", "10.1.0.2"})
        hosts.push_back(intOf(mapOf(call({{"method", "host.add"}, {"name", ip}, {"ip", ip}}), "host"), "id"));
    const Json saved = call({{"method", "api.account.save"}, {"name", "DeepSeek"}, {"type", "web"}, {"alias", "主力"},
                             {"api", R"({"API_KEY":"sk-e2e-1","MODEL":"deepseek-chat"})"}});
    QVERIFY(isOk(saved));
    const std::int64_t accountId = intOf(mapOf(saved, "account"), "id");
    QVERIFY(accountId > 0);
    Json form = AiSiteBuildPage::defaultForm();
    // The saved form already names the account, so the page opens with one model chosen and the
    // picker isn't needed. It has to be stored before the page is pushed.
    form["ai_ids"] = Json::array({accountId});
    AppGlobals::appPreferences->setText("ai_web_setup5", QString::fromStdString(json::dump(form)));

    signin::Window window;
    Json plan = Json::object();
    for (std::size_t i = 0; i < hosts.size(); ++i)
        plan[std::to_string(hosts[i])] = Json::array({Json{{"domain", "ai" + std::to_string(i + 1) + ".example.com"},
                                                          {"title", ""}, {"gid", 0}, {"host_id", hosts[i]},
                                                          {"host_name", "10.1.0." + std::to_string(i + 1)}}});
    window.nav->pushAndClear("/ai_build", Json{{"cache_key", "e2e"}, {"web_map", plan}});
    auto* page = window.topAs<AiSiteBuildPage>();
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(page->isLoaded() && !isOverlayShowing(), 15000);
    page->setTimings(200, 600);
    QTRY_COMPARE(page->modelButton()->text(), QString("已选择1个模型"));

    QPlainTextEdit* instruction = page->titleInstructionField()->textEdit();
    instruction->setFocus();
    uitest::typeText(instruction, "有机茶叶");
    QTest::mouseClick(page->titlesButton(), Qt::LeftButton);
    // The run label is also empty before a run begins, so that alone can't show the end. The title
    // in the second row proves that the run took place and reached the last site.
    QTRY_VERIFY_WITH_TIMEOUT(page->state().runLabel.isEmpty() && !page->state().rows.empty()
                                 && !textOf(*page->state().rows[1], "title").empty(), 15000);
    // The number in a title follows the row: index 0 gets 1号站 and index 1 gets 2号站.
    QTRY_COMPARE(qtextOf(*page->state().rows[0], "title"), QString("有机茶叶 1号站"));
    QTRY_COMPARE(qtextOf(*page->state().rows[1], "title"), QString("有机茶叶 2号站"));
    QTRY_VERIFY(!isOverlayShowing());

    QTest::mouseClick(page->generateButton(), Qt::LeftButton);
    // A domain in this set shows that a build is under way, so the snapshot below catches the page
    // while it is busy.
    QTRY_VERIFY_WITH_TIMEOUT(!page->state().buildingDomains.isEmpty(), 15000);
    standintest::snapshot(window, "ai_build_running", 100);
    // The stand-in refuses the second try: that row shows the reason, then goes again.
    QTRY_VERIFY_WITH_TIMEOUT(page->rowViews().size() == 2 && page->rowViews()[1]->messageText().startsWith("准备重试 [主力] "), 15000);
    standintest::snapshot(window, "ai_build_retry", 0);
    // The retry message has been seen by now, so here an empty label does mean that the run has
    // ended.
    QTRY_VERIFY_WITH_TIMEOUT(page->state().runLabel.isEmpty(), 15000);
    // A row counts as built only with both an id and a local preview address. A single row lacking
    // either gives false and keeps the wait going.
    auto allBuilt = [&] {
        for (const auto& row : page->state().rows)
            if (!json::find(*row, "id") || !qtextOf(*row, "preview").startsWith("http://127.0.0.1:"))
                return false;
        return true;
    };
    QTRY_VERIFY(allBuilt());
    for (const auto& row : page->state().rows) {
        QVERIFY(json::find(*row, "id"));
        QVERIFY(qtextOf(*row, "preview").startsWith("http://127.0.0.1:"));
    }
    QTRY_VERIFY(!isOverlayShowing());
    standintest::snapshot(window, "ai_build_done");

    QTest::mouseClick(page->installButton(), Qt::LeftButton);
    // The null check comes first because there is no top sheet until the statement opens. The
    // statement must be confirmed before the install dialog is waited for.
    QTRY_VERIFY_WITH_TIMEOUT(window.topSheet() && window.topSheet()->objectName() == "aiComplianceStatement", 15000);
    standintest::snapshot(window, "ai_build_statement", 300);
    QTest::mouseClick(window.topSheet()->findChild<QPushButton*>("confirmButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<InstallConfirmDialog*>(window.topSheet()), 15000);
    standintest::snapshot(window, "ai_build_confirm", 300);
    QTest::mouseClick(window.topSheet()->findChild<QPushButton*>("confirmButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window.topAs<SiteListPage>(), 15000);
    auto* sites = window.topAs<SiteListPage>();
    // The install leads to the site list with the task tab already chosen in the page's arguments.
    QCOMPARE(textOf(sites->args(), "tap"), std::string("task"));
    QTRY_VERIFY_WITH_TIMEOUT(sites->rows()->rowCount() == 2, 15000);
    // Each comparison adds 0 or 1, so two matching rows give 2. A count can be polled until both
    // rows carry the value.
    auto aiBuilt = [&] {
        int n = 0;
        for (int r = 0; r < sites->rows()->rowCount(); ++r)
            n += textOf(sites->rows()->record(r), "app_base") == "AiBuild";
        return n;
    };
    QTRY_COMPARE(aiBuilt(), 2);
    QStringList titles;
    for (int r = 0; r < sites->rows()->rowCount(); ++r) {
        const Json site = sites->rows()->record(r);
        QCOMPARE(textOf(site, "app_base"), std::string("AiBuild"));
        titles << qtextOf(site, "title");
    }
    // Sorting keeps the order of the site list out of the comparison.
    titles.sort();
    QCOMPARE(titles, (QStringList{"有机茶叶 1号站", "有机茶叶 2号站"}));
    standintest::snapshot(window, "ai_build_task_tab");
    // The build form went into the history.
    const Json history = call({{"method", "script.history.search"}, {"name", "ai_web_setup5"}});
    QCOMPARE(listOf(history, "script_list").size(), std::size_t(1));
}

TV_TEST_MAIN(AiBuildStandin)
#include "test_ai_build_standin.moc"
