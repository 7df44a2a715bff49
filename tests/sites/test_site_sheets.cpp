// The site picker's filter after ticks, "全选", groups and searches, its group on the wire and its paging of a short list, the planning dialog's scrolls and rows, and
// where a site card's picture comes from.
#include "sites/BulkSiteTextDialog.h"
#include "sites/HostSitePlanDialog.h"
#include "sites/SiteCardView.h"
#include "sites/SiteListPage.h"
#include "sites/SitePickerDialog.h"
#include "sites/SiteTestUtil.h"
#include "core/AppGlobals.h"
#include "ui/FormCheckbox.h"
#include "ui/FormTextField.h"
#include "ui/FramedBox.h"
#include "ui/ImageCache.h"
#include "ui/Overlay.h"
#include "ui/KeyedRows.h"

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include "support/SiteChoiceChecks.h"
#include "support/SitePages.h"
#include "support/TestMain.h"

using namespace sitetest;

// Each test scripts the backend's answers, opens a sheet over a page pushed by owner(), works its
// widgets with real clicks and typing, and then compares the requests received, the scroll
// positions or the value handed back. The answers are set before the sheet opens, because opening
// it already sends requests. Sheets are shown by coroutines that stay pending while the test
// drives them, so their tasks are kept in members or locals instead of being awaited. The
// signed-in application in f is shared by the helpers and rebuilt for each test and each data row,
// so request counts start from nothing.
class SiteSheetsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<signin::SignedIn> f;
    // Holds the task of pushPage, since owner() hands back just the page. A second owner() call in
    // one test would replace it.
    std::optional<QCoro::Task<Json>> shown;

    Page* owner()
    {
        auto* page = new signin::FramedPage;
        shown.emplace(f->window->nav->pushPage(page));
        return page;
    }
    // Returns null when the sheet does not come up or does not finish loading within 10 seconds
    // per wait, so callers check the result before using it.
    HostSitePlanDialog* openPlan(Json* plan)
    {
        // Group 1 is the "gid" that rows() gives its sites, and its name is the one the bulk edit
        // test writes in its lines.
        f->backend.script("web.group.search", okReply(Json{{"group_list", Json::array({Json{{"id", 1}, {"name", "默认"}}})}}));
        planTask.emplace(showHostSitePlanDialog(owner(), Json{{"id", 3}, {"name", "hk"}}, plan));
        if (!QTest::qWaitFor([this] { return qobject_cast<HostSitePlanDialog*>(f->window->topSheet()); }, 10000))
            return nullptr;
        auto* d = qobject_cast<HostSitePlanDialog*>(f->window->topSheet());
        // Loaded is not enough: an overlay still showing could cover the buttons, and the refusal
        // test reads the overlay's text.
        if (!QTest::qWaitFor([d] { return d->isLoaded() && !isOverlayShowing(); }, 10000))
            return nullptr;
        return d;
    }
    static QScrollBar* bar(HostSitePlanDialog* d) { return d->findChild<QScrollArea*>("planRows")->verticalScrollBar(); }
    // Null as long as the dialog has no child of this name, so tests check it before reading the
    // duration or end value.
    static QVariantAnimation* glide(HostSitePlanDialog* d) { return d->findChild<QVariantAnimation*>("planScroll"); }
    // Site numbers start at 1 while array indexes start at 0: rows(12) gives s1.com to s12.com,
    // and plan[5] is s6.com.
    static Json rows(int n)
    {
        Json plan = Json::array();
        for (int i = 1; i <= n; ++i)
            plan.push_back(Json{{"domain", "s" + std::to_string(i) + ".com"}, {"title", ""}, {"gid", 1}});
        return plan;
    }
    std::optional<QCoro::Task<std::optional<Json>>> planTask;

private slots:
    void initTestCase() { testenv::isolate(); }
    void init() { f = std::make_unique<signin::SignedIn>(); }
    // Qt Test runs this even after a failed check. The plan dialog's task goes first, while the
    // window it works on still exists; the page's task goes after the window.
    void cleanup()
    {
        planTask.reset();
        f.reset();
        shown.reset();
    }

    void pickerFilterTable_data();
    void pickerFilterTable();
    void pickerSendsAllGroupsAsZero();
    void pickerShortListAsksForTheNextPage_data();
    void pickerShortListAsksForTheNextPage();
    void refusalGlidesToTheRow();
    void bulkEditGlidesNearTheEnd();
    void planFieldsAreNotSqueezed();
    void relativePictureLivesOnTheBackend();
};

