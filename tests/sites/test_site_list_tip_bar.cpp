// The site list's message question and its bulk bar: a tap on a card's message opens "提示消息" with the
// message whole (wrapped, selectable, copyable), whose "清除" clears that one site's message while the list keeps
// refreshing around it; and every bulk bar label reads whole on every tab at the default and other widths.
#include "ui/BulkButtonRow.h"
#include "sites/SiteCardView.h"
#include "sites/SiteListPage.h"
#include "support/PageFixture.h"
#include "support/UiTestUtil.h"
#include "ui/ConfirmDialogs.h"
#include "ui/Guard.h"
#include "ui/SelectableText.h"
#include "ui/SharedText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QtTest>
#include "support/TestMain.h"

using uitest::click;

using sitecard::Spot;

namespace {

Json siteListTipBarSite(int id, const std::string& tip = {})
{
    return {{"id", id},
            {"domain", Json::array({"s" + std::to_string(id) + ".com"})},
            {"title", "Site " + std::to_string(id)},
            {"image", ""},
            {"app_base", "WordPress"},
            {"gid", 1},
            {"host_id", 3},
            {"host_name", "hk-1"},
            {"status", 1},
            {"msg", ""},
            {"tip", tip},
            {"ssl", false},
            {"ssl_auto", 0}};
}

// A message much longer than a card shows: several paragraphs, one run with no break point.
QString longTip()
{
    QString t;
    for (int i = 1; i <= 30; ++i)
        t += QStringLiteral("第%1行：证书申请失败，DNS 验证记录未生效，请检查域名解析后重试。").arg(i);
    t += QStringLiteral("\nhttps://acme.example.com/") + QString(160, QLatin1Char('x'));
    t += QStringLiteral("\n最后一句。");
    return t;
}

// A backend holding the sites: "web.search" filters by tab, "web.tip.clear" clears the named sites' messages
// when it receives the request and answers after replyDelayMs (or with badClear when set).
struct SiteListTipBarSites {
    std::vector<Json> all;
    int replyDelayMs = 0;
    std::optional<TestBackend::Answer> badClear;

    TestBackend::Answer search(const TestBackend::Request& r) const
    {
        const QByteArray tap = r.field("tap");
        Json list = Json::array();
        for (const Json& s : all)
            if (tap != "tip" || !textOf(s, "tip").empty())
                list.push_back(s);
        return TestBackend::json(Json{{"code", 0}, {"total", list.size()}, {"web_list", list}});
    }
    TestBackend::Answer clear(const TestBackend::Request& r)
    {
        if (badClear)
            return *badClear;
        const QList<QByteArray> ids = r.values("check_ids") + r.values("check_ids[]");
        for (Json& s : all)
            if (ids.contains(QByteArray::number(qint64(intOf(s, "id")))))
                s["tip"] = "";
        return TestBackend::json(Json{{"code", 0}, {"msg", "ok"}}, replyDelayMs);
    }
};

} // namespace

class SiteListTipBarTest : public QObject {
    Q_OBJECT

    std::unique_ptr<signin::SignedIn> f;
    SiteListTipBarSites sites;

    void serve()
    {
        f->backend.handler = [this](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
            if (r.method() == "web.search")
                return sites.search(r);
            if (r.method() == "web.tip.clear")
                return sites.clear(r);
            return std::nullopt;
        };
        f->backend.script("web.group.search", Json{{"code", 0}, {"group_list", Json::array({{{"id", 1}, {"name", "默认分组"}}})}});
    }
    SiteListPage* open(const QString& tap)
    {
        auto* p = f->open<SiteListPage>("/site/web", Json{{"tap", tap.toStdString()}});
        if (p)
            p->refreshTimer()->stop(); // ticks run when a test asks for them
        return p;
    }
    static bool tick(SiteListPage* p)
    {
        QPointer<SiteListPage> g(p);
        launch(p->refreshSiteList());
        return QTest::qWaitFor([g] { return !g || !g->state().tickRunning; }, 10000);
    }
    static int rowOf(SiteListPage* p, int id) { return p->rows()->rowOf(std::to_string(id)); }
    // A real click where the card's message is painted.
    static bool tapMessage(SiteListPage* p, int id)
    {
        const QPoint at = p->cards()->spotCentre(rowOf(p, id), Spot::Message);
        if (at.isNull())
            return false;
        QTest::mouseClick(p->cards()->viewport(), Qt::LeftButton, {}, at);
        return true;
    }
    DialogSheet* sheet() const { return f->window->topSheet(); }
    bool waitNotice() const
    {
        return QTest::qWaitFor([this] { return sheet() && sheet()->findChild<SelectableText*>("siteTipText"); }, 10000);
    }
    template <typename T> T* inSheet(const char* name) const { return sheet() ? sheet()->findChild<T*>(name) : nullptr; }

private slots:
    void initTestCase() { testenv::isolate(); }
    void init()
    {
        sites = SiteListTipBarSites();
        f = std::make_unique<signin::SignedIn>();
        serve();
    }
    void cleanup()
    {
        uitest::dismissOverlay();
        f.reset();
    }

