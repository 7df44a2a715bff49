// The publish dialog (price rules, the chosen products, one task per press) and the import dialog (site imports
// followed live, the CSV drop) against the test backend.
#include "products/ProductImportDialog.h"
#include "products/ProductListPage.h"
#include "products/ProductPublishDialog.h"
#include "support/PageFixture.h"
#include "ProductTestUtil.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FormCheckbox.h"
#include "ui/Guard.h"
#include "ui/SharedText.h"

#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include "support/TestMain.h"

using namespace producttest;

namespace {
// The choice is taken by value, so the coroutine frame owns it while the dialog is open. With a
// reference, the temporary passed by the tests would be gone after the launching statement.
QCoro::Task<> openPublish(QWidget* owner, ProductChoice choice)
{
    co_await showProductPublishDialog(owner, choice);
}
QCoro::Task<> openImport(QWidget* owner)
{
    co_await showProductImportDialog(owner);
}
// Fills only the ticked ids; the other fields of the choice keep their defaults, so neither
// select-all nor a filter is set by the test.
ProductChoice ticked(Json ids)
{
    ProductChoice c;
    c.ticked = std::move(ids);
    return c;
}
} // namespace

// The tests launch a dialog as a coroutine without waiting for it to end, pick it up from the
// window's top sheet, and compare what it sends with the requests the backend recorded. Replies
// the dialog asks for on opening must be scripted before the launch.
class ProductDialogsTest : public QObject {
    Q_OBJECT