// The backend answers the same three sites to every search, so the expected counts depend on the
// ticks alone: everything with one exception is 3 - 1 = 2.
void SiteSheetsTest::pickerFilterTable_data()
{
    QTest::addColumn<QString>("given");    // the opener's filter
    QTest::addColumn<QStringList>("steps"); // "all" taps 全选, "t:1" a site's card, "b:1" its box, "g:2" a group,
                                            // "s:word" types and searches, "k:word" only types
    QTest::addColumn<QString>("count");    // the count line before "提交"
    QTest::addColumn<QString>("handed");   // the filter handed back, or the refusal shown
    const QString none = "{}";
    QTest::newRow("ticks") << none << QStringList{"t:1", "t:3"} << "共选中2个网站"
                           << R"({"gid":0,"keyword":"","check_all":false,"check_ids":[1,3],"uncheck_ids":[]})";
    // The box inside a card has to act on the same selection as a tap on the card: 1 and 3 are
    // ticked, then the box takes 1 back and leaves [3].
    QTest::newRow("tick, untick by the box") << none << QStringList{"t:1", "t:3", "b:1"} << "共选中1个网站"
                                             << R"({"gid":0,"keyword":"","check_all":false,"check_ids":[3],"uncheck_ids":[]})";
    // With everything ticked, a tap records an exception in "uncheck_ids" and leaves "check_all"
    // on, so sites on pages not loaded yet stay selected.
    QTest::newRow("all with an exception") << none << QStringList{"all", "t:2"} << "共选中2个网站"
                                           << R"({"gid":0,"keyword":"","check_all":true,"check_ids":[],"uncheck_ids":[2]})";
    QTest::newRow("exception ticked again") << none << QStringList{"all", "t:2", "b:2"} << "共选中3个网站"
                                            << R"({"gid":0,"keyword":"","check_all":true,"check_ids":[],"uncheck_ids":[]})";
    // The keyword handed back is the one last searched, "alp", because that search produced the
    // rows. "zzz" was typed but never searched, so it must not leak into the filter.
    QTest::newRow("group, search, all, text typed after") << none << QStringList{"g:2", "s:alp", "all", "k:zzz"}
                                                          << "共选中3个网站"
                                                          << R"({"gid":2,"keyword":"alp","check_all":true,"check_ids":[],"uncheck_ids":[]})";
    // Explicit ids name the sites by themselves, so the group and keyword used to find them go
    // back to 0 and empty.
    QTest::newRow("ticks in a group carry no filter") << none << QStringList{"g:2", "s:alp", "t:1"} << "共选中1个网站"
                                                      << R"({"gid":0,"keyword":"","check_all":false,"check_ids":[1],"uncheck_ids":[]})";
    QTest::newRow("group switch drops the ticks") << none << QStringList{"t:1", "g:2"} << "共选中0个网站" << "请选择网站";
    QTest::newRow("all on and off") << none << QStringList{"all", "all"} << "共选中0个网站" << "请选择网站";
    QTest::newRow("given all with exceptions") << R"({"gid":2,"keyword":"alp","check_all":true,"uncheck_ids":[3]})"
                                               << QStringList{} << "共选中2个网站"
                                               << R"({"gid":2,"keyword":"alp","check_all":true,"check_ids":[],"uncheck_ids":[3]})";
    // Exceptions mean something only together with "check_all"; alone they leave the selection
    // empty, which the submit button refuses.
    QTest::newRow("given exceptions without all tick nothing") << R"({"check_all":false,"uncheck_ids":[2]})"
                                                               << QStringList{} << "共选中0个网站" << "请选择网站";
    // Ids given by the opener come first and new ticks are appended, hence [2,1]. The result is
    // compared as text, so this order counts.
    QTest::newRow("given ticks") << R"({"check_ids":[2]})" << QStringList{"t:1"} << "共选中2个网站"
                                 << R"({"gid":0,"keyword":"","check_all":false,"check_ids":[2,1],"uncheck_ids":[]})";
}