    void tapOnMessageShowsItWholeAndClears_data();
    void tapOnMessageShowsItWholeAndClears();
    void cancelOrLeavingSendsNothing();
    void cardGoneWhileAskingOrClearing();
    void badClearReplies_data();
    void badClearReplies();
    void panelsHideWhatTheyCover_data();
    void panelsHideWhatTheyCover();
    void bulkLabelsReadWhole_data();
    void bulkLabelsReadWhole();
};

void SiteListTipBarTest::tapOnMessageShowsItWholeAndClears_data()
{
    QTest::addColumn<QString>("tap");
    QTest::newRow("installed tab: the card stays") << "installed";
    QTest::newRow("message tab: the card goes") << "tip";
}

void SiteListTipBarTest::tapOnMessageShowsItWholeAndClears()
{
    QFETCH(QString, tap);
    const QString tip = longTip();
    sites.all = {siteListTipBarSite(3), siteListTipBarSite(2, tip.toStdString()), siteListTipBarSite(1, "另一条消息")};
    sites.replyDelayMs = 1200; // long enough to press again and refresh while it is out
    SiteListPage* p = open(tap);
    QVERIFY(p);
    QTRY_VERIFY(rowOf(p, 2) >= 0);
    const std::int64_t totalBefore = p->state().list.total();
    // A card without a message has nothing there to tap.
    if (tap == "installed")
        QVERIFY(p->cards()->spotCentre(rowOf(p, 3), Spot::Message).isNull());

    QVERIFY(tapMessage(p, 2));
    QVERIFY(waitNotice());
    QCOMPARE(sheet()->objectName(), QString("confirmDialog"));
    QCOMPARE(inSheet<TextView>("confirmTitle")->text(), QString("提示消息"));
    QCOMPARE(inSheet<QPushButton>("confirmButton")->text(), QString("清除"));
    auto* text = inSheet<SelectableText>("siteTipText");
    // Whole: every character, wrapped inside the question, the rest reachable by scrolling; nothing past the window.
    QCOMPARE(text->text(), tip);
    QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    QVERIFY(text->isReadOnly());
    QTRY_VERIFY(text->isVisible() && text->width() > 200);
    QVERIFY(text->laidOutLines() > 10);
    QVERIFY(!text->horizontalScrollBar()->isVisible());
    QVERIFY(text->verticalScrollBar()->maximum() > 0);
    const auto inWindow = [&] {
        return f->window->root->rect().contains(QRect(text->mapTo(f->window->root.get(), QPoint(0, 0)), text->size()));
    };
    QTRY_VERIFY2(inWindow(), "the message reaches past the window"); // once the question has slid in
    // Copyable.
    QGuiApplication::clipboard()->clear();
    text->setFocus();
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), tip);

    // While the request is out the list refreshes, and the backend has already cleared the message.
    click(inSheet<QPushButton>("confirmButton"));
    QTRY_COMPARE(f->backend.count("web.tip.clear"), 1);
    click(inSheet<QPushButton>("confirmButton")); // a second press while it is out sends nothing more
    QVERIFY(tick(p));
    QTRY_VERIFY(!sheet());
    QTRY_VERIFY(!isOverlayShowing());
    QCOMPARE(f->backend.count("web.tip.clear"), 1);
    const TestBackend::Request& r = *std::find_if(f->backend.requests.cbegin(), f->backend.requests.cend(),
                                                  [](const auto& q) { return q.method() == "web.tip.clear"; });
    QCOMPARE(r.values("check_ids") + r.values("check_ids[]"), QList<QByteArray>{"2"});
    QCOMPARE(r.field("check_all"), QByteArray("false"));
    QCOMPARE(r.values("uncheck_ids") + r.values("uncheck_ids[]"), QList<QByteArray>{});
    QVERIFY(!r.has("tap"));
    QCOMPARE(r.field("gid"), QByteArray());
    QCOMPARE(r.field("host_id"), QByteArray());

    if (tap == "tip") {
        QTRY_COMPARE(rowOf(p, 2), -1);
        QTRY_COMPARE(p->state().list.total(), totalBefore - 1);
    } else {
        QTRY_COMPARE(qtextOf(p->rows()->record(rowOf(p, 2)), "tip"), QString());
        QVERIFY(p->cards()->spotCentre(rowOf(p, 2), Spot::Message).isNull());
        QVERIFY(!p->cards()->spotCentre(rowOf(p, 2), Spot::Edit).isNull()); // the action bar is back
    }
    // The other message is untouched.
    QCOMPARE(qtextOf(p->rows()->record(rowOf(p, 1)), "tip"), QString("另一条消息"));
}

