// Products against the stand-in backend in-process: a CSV dropped on the import dialog creates products, two of
// them are ticked and published to a website, and the backend holds one publish task for exactly those two.
#include "StandinServer.h"
#include "Store.h"
#include "core/AppGlobals.h"
#include "core/ProductRpc.h"
#include "core/ProtectedField.h"
#include "core/SystemRpc.h"
#include "products/ProductImportDialog.h"
#include "products/ProductListPage.h"
#include "products/ProductPublishDialog.h"
#include "support/PageFixture.h"
#include "ui/FormCheckbox.h"
#include "ui/Guard.h"
#include "ui/SharedText.h"

#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include "support/TestMain.h"

// One long test in which each step leaves the state for the next: stored site, login, import,
// selection, publishing. Nothing is scripted, so replies come from the running backend and its
// store. There is no cleanup slot, so the test dismisses its messages itself.
class ProductEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testenv::isolate(); }

    void importCsvThenPublishTwo()
    {
        // Declared first and therefore destroyed last, after the server and the window that use
        // the directory.
        QTemporaryDir data;
        {
            // A website ready for publishing, stored before the backend starts.
            standin::Store seed;
            // The file has to lie in the directory handed to the server below, under the name the
            // server opens; otherwise the publish dialog would find no site.
            QVERIFY(seed.open(data.filePath("standin.sqlite"), "seed-sites"));
            Json web = Json{{"title", "店铺A"}, {"domain", Json::array({"a.com"})}, {"status", 1}};
            QVERIFY(seed.insert("web", web) > 0);
            seed.close();
        }
        standin::StandinServer server(data.path());
        QVERIFY2(server.start(0), qPrintable(server.lastError()));
        QVERIFY(server.port() != 16898);
        // Built after the start, as the address includes the port the server has taken.
        testenv::Session session(server.baseUrl());
        // The transport sends "api.init" by itself on the first "code 17".
        QVERIFY(isOk(testenv::run(rpcAdminAdd(Json{{"username", "root"}, {"password", "pw1"}, {"email", "r@x.cn"}}))));
        Json login = testenv::run(rpcAdminLogin(Json{{"username", "root"}, {"password", "pw1"}}));
        QVERIFY2(isOk(login), json::dump(login).c_str());
        // The login reply must have been checked before this line, since the key is dereferenced
        // without a test. Session key, token and admin are set by hand because no login page runs
        // here, and they must be in place before the first page sends its requests.
        QVERIFY(storeSessionKey(*json::find(login, "uni_key")));
        AppGlobals::appPreferences->setText("access_token", qtextOf(login, "access_token"));
        AppGlobals::appConfig = Json{{"open_article", true}, {"open_product", true}};
        AppGlobals::currentAdmin = signin::admin(1, "root");
        signin::Window window;

        window.nav->pushAndClear("/product", Json{{"title", "全部商品"}});
        auto* p = window.topAs<ProductListPage>();
        QTRY_VERIFY(p && !isOverlayShowing());
        // The later check is for this number plus two, so it does not depend on what the store
        // holds at the start.
        const size_t before = p->rows().size();

        // Import: the CSV source, one file dropped.
        launch(p->importProducts());
        QTRY_VERIFY(qobject_cast<ProductImportDialog*>(window.topSheet()));
        auto* d = qobject_cast<ProductImportDialog*>(window.topSheet());
        QTRY_VERIFY(!isOverlayShowing());
        QTest::mouseClick(d->findChild<QWidget*>("sourceCsv"), Qt::LeftButton);
        QCOMPARE(d->chosenSource(), QString("csv"));
        QTemporaryDir files;
        QFile csv(files.filePath("products.csv"));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        // The header names the columns and two records follow, which is the 2 in the success
        // message awaited below.
        csv.write("title,currency,min_price,max_price,stock_quantity,sku,cate_id,tag_id\n"
                  "帆布包,USD,12,12,30,BG-1,3,1\n"
                  "草帽,USD,6,8,50,HT-2,3,2\n");
        // Closing flushes the text to disk before the dialog reads the file.
        csv.close();
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(csv.fileName())});
        // As a real drag: it enters the zone, then drops.
        auto* zone = d->findChild<QWidget*>("csvDropZone");
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &drop);
        QTRY_COMPARE_WITH_TIMEOUT(OverlayLayer::currentText(), QString("成功导入2个产品"), 15000);
        uitest::dismissOverlay();
        d->finish();

        // The list again: the two new products, newest first, with their category from the backend.
        window.nav->pushAndClear("/product", Json{{"title", "全部商品"}});
        // The page was replaced, so the pointer from before the import must not be used any more.
        p = window.topAs<ProductListPage>();
        QTRY_VERIFY_WITH_TIMEOUT(p && p->rows().size() == before + 2, 15000);
        QTRY_VERIFY(!isOverlayShowing());
        QList<std::int64_t> ids;
        for (QWidget* card : p->cards()) {
            const QString title = card->findChild<TextView*>("productTitle")->text();
            if (title == QStringLiteral("帆布包") || title == QStringLiteral("草帽")) {
                QWidget* box = card->findChild<FormCheckbox*>("productTick")->box();
                // The click goes to the middle of the box, so the box needs a real size first;
                // before its layout the click could miss.
                QTRY_VERIFY(box->isVisible() && !box->rect().isEmpty());
                QTest::mouseClick(box, Qt::LeftButton);
            }
        }
        // The cards give only titles, so the ids are taken from the row data. They are gathered
        // apart from the ticking and serve as the expected value for the published task.
        for (const Json& r : p->rows())
            if (textOf(r, "title") == "帆布包" || textOf(r, "title") == "草帽") {
                ids << intOf(r, "id");
                // A fresh store holds no product category (they come with a site's import), so none is named.
                QVERIFY(json::find(r, "cate_list") && json::find(r, "cate_list")->is_array());
            }
        // A third product with one of these titles would show up here, before anything is
        // published.
        QCOMPARE(ids.size(), 2);
        QTRY_COMPARE(p->selection().checkIds().size(), size_t(2));

        QTest::mouseClick(p->findChild<QPushButton*>("publishButton"), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<ProductPublishDialog*>(window.topSheet()));
        auto* pub = qobject_cast<ProductPublishDialog*>(window.topSheet());
        QTRY_COMPARE(pub->siteCards().size(), 1);
        QTRY_VERIFY(!isOverlayShowing());
        QTest::mouseClick(pub->siteCards()[0]->findChild<FormCheckbox*>("siteCheck")->box(), Qt::LeftButton);
        QTest::mouseClick(pub->findChild<QPushButton*>("submitButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(OverlayLayer::currentText(), QString("已成功加入发布任务"), 15000);
        QTRY_VERIFY(!window.topSheet());

        // Asks the backend directly, so the result does not rest on what a page or dialog shows.
        const Json tasks = testenv::run(rpcProductCronSearch());
        QVERIFY(isOk(tasks));
        QCOMPARE(listOf(tasks, "web_list").size(), size_t(1));
        const Json task = listOf(tasks, "web_list")[0];
        QList<std::int64_t> published;
        // An id that cannot be read as a number becomes 0 and then fails the comparison instead of
        // being dropped.
        for (const Json& id : listOf(task, "product_ids"))
            published << json::toInt(id).value_or(0);
        // The list shows the newest products first and the task may keep another order, so both
        // lists are sorted and only their members are compared.
        std::sort(published.begin(), published.end());
        std::sort(ids.begin(), ids.end());
        QCOMPARE(published, ids);
        uitest::dismissOverlay();
    }
};

TV_TEST_MAIN(ProductEndToEndTest)
#include "test_product_end_to_end.moc"