// What the picker hands back is the filter its widgets made, key for key.
void SiteSheetsTest::pickerFilterTable()
{
    QFETCH(QString, given);
    QFETCH(QStringList, steps);
    QFETCH(QString, count);
    QFETCH(QString, handed);
    f->backend.script("web.group.search", okReply(Json{{"group_list", Json::array({Json{{"id", 2}, {"name", "News"}}})}}));
    Json list = Json::array();
    for (int id : {1, 2, 3})
        list.push_back(Json{{"id", id}, {"title", "s" + std::to_string(id)}, {"domain", Json::array({"s.com"})}});
    // The total equals the rows sent, so no further page is due and the search count moves only
    // when a step causes a search.
    f->backend.script("web.search", okReply(Json{{"total", 3}, {"web_list", list}}));
    auto dialog = showSitePickerDialog(owner(), Json::parse(given.toStdString()));
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<SitePickerDialog*>(f->window->topSheet()), 10000);
    auto* d = qobject_cast<SitePickerDialog*>(f->window->topSheet());
    // One scripted group makes two rows, because "全部网站" stands first; News is therefore at index
    // 1.
    QTRY_VERIFY_WITH_TIMEOUT(!isOverlayShowing() && d->siteRows()->count() == 3 && d->groupRows()->count() == 2, 10000);
    // Looks the card up afresh at each step, since a search or group switch may rebuild the rows
    // and leave an older pointer dangling.
    auto card = [d](int id) -> QWidget* {
        for (QWidget* w : d->siteRows()->rows())
            if (w->property("siteId").toLongLong() == id)
                return w;
        return nullptr;
    };
    for (const QString& step : steps) {
        // The part after the colon: "t:3" gives "3", "s:alp" gives "alp", and "all" gives an empty
        // string.
        const QString arg = step.section(u':', 1);
        // Counted before the step, so that waiting for one more proves that this step sent the
        // request.
        const int searches = all(f->backend, "web.search").size();
        if (step == "all") {
            QTest::mouseClick(d->allBox()->box(), Qt::LeftButton);
        } else if (step.startsWith("t:")) {
            QTest::mouseClick(card(arg.toInt()), Qt::LeftButton);
        } else if (step.startsWith("b:")) {
            QTest::mouseClick(card(arg.toInt())->findChild<FormCheckbox*>("siteBox")->box(), Qt::LeftButton);
        } else if (step.startsWith("g:")) {
            // The click goes to the News row whatever the number; the number is compared with the
            // "gid" sent, so "g:2" is the one group step that can pass.
            QTest::mouseClick(d->groupRows()->rows()[1], Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(all(f->backend, "web.search").size(), searches + 1, 10000);
            QCOMPARE(last(f->backend, "web.search")->field("gid"), arg.toUtf8());
        } else {
            QLineEdit* edit = d->searchField()->lineEdit();
            edit->setFocus();
            // Typing replaces the earlier text: after "s:alp", the step "k:zzz" leaves "zzz" and
            // not "alpzzz".
            edit->selectAll();
            uitest::typeText(edit, arg);
            if (step.startsWith("s:")) {
                QTest::mouseClick(d->findChild<QWidget*>("pickerSearchButton"), Qt::LeftButton);
                QTRY_COMPARE_WITH_TIMEOUT(all(f->backend, "web.search").size(), searches + 1, 10000);
                QCOMPARE(last(f->backend, "web.search")->field("keywords"), arg.toUtf8());
            }
        }
        // The next step must not click while a reload is covering or replacing the rows.
        QTRY_VERIFY_WITH_TIMEOUT(!isOverlayShowing() && d->siteRows()->count() == 3, 10000);
    }
    // The rows show ticked exactly the sites the filter names: in "check_ids", or all but "uncheck_ids".
    const Json expected = handed.startsWith('{') ? Json::parse(handed.toStdString()) : Json::object();
    // For a refusal the expected filter is an empty object, so no row may show a tick. A mismatch
    // comes back as text, which the failure message then shows.
    QCOMPARE(sitechoice::ticksMismatch(d->siteRows()->rows(), d->allBox(), expected), QString());
    QCOMPARE(d->countLine()->text(), count);
    QTest::mouseClick(d->findChild<QPushButton*>("submitButton"), Qt::LeftButton);
    // A refusal shows its message and keeps the sheet open, so the task must still be pending.
    if (!handed.startsWith('{')) {
        QTRY_COMPARE_WITH_TIMEOUT(OverlayLayer::currentText(), handed, 10000);
        QVERIFY(!dialog.isReady());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isReady(), 10000);
    // The task is already finished here, so this takes its result without waiting.
    const std::optional<Json> r = QCoro::waitFor(std::move(dialog));
    QVERIFY(r);
    QCOMPARE(QString::fromStdString(r->dump()), handed);
}