void SiteListTipBarTest::cancelOrLeavingSendsNothing()
{
    sites.all = {siteListTipBarSite(2, "证书即将过期"), siteListTipBarSite(1)};
    SiteListPage* p = open("installed");
    QVERIFY(p);
    QTRY_VERIFY(rowOf(p, 2) >= 0);
    // 取消, then Esc.
    QVERIFY(tapMessage(p, 2));
    QVERIFY(waitNotice());
    click(inSheet<QPushButton>("cancelButton"));
    QTRY_VERIFY(!sheet());
    QVERIFY(tapMessage(p, 2));
    QVERIFY(waitNotice());
    QTest::keyClick(sheet(), Qt::Key_Escape);
    QTRY_VERIFY(!sheet());
    // The page leaves while its question is open: the question ends with it.
    QVERIFY(tapMessage(p, 2));
    QVERIFY(waitNotice());
    f->window->nav->pushAndClear("/site/rsa");
    QTRY_VERIFY(!sheet());
    QTRY_VERIFY_WITH_TIMEOUT(OverlayLayer::currentForm() != QLatin1String("loading"), 10000);
    QTest::qWait(300);
    QCOMPARE(f->backend.count("web.tip.clear"), 0);
}

void SiteListTipBarTest::cardGoneWhileAskingOrClearing()
{
    sites.all = {siteListTipBarSite(3, "三号的消息"), siteListTipBarSite(2, "二号的消息"), siteListTipBarSite(1)};
    SiteListPage* p = open("tip");
    QVERIFY(p);
    QTRY_VERIFY(rowOf(p, 2) >= 0);
    // The card leaves the list (its message was cleared elsewhere) while the question is open: 清除 still names
    // that site, and nothing else changes.
    QVERIFY(tapMessage(p, 2));
    QVERIFY(waitNotice());
    sites.all[1]["tip"] = "";
    QPointer<SiteListPage> g(p);
    launch([g]() -> QCoro::Task<> {
        if (g)
            co_await g->loadSiteListPage(1); // every record replaced, this one gone
    });
    QTRY_COMPARE(rowOf(p, 2), -1);
    QTRY_COMPARE(rowOf(p, 3), 0);
    click(inSheet<QPushButton>("confirmButton"));
    QTRY_VERIFY(!sheet());
    QTRY_VERIFY(!isOverlayShowing());
    QCOMPARE(f->backend.requests.last().method(), QByteArray("web.tip.clear"));
    const TestBackend::Request& sent = f->backend.requests.last();
    QCOMPARE(sent.values("check_ids") + sent.values("check_ids[]"), QList<QByteArray>{"2"});
    QCOMPARE(rowOf(p, 3), 0);
    QCOMPARE(qtextOf(p->rows()->record(0), "tip"), QString("三号的消息"));

    // The page goes while the request is out: the late reply touches nothing and leaves no loading form.
    sites.replyDelayMs = 600;
    QVERIFY(tapMessage(p, 3));
    QVERIFY(waitNotice());
    click(inSheet<QPushButton>("confirmButton"));
    QTRY_COMPARE(f->backend.count("web.tip.clear"), 2);
    f->window->nav->pushAndClear("/site/rsa");
    QTest::qWait(900); // lets the late reply arrive after the page has gone
    QTRY_VERIFY(!sheet());
    QTRY_VERIFY(OverlayLayer::currentForm() != QLatin1String("loading"));
}

