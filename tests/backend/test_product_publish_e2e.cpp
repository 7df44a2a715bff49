// Publishing products to sites on the stand-in backend, through the product list's "发布到网站": the dialog
// offers every running site of a store of 45 (not a first page of them), none still installing, and the task it
// makes goes to the site chosen at the end of that list.
#include "SignedInStandin.h"
#include "products/ProductListPage.h"
#include "products/ProductPublishDialog.h"
#include "support/PageFixture.h"
#include "ui/FormCheckbox.h"
#include "ui/SharedText.h"

#include <QPushButton>
#include <QScrollArea>
#include <QtTest>
#include "support/TestMain.h"

namespace {

constexpr int kProductPublishE2eWait = 15000;

std::string firstDomain(const Json& site)
{
    const Json d = listOf(site, "domain");
    return d.empty() ? std::string() : json::toText(d[0]).value_or(std::string());
}

// The texts a card shows.
QStringList textsOf(QWidget* card)
{
    QStringList out;
    for (TextView* t : card->findChildren<TextView*>())
        out << t->text();
    return out;
}

} // namespace

class ProductPublishEndToEnd : public QObject {
    Q_OBJECT

    standintest::SignedInStandin backend_;

    Json call(Json request) const { return backend_.call(std::move(request)); }

private slots:
    void initTestCase() { testenv::isolate(); }
    void everyRunningSiteIsOffered();
};

void ProductPublishEndToEnd::everyRunningSiteIsOffered()
{
    QVERIFY2(backend_.start(), qPrintable(backend_.error));
    backend_.server().setJobMs(600000); // the installing sites stay installing
    const qint64 host = intOf(mapOf(call({{"method", "host.add"}, {"name", "10.0.0.8"}, {"port", "22"}, {"user", "root"},
                                         {"password", "p"}, {"panel_name", "none"}}), "host"), "id");
    QSet<QString> running;
    for (int n = 1; n <= 45; ++n) {
        const std::string domain = "shop" + std::to_string(n) + ".com";
        QVERIFY(isOk(call({{"method", "web.import"}, {"host_id", host}, {"bt_sid", n}, {"bt_web_name", domain}, {"path", "/www/" + domain}})));
        running.insert(QString::fromStdString(domain));
    }
    for (const char* domain : {"new1.example.com", "new2.example.com"})
        QVERIFY(isOk(call({{"method", "web.add"}, {"gid", 1}, {"host_id", host}, {"domain", domain}, {"app_base", "WordPress"},
                           {"app_pack", backend_.packagePath()}, {"ssl", false}, {"ssl_auto", 0}})));
    qint64 last = 0;
    for (const Json& w : listOf(call({{"method", "web.search"}, {"page", 1}, {"limit", 100}}), "web_list"))
        if (firstDomain(w) == "shop45.com")
            last = intOf(w, "id");
    QVERIFY(last > 0);
    const QString csv = backend_.server().dataDir() + "/uploads/e2e_products.csv";
    QFile f(csv);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("title,sku\n纯棉T恤,TS-001\n连衣裙,DR-002\n");
    f.close();
    QCOMPARE(intOf(call({{"method", "product.import.csv"}, {"file", csv.toStdString()}}), "total"), 2);

    signin::Window window;
    window.nav->pushAndClear("/product");
    auto* page = window.topAs<ProductListPage>();
    QVERIFY(page);
    QTRY_COMPARE_WITH_TIMEOUT(page->cards().size(), 2, kProductPublishE2eWait);
    QTRY_VERIFY_WITH_TIMEOUT(OverlayLayer::currentForm().isEmpty(), kProductPublishE2eWait);
    auto* tick = page->cards()[0]->findChild<FormCheckbox*>("productTick");
    QVERIFY(tick);
    QTest::mouseClick(tick->box(), Qt::LeftButton);
    QTRY_VERIFY(tick->value());
    QTest::mouseClick(page->findChild<QPushButton*>("publishButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<ProductPublishDialog*>(window.topSheet()), kProductPublishE2eWait);
    auto* dialog = qobject_cast<ProductPublishDialog*>(window.topSheet());
    QTRY_VERIFY_WITH_TIMEOUT(OverlayLayer::currentForm() != QLatin1String("loading") && !dialog->sites().empty(), kProductPublishE2eWait);

    // Scrolled to its end the list holds a card for every running site and none for an installing one.
    auto* scroll = dialog->findChild<QScrollArea*>();
    QVERIFY(scroll);
    QVERIFY(uitest::scrollToEndUntil(scroll, [&] { return dialog->siteCards().size() >= 45; }));
    QCOMPARE(dialog->siteCards().size(), 45);
    QSet<QString> shown;
    QWidget* lastCard = nullptr;
    for (QWidget* card : dialog->siteCards())
        for (const QString& t : textsOf(card))
            if (t.endsWith(".com")) {
                shown.insert(t);
                if (t == "shop45.com")
                    lastCard = card;
            }
    QCOMPARE(shown, running);
    standintest::snapshot(window, "product_publish_sites");

    // The site at the end of the list can be chosen, and the task goes to it.
    QVERIFY(lastCard);
    QTest::mouseClick(lastCard->findChild<FormCheckbox*>("siteCheck")->box(), Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QPushButton*>("submitButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window.topSheet(), kProductPublishE2eWait);
    const Json tasks = listOf(call({{"method", "product.cron.search"}, {"type", "publish"}}), "web_list");
    QCOMPARE(tasks.size(), size_t(1));
    QList<qint64> sites;
    for (const Json& id : listOf(tasks[0], "web_ids"))
        sites << json::toInt(id).value_or(0);
    QCOMPARE(sites, QList<qint64>{last});
    QCOMPARE(json::dump(tasks[0]["price_list"]), json::dump(Json::array({std::to_string(last) + "-0-1"})));
}

TV_TEST_MAIN(ProductPublishEndToEnd)
#include "test_product_publish_e2e.moc"