// "全部网站" is group 0 on the wire, not an empty field; a chosen group goes as its id.
void SiteSheetsTest::pickerSendsAllGroupsAsZero()
{
    f->backend.script("web.group.search", okReply(Json{{"group_list", Json::array({Json{{"id", 2}, {"name", "News"}}})}}));
    f->backend.script("web.search", okReply(Json{{"total", 0}, {"web_list", Json::array()}}));
    auto dialog = showSitePickerDialog(owner(), Json());
    QTRY_VERIFY(qobject_cast<SitePickerDialog*>(f->window->topSheet()));
    auto* d = qobject_cast<SitePickerDialog*>(f->window->topSheet());
    QTRY_VERIFY(last(f->backend, "web.search"));
    QVERIFY(last(f->backend, "web.search")->has("gid"));
    QCOMPARE(last(f->backend, "web.search")->field("gid"), QByteArray("0"));
    QTRY_VERIFY(!isOverlayShowing());
    // The returned task is kept in a local while the search it starts is awaited below.
    auto pick = d->selectPickerGroup(2);
    QTRY_COMPARE(all(f->backend, "web.search").size(), 2);
    QCOMPARE(last(f->backend, "web.search")->field("gid"), QByteArray("2"));
}

void SiteSheetsTest::pickerShortListAsksForTheNextPage_data()
{
    QTest::addColumn<bool>("fromLongList");
    QTest::newRow("first page shorter than the view") << false;
    QTest::newRow("group switch from a long list") << true;
}

// A first page that leaves the end in view asks for the next one without a scroll, page by page to the last; a
// list that fills the view waits for its end to be scrolled to.
void SiteSheetsTest::pickerShortListAsksForTheNextPage()
{
    QFETCH(bool, fromLongList);
    f->backend.handler = sitepages::shortOrLong(Json::array({Json{{"id", 2}, {"name", "News"}}}), fromLongList);
    auto dialog = showSitePickerDialog(owner(), Json());
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<SitePickerDialog*>(f->window->topSheet()), 10000);
    auto* d = qobject_cast<SitePickerDialog*>(f->window->topSheet());
    QTRY_VERIFY_WITH_TIMEOUT(!isOverlayShowing(), 10000);
    // The long list comes first: 100 rows are loaded and the loading row shows that more exist,
    // yet a single search has been sent.
    if (fromLongList) {
        QTRY_COMPARE_WITH_TIMEOUT(d->siteRows()->count(), 100, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(d->loadingMore()->isVisible(), 10000);
        // The absence of a request cannot be waited for, so the test allows time for an unwanted
        // one to arrive before counting.
        QTest::qWait(200);
        QCOMPARE(all(f->backend, "web.search").size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(d->groupRows()->count(), 2, 10000);
        QTest::mouseClick(d->groupRows()->rows()[1], Qt::LeftButton);
    }
    QTRY_COMPARE_WITH_TIMEOUT(d->siteRows()->count(), 7, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!d->loadingMore()->isVisible(), 10000);
    // Gives a surplus request for a fourth page time to show up in the list compared below.
    QTest::qWait(200);
    QStringList pages;
    // After a group switch the first list's own page 1 is left out by its "gid"; otherwise the
    // pages would read 1, 1, 2, 3.
    for (const TestBackend::Request* r : all(f->backend, "web.search"))
        if (!fromLongList || r->field("gid") == "2")
            pages << QString::fromUtf8(r->field("page"));
    QCOMPARE(pages, (QStringList{"1", "2", "3"}));
}

// A refused row is brought into view by an eased scroll to its place, not by a jump.
void SiteSheetsTest::refusalGlidesToTheRow()
{
    Json plan = rows(12);
    plan[5]["domain"] = "-bad.com";
    HostSitePlanDialog* d = openPlan(&plan);
    QVERIFY(d);
    // The bar must be able to reach the sixth row, or the scroll would be clamped short of the
    // expected value.
    QTRY_VERIFY(bar(d)->maximum() > 5 * HostSitePlanDialog::rowHeight);
    QCOMPARE(bar(d)->value(), 0);
    QTest::mouseClick(d->findChild<QPushButton*>("submitButton"), Qt::LeftButton);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("网站6：域名 -bad.com 格式不正确"));
    QVERIFY(glide(d));
    QCOMPARE(glide(d)->duration(), 1000);
    // The sixth row has five rows above it, so its top lies at five row heights.
    QCOMPARE(glide(d)->endValue().toInt(), 5 * HostSitePlanDialog::rowHeight);
    // The end value is known as soon as the glide starts; the bar gets there about a second later,
    // so its position is polled.
    QTRY_COMPARE(bar(d)->value(), 5 * HostSitePlanDialog::rowHeight);
}