void SiteListTipBarTest::badClearReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("shown");
    QTest::newRow("code 17") << QByteArray(R"({"code":17,"msg":"后端拒绝"})") << 200 << "后端拒绝";
    QTest::newRow("not JSON") << QByteArray("<html>oops</html>") << 200 << "";
    QTest::newRow("status 500") << QByteArray(R"({"code":0})") << 500 << "";
    QTest::newRow("a list, not a map") << QByteArray("[1,2]") << 200 << "";
}

void SiteListTipBarTest::badClearReplies()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, shown);
    sites.all = {siteListTipBarSite(2, "证书即将过期"), siteListTipBarSite(1)};
    sites.badClear = TestBackend::raw(body, "application/json", status);
    SiteListPage* p = open("tip");
    QVERIFY(p);
    QTRY_VERIFY(rowOf(p, 2) >= 0);
    QVERIFY(tapMessage(p, 2));
    QVERIFY(waitNotice());
    click(inSheet<QPushButton>("confirmButton"));
    // A message takes the loading form's place; the question closes and the card keeps its message.
    QTRY_VERIFY(!OverlayLayer::currentText().isEmpty() && OverlayLayer::currentForm() != QLatin1String("loading"));
    if (!shown.isEmpty())
        QCOMPARE(OverlayLayer::currentText(), shown);
    QTRY_VERIFY(!sheet());
    QVERIFY(uitest::dismissOverlay());
    QVERIFY(!isOverlayShowing());
    QCOMPARE(rowOf(p, 2), 0);
    QCOMPARE(qtextOf(p->rows()->record(0), "tip"), QString("证书即将过期"));
    // It can be asked again.
    QVERIFY(tapMessage(p, 2));
    QVERIFY(waitNotice());
    click(inSheet<QPushButton>("cancelButton"));
    QTRY_VERIFY(!sheet());
}

void SiteListTipBarTest::panelsHideWhatTheyCover_data()
{
    QTest::addColumn<bool>("task");
    QTest::newRow("message panel") << false;
    QTest::newRow("task panel") << true;
}

void SiteListTipBarTest::panelsHideWhatTheyCover()
{
    QFETCH(bool, task);
    // Two cards under the same panel text and the same name (which the panel repeats in a line of its own),
    // the rest of their own rows as different as can be.
    Json plain = siteListTipBarSite(2);
    Json busy = siteListTipBarSite(1);
    busy["domain"] = Json::array({"s2.com", "a-very-long-domain-name-for-the-second-line.example.com", "www.example.com"});
    busy["title"] = "Site 2";
    busy["host_name"] = "洛杉矶-备用服务器";
    busy["gid"] = 2;
    busy["image"] = "http://127.0.0.1:9/none.png";
    for (Json* s : {&plain, &busy}) {
        if (task)
            (*s)["msg"] = "正在申请SSL证书";
        else
            (*s)["tip"] = "代码插入完成";
    }
    sites.all = {plain, busy};
    f->backend.script("web.group.search", Json{{"code", 0}, {"group_list", Json::array({{{"id", 1}, {"name", "默认分组"}},
                                                                                     {{"id", 2}, {"name", "外贸站"}}})}});
    SiteListPage* p = open(task ? "task" : "tip");
    QVERIFY(p);
    QTRY_COMPARE(p->rows()->rowCount(), 2);
    SiteCardView* cards = p->cards();
    // Right of where the panel starts (the message panel leaves the tick box free, the spinner turns left of it).
    const int from = task ? 5 + 60 : 5 + 50 + 1;
    const auto panelShot = [cards, from](int row) {
        const QRect tile = cards->cardRect(row);
        return cards->viewport()->grab(QRect(tile.left() + from, tile.top(), tile.width() - from, tile.height())).toImage();
    };
    QTRY_VERIFY(!panelShot(0).isNull() && panelShot(0).size() == panelShot(1).size());
    QCOMPARE(panelShot(0), panelShot(1));
}

void SiteListTipBarTest::bulkLabelsReadWhole_data()
{
    QTest::addColumn<QString>("tap");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("labels");
    const QStringList common{"删除", "分组", "设置TDK", "执行SQL", "广告代码", "内链外链", "SSL证书"};
    const QList<QPair<const char*, QSize>> sizes{
        {"1024x750", QSize(1024, 750)}, {"1920x1080", QSize(1920, 1080)}, {"narrow 760", QSize(760, 750)},
        {"narrow 520: wraps", QSize(520, 750)}};
    for (const auto& [name, size] : sizes) {
        QTest::addRow("installed %s", name) << "installed" << size << (QStringList{"全选"} + common);
        QTest::addRow("tip %s", name) << "tip" << size << (QStringList{"全选"} + common + QStringList{"清除消息"});
        QTest::addRow("task %s", name) << "task" << size << QStringList{"全部停止"};
    }
}