    template <typename D> D* waitDialog(signin::SignedIn& f)
    {
        // Waits up to ten seconds for a sheet of the wanted type and gives null if none comes. The
        // second wait lets the loading overlay end; its result is dropped, so an overlay that
        // stays shows up in the caller's own checks.
        if (!QTest::qWaitFor([&] { return qobject_cast<D*>(f.window->topSheet()) != nullptr; }, 10000))
            return nullptr;
        (void)QTest::qWaitFor([] { return OverlayLayer::currentForm() != QLatin1String("loading"); }, 10000);
        // Looked up again because the event loop ran during the wait and the top sheet may have
        // changed; in that case the result is null.
        return qobject_cast<D*>(f.window->topSheet());
    }
    static QLineEdit* field(QWidget* card, const char* name) { return card->findChild<QLineEdit*>(name); }
    // Goes through key events, so the field reacts as it does to a user. The old text is selected
    // and deleted first; an empty text therefore just clears the field.
    static void type(QLineEdit* e, const QString& text)
    {
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, text);
    }
    // Returns a copy of the newest request with this method, which stays valid when more requests
    // are recorded. With no match it is a default request with nothing from the backend, so
    // callers wait for the count first.
    static TestBackend::Request last(TestBackend& b, const QByteArray& method)
    {
        TestBackend::Request out;
        for (const auto& r : b.requests)
            if (r.method() == method)
                out = r;
        return out;
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    void cleanup() { uitest::dismissOverlay(); }

    // --- publish ---

    void priceRules_data()
    {
        // A price item is site id, amount and factor joined by hyphens: amount 5 and factor 1.2 on
        // site 7 give "7-5-1.2". An untouched amount counts as 0 and an untouched factor as 1,
        // hence "7-0-1".
        QTest::addColumn<QString>("diff");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<bool>("tickBox");
        QTest::addColumn<QString>("item"); // empty: refused, nothing sent
        QTest::newRow("ticked, nothing typed") << "" << "" << true << "7-0-1";
        QTest::newRow("amount typed ticks it") << "5" << "" << false << "7-5-1";
        QTest::newRow("both typed") << "5" << "1.2" << false << "7-5-1.2";
        // Amounts may be negative. The item then has two hyphens in a row, the separator and the
        // sign: "7--1-1".
        QTest::newRow("negative amount") << "-1" << "" << false << "7--1-1";
        // The hyphen also separates the parts of an item, so "1-2" sent as an amount would read as
        // "7-1-2-1", with one part too many.
        QTest::newRow("amount not a number") << "1-2" << "" << false << "";
        // The factor must be a number above zero. The three rows from here cover zero itself, a
        // negative number and plain text.
        QTest::newRow("factor zero") << "" << "0" << false << "";
        QTest::newRow("factor negative") << "" << "-2" << false << "";
        QTest::newRow("factor text") << "" << "abc" << false << "";
    }
    void priceRules()
    {
        QFETCH(QString, diff);
        QFETCH(QString, rate);
        QFETCH(bool, tickBox);
        QFETCH(QString, item);
        signin::SignedIn f;
        f.backend.script("web.search", sites(Json::array({site(7, "店铺A")})));
        f.backend.script("product.cron.add", Json{{"code", 0}});
        launch(openPublish(f.window->top(), ticked(Json::array({1, 2}))));
        auto* d = waitDialog<ProductPublishDialog>(f);
        QVERIFY(d);
        QTRY_COMPARE(d->siteCards().size(), 1);
        QWidget* card = d->siteCards()[0];
        if (!diff.isEmpty())
            type(field(card, "diffField"), diff);
        if (!rate.isEmpty())
            type(field(card, "rateField"), rate);
        // Only the row without typed values clicks the box. In the other rows typing has already
        // ticked it, and a click would untick it again.
        if (tickBox)
            QTest::mouseClick(card->findChild<FormCheckbox*>("siteCheck")->box(), Qt::LeftButton);
        QTRY_VERIFY(card->findChild<FormCheckbox*>("siteCheck")->value());
        QTest::mouseClick(d->findChild<QPushButton*>("submitButton"), Qt::LeftButton);
        if (item.isEmpty()) {
            // The message shows that the press was handled. Settling then gives a wrongly sent
            // request time to arrive before the count of 0 is taken.
            QTRY_VERIFY(!OverlayLayer::currentText().isEmpty());
            QVERIFY(uitest::settleRequests());
            QCOMPARE(f.backend.count("product.cron.add"), 0);
            QCOMPARE(f.window->topSheet(), d); // kept for another try
            return;
        }
        QTRY_COMPARE(f.backend.count("product.cron.add"), 1);
        const auto r = last(f.backend, "product.cron.add");
        QCOMPARE(r.field("type"), QByteArray("publish"));
        // Compares the whole list of repeated values, so a second item or a doubled site would
        // fail as well.
        QCOMPARE(r.values("price_list"), (QList<QByteArray>{item.toUtf8()}));
        QCOMPARE(r.values("web_list"), (QList<QByteArray>{"7"}));
        QCOMPARE(r.values("product_check"), (QList<QByteArray>{"1", "2"}));
        QTRY_COMPARE(OverlayLayer::currentText(), QString("已成功加入发布任务"));
        QTRY_VERIFY(!f.window->topSheet());
    }

    void clearingAFieldUnticksAndOrderIsKept()
    {
        signin::SignedIn f;
        // The ids 7, 9, 4 are not in ascending order, so the result tells card order from id
        // order. The third site has no domains and can still be chosen.
        f.backend.script("web.search", sites(Json::array({site(7, "A"), site(9, "B"), site(4, "C", Json::array())})));
        launch(openPublish(f.window->top(), ticked(Json::array({1}))));
        auto* d = waitDialog<ProductPublishDialog>(f);
        QTRY_COMPARE(d->siteCards().size(), 3);
        QWidget* a = d->siteCards()[0];
        type(field(a, "diffField"), "5");
        type(field(a, "rateField"), "2");
        // Emptying the factor unticks the site although the amount 5 is still in its field. The
        // amount is kept and is sent once the box is ticked by hand.
        type(field(a, "rateField"), "");
        QTRY_VERIFY(!a->findChild<FormCheckbox*>("siteCheck")->value());
        // The third card is ticked before the first, the reverse of the expected "7", "4", so an
        // order by time of ticking would fail. Site 9 is never ticked and must not appear.
        QTest::mouseClick(d->siteCards()[2]->findChild<FormCheckbox*>("siteCheck")->box(), Qt::LeftButton);
        QTest::mouseClick(a->findChild<FormCheckbox*>("siteCheck")->box(), Qt::LeftButton);
        f.backend.script("product.cron.add", Json{{"code", 0}});
        QTest::mouseClick(d->findChild<QPushButton*>("submitButton"), Qt::LeftButton);
        QTRY_COMPARE(f.backend.count("product.cron.add"), 1);
        const auto r = last(f.backend, "product.cron.add");
        // In the order the cards were built; an emptied factor is the default, never an empty text.
        QCOMPARE(r.values("web_list"), (QList<QByteArray>{"7", "4"}));
        QCOMPARE(r.values("price_list"), (QList<QByteArray>{"7-5-1", "4-0-1"}));
    }

    void oneTaskPerPress()
    {
        signin::SignedIn f;
        f.backend.script("web.search", sites(Json::array({site(7, "A")})));
        // The refusal is held back, so the three presses below fall while the first request is
        // still under way.
        f.backend.script("product.cron.add", TestBackend::json(Json{{"code", 1}, {"msg", "稍后再试"}}, 500));
        launch(openPublish(f.window->top(), ticked(Json::array({1}))));
        auto* d = waitDialog<ProductPublishDialog>(f);
        QTRY_COMPARE(d->siteCards().size(), 1);
        type(field(d->siteCards()[0], "diffField"), "1");
        auto* submit = d->findChild<QPushButton*>("submitButton");
        // Two direct calls get past the state of the button, and a click follows. One request in
        // total means that the method itself turns away a call while another is running.
        launch(d->submitProductPublish());
        launch(d->submitProductPublish());
        QTest::mouseClick(submit, Qt::LeftButton);
        QTRY_COMPARE(OverlayLayer::currentForm(), QString("loading"));
        QTRY_COMPARE(OverlayLayer::currentText(), QString("稍后再试"));
        QCOMPARE(f.backend.count("product.cron.add"), 1);
        QCOMPARE(f.window->topSheet(), d); // refused: the dialog keeps its rules
        // The button must come back after a refusal, or the user could not try again with the
        // rules that were kept.
        QTRY_VERIFY(submit->isEnabled());
    }

    void selectAllTravelsWithTheFilter()
    {
        signin::SignedIn f;
        f.backend.script("product.search", page(1, 3, 3));
        f.backend.script("web.search", sites(Json::array({site(7, "A")})));
        f.backend.script("product.cron.add", Json{{"code", 0}});
        auto* p = f.open<ProductListPage>("/product", Json{{"tag_id", 2}, {"title", "标签：新品"}});
        QTRY_COMPARE(p->cards().size(), 3);
        // Select-all comes first and the untick second, so the second row becomes an exception to
        // the selection.
        p->setProductSelectAll(true);
        p->setProductTicked(p->rows()[1], false);
        QTest::mouseClick(p->findChild<QPushButton*>("publishButton"), Qt::LeftButton);
        auto* d = waitDialog<ProductPublishDialog>(f);
        QVERIFY(d);
        QTRY_COMPARE(d->siteCards().size(), 1);
        QTest::mouseClick(d->siteCards()[0]->findChild<FormCheckbox*>("siteCheck")->box(), Qt::LeftButton);
        QTest::mouseClick(d->findChild<QPushButton*>("submitButton"), Qt::LeftButton);
        QTRY_COMPARE(f.backend.count("product.cron.add"), 1);
        const auto r = last(f.backend, "product.cron.add");
        // With select-all the ticked ids are not listed. The request carries the exception, id 2,
        // and the filter: tag 2 from the page arguments, and category "0" because the page was
        // opened without one.
        QVERIFY(r.values("product_check").isEmpty());
        QCOMPARE(r.values("product_un_check"), (QList<QByteArray>{"2"}));
        QCOMPARE(r.field("product_tag"), QByteArray("2"));
        QCOMPARE(r.field("product_cate"), QByteArray("0"));
    }

    void publishWithoutSitesOrProducts()
    {
        signin::SignedIn f;
        f.backend.script("web.search", sites(Json::array()));
        launch(openPublish(f.window->top(), ticked(Json::array({1}))));
        auto* d = waitDialog<ProductPublishDialog>(f);
        QVERIFY(d);
        QTRY_VERIFY(d->findChild<EmptyPlaceholder*>("noSites")->isVisible());
        QCOMPARE(d->findChild<EmptyPlaceholder*>("noSites")->title(), QString("暂无网站，请先创建或导入网站。"));
        // With no site to publish to, the submit button is hidden, not just disabled.
        QTRY_VERIFY(!d->findChild<QPushButton*>("submitButton")->isVisible());
        // Turns null if the dialog is deleted. The wait below thus accepts both a deleted dialog
        // and one that has merely left the top, and never reads a dangling pointer.
        QPointer<ProductPublishDialog> first(d);
        d->finish();
        QTRY_VERIFY(!first || f.window->topSheet() != first);
        // An empty choice never reaches the backend, even from the dialog itself.
        f.backend.resetScript(); // the empty site list would otherwise answer once more
        f.backend.script("web.search", sites(Json::array({site(7, "A")})));
        launch(openPublish(f.window->top(), ProductChoice{}));
        d = waitDialog<ProductPublishDialog>(f);
        QTRY_COMPARE(d->siteCards().size(), 1);
        // Typing the amount ticks the site, so the missing products are the only thing left to
        // refuse, and the message must name them.
        type(field(d->siteCards()[0], "diffField"), "1");
        QTest::mouseClick(d->findChild<QPushButton*>("submitButton"), Qt::LeftButton);
        QTRY_COMPARE(OverlayLayer::currentText(), QString("请选择商品"));
        QVERIFY(uitest::settleRequests());
        QCOMPARE(f.backend.count("product.cron.add"), 0);
    }

    void publishBadSiteReplies_data() { badReplyRows("web_list"); }
    void publishBadSiteReplies()
    {
        QFETCH(int, kind);
        signin::SignedIn f;
        f.backend.script("web.search", badReply(kind, "web_list"));
        launch(openPublish(f.window->top(), ticked(Json::array({1}))));
        auto* d = waitDialog<ProductPublishDialog>(f);
        QVERIFY(d);
        QTRY_VERIFY(OverlayLayer::currentForm() != QLatin1String("loading"));
        // The placeholder must appear for all kinds of bad reply here. The kinds other than 2 and
        // 3 have to raise a message as well.
        QTRY_VERIFY(d->findChild<EmptyPlaceholder*>("noSites")->isVisible());
        if (kind != 2 && kind != 3)
            QTRY_VERIFY(!OverlayLayer::currentText().isEmpty());
    }

    // --- import ---

    void csvDrop_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("message"); // empty: uploaded
        // The first two rows are accepted, which shows that the suffix is compared without regard
        // to case. Only the end of the name counts: "data.csv.txt" is refused although it contains
        // ".csv".
        QTest::newRow("one csv") << QStringList{"p.csv"} << "";
        QTest::newRow("capital suffix") << QStringList{"P.CSV"} << "";
        QTest::newRow("csv inside the name") << QStringList{"data.csv.txt"} << "文件格式不正确，请确定文件后缀为.csv。";
        // Both files have the right suffix, so only their number can be the reason for the
        // refusal.
        QTest::newRow("two files") << QStringList{"a.csv", "b.csv"} << "每次最多只能导入一个文件";
        // The address ends in .csv but is not a local file, and it gets the same message as a
        // wrong suffix.
        QTest::newRow("web link") << QStringList{"http://x.cn/p.csv"} << "文件格式不正确，请确定文件后缀为.csv。";
    }
    void csvDrop()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, message);
        signin::SignedIn f;
        f.backend.script("web.search", sites(Json::array()));
        // The log list is an object keyed by site id, not an array; an empty object means that no
        // import is running.
        f.backend.script("product.cron.log.search", Json{{"code", 0}, {"log_list", Json::object()}});
        f.backend.script("product.import.csv", Json{{"code", 0}, {"msg", "成功导入2个产品"}});
        launch(openImport(f.window->top()));
        auto* d = waitDialog<ProductImportDialog>(f);
        QVERIFY(d);
        QTRY_VERIFY(d->findChild<EmptyPlaceholder*>("noSites")->isVisible());
        QTest::mouseClick(d->findChild<QWidget*>("sourceCsv"), Qt::LeftButton);
        QTRY_COMPARE(d->chosenSource(), QString("csv"));
        // Declared at function level, so the files still exist when the dialog reads them after
        // the drop.
        QTemporaryDir dir;
        QList<QUrl> urls;
        for (const QString& n : names) {
            if (n.startsWith("http")) {
                urls << QUrl(n);
                continue;
            }
            // The file object lives for one turn of the loop. Its destructor closes and flushes
            // the file, so the content is on disk before the drop.
            QFile file(dir.filePath(n));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("title,sku\nA,1\n");
            urls << QUrl::fromLocalFile(file.fileName());
        }
        auto* zone = d->findChild<QWidget*>("csvDropZone");
        // The two events hold only a pointer to this object, so it must outlive both of them.
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &enter);
        // sendEvent returns after the zone has handled the event, so the hover state can be read
        // at once: set by the entering drag, cleared by the drop whether or not the files are
        // accepted.
        QVERIFY(d->dropHover());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &drop);
        QVERIFY(!d->dropHover());
        if (message.isEmpty()) {
            QTRY_COMPARE(f.backend.count("product.import.csv"), 1);
            // The upload must carry the bytes of the file unchanged, header line included.
            QCOMPARE(last(f.backend, "product.import.csv").field("file"), QByteArray("title,sku\nA,1\n"));
            QTRY_COMPARE(OverlayLayer::currentText(), QString("成功导入2个产品"));
        } else {
            QTRY_COMPARE(OverlayLayer::currentText(), message);
            QVERIFY(uitest::settleRequests());
            QCOMPARE(f.backend.count("product.import.csv"), 0);
        }
    }

    void siteImportFollowedLive()
    {
        signin::SignedIn f;
        f.backend.script("web.search", sites(Json::array({site(5, "<b>店</b>", Json::array({"a.com", "b.com"})), site(6, "B")})));
        f.backend.script("product.cron.log.search", Json{{"code", 0}, {"log_list", Json::object()}});
        f.backend.script("product.cron.add", Json{{"code", 0}});
        launch(openImport(f.window->top()));
        auto* d = waitDialog<ProductImportDialog>(f);
        QTRY_COMPARE(d->siteCards().size(), 2);
        QTRY_COMPARE(d->siteCards()[0]->findChild<TextView*>("siteDomains")->text(), QString("域名:a.com b.com"));
        QTest::mouseClick(withRole<QWidget>(d->siteCards()[0], "importSite"), Qt::LeftButton);
        // The import click puts a confirmation sheet over the dialog; the task is added only after
        // that sheet is confirmed.
        QTRY_VERIFY(f.window->topSheet() != d);
        const auto buttons = f.window->topSheet()->findChildren<QPushButton*>();
        QVERIFY(!buttons.isEmpty());
        QPushButton* confirm = buttons.last(); // cancel, then confirm
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTRY_COMPARE(f.backend.count("product.cron.add"), 1);
        const auto add = last(f.backend, "product.cron.add");
        QCOMPARE(add.field("type"), QByteArray("import"));
        QCOMPARE(add.values("web_list"), (QList<QByteArray>{"5"}));
        QTRY_COMPARE(OverlayLayer::currentText(), QString("已成功加入发布任务"));
        // The next log refresh covers the card; its close button stops the task by the log's id.
        f.backend.script("product.cron.log.search", Json{{"code", 0}, {"log_list", Json{{"5", Json{{"id", 88}, {"msg", "已导入3个"}}}}}});
        auto* cover = d->siteCards()[0]->findChild<QWidget*>("importCover");
        QTRY_VERIFY(cover->isVisible());
        QTRY_COMPARE(cover->findChild<TextView*>("importMessage")->text(), QString("已导入3个"));
        // Site 6 has no entry in the log list, so its card must stay uncovered.
        QVERIFY(!d->siteCards()[1]->findChild<QWidget*>("importCover")->isVisible());
        uitest::dismissOverlay();
        QTest::mouseClick(withRole<QWidget>(cover, "stopImport"), Qt::LeftButton);
        QTRY_COMPARE(f.backend.count("product.cron.close"), 1);
        QCOMPARE(last(f.backend, "product.cron.close").field("cron_id"), QByteArray("88"));
        // Closing the dialog stops its refresh.
        d->finish();
        // Requests already under way are let through before the count is taken, so that a late one
        // is not mistaken for a live refresh.
        QVERIFY(uitest::settleRequests());
        const int n = f.backend.count("product.cron.log.search");
        // Only time shows a refresh that no longer runs: longer than its one second.
        QVERIFY(uitest::neverWithin(1500, [&] { return f.backend.count("product.cron.log.search") > n; }));
        QCOMPARE(f.backend.count("product.cron.log.search"), n);
    }

    void slowLogsAreNotFlooded()
    {
        signin::SignedIn f;
        f.backend.script("web.search", sites(Json::array({site(5, "A")})));
        f.backend.script("product.cron.log.search", Json{{"code", 0}, {"log_list", Json::object()}});
        launch(openImport(f.window->top()));
        auto* d = waitDialog<ProductImportDialog>(f);
        QTRY_VERIFY(d->refreshTimer()->isActive());
        const int before = f.backend.count("product.cron.log.search");
        // This reply takes longer than the pause between two refreshes. With ticks at one second,
        // the queued quick reply is used at 1 s and the slow one from 2 s to about 4.5 s, so four
        // seconds see two requests. A refresh that did not wait for its answer would send about
        // four.
        f.backend.script("product.cron.log.search", TestBackend::json(Json{{"code", 1}, {"msg", "日志失败"}}, 2500));
        // The answer still queued goes first: the slow failure is the second request at the most.
        QVERIFY(uitest::neverWithin(4000, [&] { return f.backend.count("product.cron.log.search") - before > 2; }));
        QVERIFY(f.backend.count("product.cron.log.search") - before <= 2);
        QTRY_COMPARE_WITH_TIMEOUT(OverlayLayer::currentText(), QString("日志失败"), 15000);
        // The same failure again is not raised over the window once a second.
        uitest::dismissOverlay();
        QVERIFY(uitest::neverWithin(3000, [] { return !OverlayLayer::currentText().isEmpty(); }));
        QVERIFY(OverlayLayer::currentText().isEmpty());
    }

    void importBadReplies_data() { badReplyRows("web_list"); }
    void importBadReplies()
    {
        QFETCH(int, kind);
        signin::SignedIn f;
        f.backend.script("web.search", badReply(kind, "web_list"));
        // Both requests the dialog makes on opening get the same kind of bad reply, each under its
        // own list key.
        f.backend.script("product.cron.log.search", badReply(kind, "log_list"));
        launch(openImport(f.window->top()));
        auto* d = waitDialog<ProductImportDialog>(f);
        QVERIFY(d);
        QTRY_VERIFY(OverlayLayer::currentForm() != QLatin1String("loading"));
        QTRY_VERIFY(d->findChild<EmptyPlaceholder*>("noSites")->isVisible());
        if (kind != 2 && kind != 3)
            QTRY_VERIFY(!OverlayLayer::currentText().isEmpty());
    }

    void dialogGoesWithItsPage()
    {
        signin::SignedIn f;
        f.backend.script("product.search", page(1, 1, 1));
        // The site list is held back, so the page can be left while the dialog is still waiting
        // for it.
        f.backend.script("web.search", TestBackend::json(sites(Json::array({site(5, "A")})), 500));
        auto* p = f.open<ProductListPage>("/product");
        QVERIFY(p);
        launch(p->importProducts());
        // Waits for the sheet alone. waitDialog would also wait for the loading to end, and by
        // then the late reply would no longer be outstanding.
        QTRY_VERIFY(qobject_cast<ProductImportDialog*>(f.window->topSheet()));
        // Replaces the page that started the import. The dialog must go with it, and the reply
        // that arrives afterwards must not bring it or its loading overlay back.
        f.window->nav->pushAndClear("/product/tag");
        QVERIFY(uitest::settleRequests()); // the late site list has come
        QTRY_VERIFY(OverlayLayer::currentForm() != QLatin1String("loading"));
        QTRY_VERIFY(!qobject_cast<ProductImportDialog*>(f.window->topSheet()));
        const int n = f.backend.count("product.cron.log.search");
        // One request beyond n is tolerated; the check fails from the second one on.
        QVERIFY(uitest::neverWithin(1500, [&] { return f.backend.count("product.cron.log.search") > n + 1; }));
        QVERIFY(f.backend.count("product.cron.log.search") <= n + 1);
    }
};

TV_TEST_MAIN(ProductDialogsTest)
#include "test_product_dialogs.moc"