// After a bulk edit the list glides to 80 short of its end.
void SiteSheetsTest::bulkEditGlidesNearTheEnd()
{
    // Starting from a single site makes the later count telling: 12 rows mean the text replaced
    // the plan, where appending would give 13.
    Json plan = rows(1);
    HostSitePlanDialog* d = openPlan(&plan);
    QVERIFY(d);
    auto edit = d->editPlannedSitesAsText();
    QTRY_VERIFY(qobject_cast<BulkSiteTextDialog*>(f->window->topSheet()));
    auto* bulk = qobject_cast<BulkSiteTextDialog*>(f->window->topSheet());
    auto* field = bulk->findChild<FormTextField*>("bulkTextField");
    QStringList lines;
    for (int i = 1; i <= 12; ++i)
        lines << QStringLiteral("b%1.com|T|默认").arg(i);
    field->setText(lines.join(QLatin1Char('\n')));
    QTest::mouseClick(bulk->findChild<QPushButton*>("submitButton"), Qt::LeftButton);
    QTRY_COMPARE(d->rows().size(), size_t(12));
    QTRY_VERIFY(glide(d));
    // The twelve new rows have to be laid out before the bar has a range from which 80 can be
    // taken.
    QTRY_VERIFY(bar(d)->maximum() > 80);
    QCOMPARE(glide(d)->endValue().toInt(), bar(d)->maximum() - 80);
    QTRY_COMPARE(bar(d)->value(), bar(d)->maximum() - 80);
}

// Each row's two fields get the height their text needs ("y.com" must not lose its descender).
void SiteSheetsTest::planFieldsAreNotSqueezed()
{
    Json plan = rows(2);
    HostSitePlanDialog* d = openPlan(&plan);
    QVERIFY(d);
    for (QWidget* row : d->rowWidgets()) {
        // The row height is fixed, so fields that need more room would be squeezed instead of
        // making the row grow.
        QCOMPARE(row->height(), HostSitePlanDialog::rowHeight);
        for (const char* name : {"domainField", "titleField"}) {
            auto* field = row->findChild<FormTextField*>(name);
            QVERIFY(field);
            QVERIFY2(field->height() >= field->sizeHint().height(),
                     qPrintable(QStringLiteral("%1: %2 < %3").arg(name).arg(field->height()).arg(field->sizeHint().height())));
        }
    }
}

// A site made from a local package holds its picture as a path on the backend: the card loads it from there.
void SiteSheetsTest::relativePictureLivesOnTheBackend()
{
    // A real encoded picture is needed, because the test later waits for the image cache to hold
    // it.
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    const Json site{{"id", 1}, {"domain", Json::array({"a.com"})}, {"title", "A"}, {"image", "/files/covers/c1.png"},
                    {"app_base", "WordPress"}, {"gid", 1}, {"status", 1}, {"msg", ""}, {"tip", ""}};
    // The picture and the site are captured by value, so the handler does not depend on this
    // function's locals. Other requests get no answer here, and the group search has its own
    // scripted one.
    f->backend.handler = [png, site](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
        if (r.path == "/files/covers/c1.png")
            return TestBackend::raw(png, "image/png");
        if (r.method() == "web.search")
            return TestBackend::json(okReply(Json{{"total", 1}, {"web_list", Json::array({site})}}));
        return std::nullopt;
    };
    f->backend.script("web.group.search", okReply(Json{{"group_list", Json::array()}}));
    QVERIFY(f->open<SiteListPage>("/site/web"));
    QTRY_VERIFY(std::any_of(f->backend.requests.begin(), f->backend.requests.end(),
                            [](const TestBackend::Request& r) { return r.path == "/files/covers/c1.png"; }));
    // The request being sent does not mean the picture has arrived, so the cache is awaited
    // separately, under the full address.
    QTRY_VERIFY(ImageCache::instance().cached(AppGlobals::backendBaseUrl + "/files/covers/c1.png"));
    QCOMPARE(sitecard::pictureAddress(site), AppGlobals::backendBaseUrl + "/files/covers/c1.png");
    // An address that already names a host is passed through unchanged; the backend's base is put
    // before a path such as "/files/covers/c1.png".
    QCOMPARE(sitecard::pictureAddress(Json{{"image", "https://cdn.example/c.png"}}), QString("https://cdn.example/c.png"));
}

TV_TEST_MAIN(SiteSheetsTest)
#include "test_site_sheets.moc"