void SiteListTipBarTest::bulkLabelsReadWhole()
{
    QFETCH(QString, tap);
    QFETCH(QSize, size);
    QFETCH(QStringList, labels);
    sites.all = {siteListTipBarSite(2, "证书即将过期"), siteListTipBarSite(1)};
    f->window->root->resize(size);
    SiteListPage* p = open(tap);
    QVERIFY(p);
    QWidget* bar = p->findChild<QWidget*>("bulkBar");
    QVERIFY(bar);
    QTRY_VERIFY(bar->isVisible() && bar->width() > size.width() / 2);
    // Every label whole inside its control, every control inside the bar, no two overlapping.
    QWidget* root = f->window->root.get();
    const auto problems = [bar, root] {
        QStringList out;
        if (!root->rect().contains(QRect(bar->mapTo(root, QPoint(0, 0)), bar->size())))
            out << QStringLiteral("the bar leaves the window");
        QList<QRect> taken;
        for (TextView* t : bar->findChildren<TextView*>()) {
            if (!t->isVisible())
                continue;
            const QString what = t->text() + QStringLiteral(": ");
            if (t->isElided())
                out << what + t->drawnLines().join('|');
            if (QFontMetrics(t->font()).horizontalAdvance(t->text()) > t->contentsRect().width())
                out << what + QStringLiteral("%1 px wide").arg(t->contentsRect().width());
            // The label's control: the button (or the 全选 box) directly inside the bar's row.
            QWidget* control = t;
            while (control->parentWidget() && control->parentWidget()->parentWidget()
                   && !qobject_cast<QStackedWidget*>(control->parentWidget()->parentWidget()))
                control = control->parentWidget();
            const QRect c(control->mapTo(bar, QPoint(0, 0)), control->size());
            if (!c.contains(QRect(t->mapTo(bar, QPoint(0, 0)), t->size())))
                out << what + QStringLiteral("reaches past its button");
            if (!bar->rect().contains(c))
                out << what + QStringLiteral("leaves the bar");
            for (const QRect& other : taken)
                if (other.intersects(c))
                    out << what + QStringLiteral("overlaps another button");
            taken << c;
        }
        return out;
    };
    if (!QTest::qWaitFor([&] { return problems().isEmpty(); }, 10000))
        QFAIL(qPrintable(problems().join(QStringLiteral("; "))));
    // Every shown button keeps its icon beside its label, on its own line.
    for (QWidget* b : bar->findChildren<QWidget*>()) {
        if (!b->isVisible() || b->property("role").toString().isEmpty())
            continue;
        const QList<QLabel*> glyphs = b->findChildren<QLabel*>();
        QVERIFY2(glyphs.size() == 1 && glyphs[0]->isVisible(), qPrintable(b->property("role").toString()));
        const QRect icon(glyphs[0]->mapTo(bar, QPoint(0, 0)), glyphs[0]->size());
        TextView* label = b->findChild<TextView*>();
        QVERIFY(label);
        const QRect text(label->mapTo(bar, QPoint(0, 0)), label->size());
        QVERIFY2(icon.right() < text.left() && qAbs(icon.center().y() - text.center().y()) <= 2,
                 qPrintable(b->property("role").toString()));
    }
    // Short of room, the buttons take a second row rather than dropping anything.
    if (size.width() < 600 && tap != "task") {
        const QList<BulkButtonRow*> rows = bar->findChildren<BulkButtonRow*>();
        const auto shown = std::find_if(rows.begin(), rows.end(), [](BulkButtonRow* r) { return r->isVisible(); });
        QVERIFY(shown != rows.end());
        QVERIFY((*shown)->rowCount() >= 2);
    }
    QStringList seen;
    for (TextView* t : bar->findChildren<TextView*>())
        if (t->isVisible())
            seen << t->text();
    QCOMPARE(seen, labels);
}

TV_TEST_MAIN(SiteListTipBarTest)
#include "test_site_list_tip_bar.moc"
