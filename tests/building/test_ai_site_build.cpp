// The AI site build page against the test backend: its start (saved form, defaults, accounts that are gone),
// the form's lines and "重置", titles for every row, the instruction history, the generation run over several
// accounts (at most one request per account, a refused row retried, replies finding their own row after rows
// were removed, rebuild), leaving mid-run, installing with a refused row and the retry, and bad replies.
#include "building/AiServicePickerDialog.h"
#include "building/AiSiteBuildPage.h"
#include "building/PackageTiles.h"
#include "building/GeneratedSiteRow.h"
#include "building/InstallConfirmDialog.h"
#include "building/InstallPage.h"
#include "core/Preferences.h"
#include "ui/ConfirmDialogs.h"
#include "ui/FormCheckbox.h"
#include "ui/FormDropdown.h"
#include "ui/FormTextField.h"
#include "ui/ListPickerDialog.h"
#include "ui/SharedText.h"
#include "support/PageFixture.h"
#include "BuildingTestUtil.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include "support/TestMain.h"

using namespace buildingtest;

namespace {

// Builds one web account record. The key carries the id, so account 2 holds "sk-secret-2", and a
// test can search a stored form for the common part "sk-secret" to see whether any account's
// settings slipped in.
Json aiSiteBuildAccount(int id, const char* alias)
{
    return Json{{"id", id}, {"name", "DeepSeek"}, {"type", "web"}, {"alias", alias}, {"status", 1},
                {"api", {{"API_KEY", std::string("sk-secret-") + std::to_string(id)}, {"MODEL", "deepseek-chat"}}}};
}

// The host name follows from the id, so host 2 is "h2". Leaving the title out gives an untitled
// site, which the generation run refuses until it has a title.
Json site(const std::string& domain, int hostId, const std::string& title = "")
{
    return Json{{"domain", domain}, {"title", title}, {"gid", 3}, {"host_id", hostId}, {"host_name", "h" + std::to_string(hostId)}};
}

// A plan of servers, each with its sites, in order.
Json plan(std::initializer_list<std::pair<int, std::vector<Json>>> servers)
{
    // Starts as an object rather than null, so a plan without servers is still {}.
    Json p = Json::object();
    for (const auto& [id, sites] : servers) {
        Json list = Json::array();
        for (const Json& s : sites)
            list.push_back(s);
        // JSON object keys are strings, so server 1 is filed under "1". Lookups in the stored plan
        // have to use the same text form.
        p[std::to_string(id)] = list;
    }
    return p;
}

// Echoes the request's own domain, title and ids into the record. A reply that lands on the wrong
// row therefore shows up as a foreign domain or title there.
Json generated(const TestBackend::Request& r, int id)
{
    return Json{{"id", id},
                {"domain", r.field("domain").toStdString()},
                {"title", r.field("title").toStdString()},
                {"gid", r.field("gid").toInt()},
                {"host_id", r.field("host_id").toInt()},
                {"preview", "http://127.0.0.1/preview/" + std::to_string(id)}};
}

// Clicks the middle of a widget. QVERIFY returns from this helper only: for a null widget the
// failure is recorded and no click is sent, but the calling test runs on.
void aiSiteBuildTap(QWidget* w)
{
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

} // namespace

// Drives the page through real clicks and typed text, and checks it from two sides: the page's
// state and widgets, and the requests the backend recorded. Replies come from the handler first
// and from the start script otherwise, so a test changes just the methods it cares about.
class AiSiteBuildTest : public QObject {
    Q_OBJECT

    std::unique_ptr<signin::SignedIn> f;
    // Takes the place of the platform's URL launcher and records the addresses, so a preview tap
    // can be checked without a browser.
    signin::RecordingLauncher launcher;
    // Not reset between tests, so record ids keep rising. Tests that need an id read it from the
    // row instead of expecting a fixed number.
    int nextId = 100;
    // Per domain: how many refusals its next requests get, and how long a reply takes.
    QHash<QByteArray, int> refusals;
    // Also sets when a request stops counting as under way. Tests raise it to get time to act
    // while a reply is still out.
    int buildDelayMs = 60;
    // What went out: the most requests under way at once.
    int inFlight = 0;
    // The peak of inFlight since init(). It proves both that requests overlap and that they stay
    // within the number of accounts.
    int maxInFlight = 0;

    // Scripts the replies for the page's start and plain successes for the later actions. English
    // comes first in the language list, which matters because a form without a language takes the
    // first record.
    void scriptStart(const Json& accounts)
    {
        f->backend.script("api.account.search", listReply("account_list", accounts));
        f->backend.script("lan.search", listReply("lan_list", Json::array({Json{{"id", 1}, {"name", "英文"}},
                                                                         Json{{"id", 2}, {"name", "中文"}}})));
        f->backend.script("ai.check", Json{{"code", 0}});
        f->backend.script("web.add", Json{{"code", 0}});
        f->backend.script("script.history.add", Json{{"code", 0}});
        f->backend.script("web.search", listReply("web_list", Json::array(), 0));
    }
    // Writes the form as JSON text under the key the page loads from, so it has to be called
    // before openPage().
    void storeForm(const Json& form) { AppGlobals::appPreferences->setText("ai_web_setup5", QString::fromStdString(json::dump(form))); }
    // A missing or unparsable form comes back as null JSON instead of failing, so callers check
    // is_object() where the form must exist.
    Json storedForm() const
    {
        return json::parse(AppGlobals::appPreferences->getText("ai_web_setup5").value_or("").toStdString()).value_or(Json());
    }
    // Builds on the page's own defaults, so styles, colors and layouts count as unedited and their
    // reset buttons stay hidden unless a test changes them.
    Json formWith(const Json& ids, const Json& list, bool link = false) const
    {
        Json form = AiSiteBuildPage::defaultForm();
        form["ai_ids"] = ids;
        form["ai_list"] = list;
        form["link"] = link;
        return form;
    }
    // Opens the page and waits up to 10 seconds for its start to finish. It returns null if the
    // page did not open or load, so callers check the pointer first. The timings are set only
    // after loading.
    AiSiteBuildPage* openPage(const Json& webMap, const std::string& key = "k1")
    {
        auto* p = f->open<AiSiteBuildPage>("/ai_build", Json{{"cache_key", key}, {"web_map", webMap}});
        if (!p || !QTest::qWaitFor([p] { return p->isLoaded(); }, 10000))
            return nullptr;
        p->setTimings(80, 250);
        return p;
    }
    // Collects the recorded requests of one method in the order they arrived. The pointers lead
    // into the backend's own list and are of no use once the backend is gone. Calling it again
    // inside a QTRY macro picks up requests that came in meanwhile.
    QList<const TestBackend::Request*> all(const QByteArray& method) const
    {
        QList<const TestBackend::Request*> out;
        for (const auto& r : f->backend.requests)
            if (r.method() == method)
                out << &r;
        return out;
    }
    // Titles in row order, so one comparison checks the values, the order and the number of rows
    // together.
    QStringList rowTitles(AiSiteBuildPage* p) const
    {
        QStringList out;
        for (const auto& r : p->state().rows)
            out << qtextOf(*r, "title");
        return out;
    }
    QStringList rowDomains(AiSiteBuildPage* p) const
    {
        QStringList out;
        for (const auto& r : p->state().rows)
            out << qtextOf(*r, "domain");
        return out;
    }
    // A row counts as generated once its record has an "id", which the generation reply brings.
    bool allGenerated(AiSiteBuildPage* p) const
    {
        for (const auto& r : p->state().rows)
            if (!json::find(*r, "id"))
                return false;
        // No rows means false, so a wait on this cannot pass on an empty page.
        return !p->state().rows.empty();
    }
    // Fixed answers per method, consulted before the script (whose first answer would otherwise stay).
    QHash<QByteArray, TestBackend::Answer> fixed;
    // While this is on, generation requests go to buildAnswer() and an entry for that method in
    // the fixed answers has no effect. A test that wants a fixed generation reply has to switch it
    // off first.
    bool scriptedBuilds = false;
    QByteArray refusedAdd; // with a fixed "web.add" refusal: the one domain refused
    // Replaces an earlier fixed answer for the method. It holds for later requests until it is set
    // again, removed from the map or cleared by init().
    void set(const QByteArray& method, const Json& reply, int delayMs = 0) { fixed[method] = TestBackend::json(reply, delayMs); }
    void installHandler()
    {
        // The order decides who answers: scripted generation, then the exception for accepted
        // domains, then the fixed answers, and nullopt hands the request to the script. It reads
        // the members at request time, so tests can change them mid-run.
        f->backend.handler = [this](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
            if (scriptedBuilds && r.method() == "web.ai.build")
                return buildAnswer(r);
            // Lets the other domains through while one is refused. With refusedAdd "b.com" and a
            // fixed refusal for "web.add", a.com gets code 0 here and b.com falls through to the
            // refusal below.
            if (r.method() == "web.add" && !refusedAdd.isEmpty() && r.field("domain") != refusedAdd)
                return TestBackend::json(Json{{"code", 0}});
            if (auto it = fixed.find(r.method()); it != fixed.end())
                return *it;
            return std::nullopt;
        };
    }
    // Generation replies: a refusal while the domain still has some, else the generated record, after a delay.
    void answerBuilds() { scriptedBuilds = true; }
    // Counts the request as under way, then answers it with a refusal or a generated record. Both
    // take the same delay, so a refused request keeps its account busy as long as a successful
    // one.
    TestBackend::Answer buildAnswer(const TestBackend::Request& r)
    {
        {
            // The count goes up on arrival and down after the reply's own delay. Two requests
            // overlapping within that time raise the peak to 2.
            ++inFlight;
            maxInFlight = std::max(maxInFlight, inFlight);
            QTimer::singleShot(buildDelayMs, [this] { --inFlight; });
            const QByteArray domain = r.field("domain");
            // A domain without an entry reads as 0 and succeeds at once. With an entry of 1 the
            // first request is refused and takes it to 0, and the next one succeeds.
            if (refusals.value(domain) > 0) {
                --refusals[domain];
                return TestBackend::json(Json{{"code", 1}, {"msg", "AI接口繁忙"}}, buildDelayMs);
            }
            // The id is raised with each success, so generating a row a second time gives it a new
            // id and a new preview address.
            return TestBackend::json(Json{{"code", 0}, {"web", generated(r, nextId++)}}, buildDelayMs);
        }
    }
    // Looks at the topmost sheet only. A sheet of that name under another one gives null, as does
    // having no sheet.
    DialogSheet* sheetNamed(const char* name) const
    {
        DialogSheet* s = f->window->topSheet();
        return s && s->objectName() == QLatin1String(name) ? s : nullptr;
    }
    // Waits for the named sheet before pressing its confirm button, because sheets open some time
    // after the tap. On a timeout the failure prints the overlay text and the sheet that was on
    // top instead.
    void confirmTop(const char* name)
    {
        QTRY_VERIFY2(sheetNamed(name), qPrintable(OverlayLayer::currentText() + " / " +
                                                 (f->window->topSheet() ? f->window->topSheet()->objectName() : QString("no sheet"))));
        aiSiteBuildTap(sheetNamed(name)->findChild<QPushButton*>("confirmButton"));
    }

private slots:
    // Gives each test a fresh signed-in window and clears the reply settings of the test before.
    // titleRefusals() also calls it directly to start over halfway, so it must not rely on being
    // run by Qt Test alone.
    void init()
    {
        f = std::make_unique<signin::SignedIn>();
        platform::plugins().urlLauncher = &launcher;
        launcher.launched.clear();
        refusals.clear();
        buildDelayMs = 60;
        inFlight = maxInFlight = 0;
        fixed.clear();
        scriptedBuilds = false;
        refusedAdd.clear();
        // The handler and the script are in place before any page opens, since the page sends its
        // first requests while starting.
        installHandler();
        scriptStart(Json::array({aiSiteBuildAccount(1, "甲"), aiSiteBuildAccount(2, "乙"), aiSiteBuildAccount(3, "丙")}));
    }
    void cleanup()
    {
        // The window goes first, while the launcher is still set. Then the global pointer is
        // cleared, so it does not outlive this object's launcher.
        f.reset();
        platform::plugins().urlLauncher = nullptr;
    }

    // Qt Test runs these slots in the order declared, with init() and cleanup() around each test
    // and around each row of a data table. A slot ending in _data fills the table for the test of
    // the same name.
    void startsWithDefaultsAndPrunesGoneAccounts();
    void linesAndReset();
    void savedLanguageTakesTheListedRecord();
    void linkInstructionTable_data();
    void linkInstructionTable();
    void titlesForEveryRow();
    void titleRefusals();
    void historyPickAndRefusedDelete();
    void parallelPassesWithRetry();
    void repliesFindTheirRowAfterRemoval();
    void rebuildAGeneratedRow();
    void leavingMidRunSendsNothingMore();
    void installWithRefusedRowThenRetry();
    void installRefusals();
    void badStartReplies_data();
    void badStartReplies();
};

// The saved form has accounts 2, 9 and 1, but the backend lists 1, 2 and 3. Account 9 is dropped
// and the rest take the backend's order, which gives [1, 2].
void AiSiteBuildTest::startsWithDefaultsAndPrunesGoneAccounts()
{
    // A form of an earlier version: no language, a chosen account that is gone, its own styles.
    Json saved = formWith(Json::array({2, 9, 1}), Json::array({aiSiteBuildAccount(2, "乙"), aiSiteBuildAccount(9, "旧"), aiSiteBuildAccount(1, "甲")}));
    // Without a saved language the page has to choose one, and the checks below expect the first
    // listed record, id 1.
    saved.erase("lang");
    // A style text that differs from the defaults is kept and makes its reset button visible. The
    // colors stay at their defaults, so their button must stay hidden.
    saved["style"] = "手绘风";
    storeForm(saved);
    auto* p = openPage(plan({{1, {site("a.com", 1, "A站"), site("b.com", 1)}}, {2, {site("c.com", 2)}}}));
    QVERIFY(p);
    QCOMPARE(all("api.account.search").last()->field("type"), QByteArray("web"));
    QCOMPARE(all("lan.search").size(), 1);
    // Opening the page also sets this flag. A missing value reads as false, so the check fails if
    // the page never wrote it.
    QVERIFY(AppGlobals::appPreferences->getBool("toast_install_web_button").value_or(false));
    // The kept ids in the accounts' order, with their records side by side.
    QCOMPARE(p->state().form["ai_ids"], Json::array({1, 2}));
    // The records must follow the ids' order: index 0 of both lists belongs to account 1, although
    // the saved form had account 2 first.
    QCOMPARE(intOf(p->state().form["ai_list"][0], "id"), 1);
    QCOMPARE(p->modelButton()->text(), QString("已选择2个模型"));
    QCOMPARE(p->state().form["lang"], (Json{{"id", 1}, {"name", "英文"}}));
    QCOMPARE(p->languageField()->labels(), (QStringList{"英文", "中文"}));
    QCOMPARE(p->languageField()->value(), QString("1"));
    QCOMPARE(p->field("style")->text(), QString("手绘风"));
    QCOMPARE(p->field("color")->text(), AiSiteBuildPage::defaultColors().join('\n'));
    QCOMPARE(p->field("layout")->text().split('\n').size(), 5);
    QVERIFY(p->resetButton("style")->isVisibleTo(p));
    QVERIFY(!p->resetButton("color")->isVisibleTo(p));
    // Rows run through the servers in order and through each server's sites within them, giving
    // one flat list across both servers.
    QCOMPARE(rowDomains(p), (QStringList{"a.com", "b.com", "c.com"}));
    QCOMPARE(p->titlesButton()->text(), QString("生成3个网站标题"));
    QCOMPARE(p->rowViews().size(), 3);
    QCOMPARE(p->rowViews()[0]->titleText(), QString("A站"));
    QVERIFY(!p->rowViews()[0]->isCovered());
    QVERIFY(p->isTicking());
    QCOMPARE(OverlayLayer::currentForm(), QString());
    // Closing the picker leaves the choice and the stored form alone.
    const Json before = storedForm();
    // Opens the picker and waits until it is on top and no overlay is left, since an overlay could
    // take the next click. Returns null after 10 seconds.
    auto openPicker = [&]() -> AiServicePickerDialog* {
        aiSiteBuildTap(p->modelButton());
        if (!QTest::qWaitFor([&] { return qobject_cast<AiServicePickerDialog*>(f->window->topSheet()) && !isOverlayShowing(); }, 10000))
            return nullptr;
        return qobject_cast<AiServicePickerDialog*>(f->window->topSheet());
    };
    AiServicePickerDialog* picker = openPicker();
    QVERIFY(picker);
    // The picker starts from the pruned choice, so account 9 is gone here as well.
    QCOMPARE(picker->state().chosenIds, Json::array({1, 2}));
    aiSiteBuildTap(picker->findChild<QWidget*>("closeButton"));
    QTRY_VERIFY(!f->window->topSheet());
    QTRY_COMPARE(p->state().form["ai_ids"], Json::array({1, 2}));
    QTRY_COMPARE(storedForm(), before);
    // A third account ticked and submitted: the choice is stored, without any account's key.
    picker = openPicker();
    QVERIFY(picker);
    // The grid lists the backend's accounts in order, so index 2 is account 3, the one not chosen
    // yet.
    FormCheckbox* third = picker->grid()->rows()[2]->findChild<FormCheckbox*>("accountCheck");
    QVERIFY(third);
    aiSiteBuildTap(third->box());
    aiSiteBuildTap(picker->submitButton());
    QTRY_COMPARE(p->state().form["ai_ids"], Json::array({1, 2, 3}));
    QTRY_COMPARE(p->modelButton()->text(), QString("已选择3个模型"));
    QTRY_COMPARE(storedForm()["ai_ids"], Json::array({1, 2, 3}));
    QTRY_COMPARE(intOf(storedForm()["ai_list"][2], "id"), 3);
    // The account records are stored with the form, so the check searches the whole text rather
    // than one field for a key.
    QVERIFY(json::dump(storedForm()).find("sk-secret") == std::string::npos);
    QVERIFY(Preferences::isProtectedKey("ai_web_setup5"));
}

void AiSiteBuildTest::linesAndReset()
{
    auto* p = openPage(plan({{1, {site("a.com", 1)}}}));
    QVERIFY(p);
    // No saved form: every default line, no reset button.
    QCOMPARE(p->field("style")->text().split('\n'), AiSiteBuildPage::defaultStyles());
    QCOMPARE(p->field("style")->text().split('\n').size(), 20);
    for (const char* key : {"style", "color", "layout"})
        QVERIFY2(!p->resetButton(key)->isVisibleTo(p), key);
    QPlainTextEdit* edit = p->field("style")->textEdit();
    QVERIFY(edit);
    // Taken before the reset button appears, to compare with the field's position afterwards.
    const int fieldTop = p->field("style")->mapTo(p, QPoint(0, 0)).y();
    edit->setFocus();
    // Typing at the end adds a line after the 20 defaults. The form text must then end with the
    // last default, a line break and the new line.
    edit->moveCursor(QTextCursor::End);
    uitest::typeText(edit, "\n波普风");
    QVERIFY(textOf(p->state().form, "style").ends_with("模块化设计\n波普风"));
    QVERIFY(p->resetButton("style")->isVisibleTo(p));
    // "重置" appears on the label's line without pushing its field down.
    for (int i = 0; i < 4; ++i) // nested layouts settle one level per pass
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(p->field("style")->mapTo(p, QPoint(0, 0)).y(), fieldTop);
    QVERIFY(p->resetButton("style")->height() <= p->findChild<QWidget*>("fieldLabel")->height());
    // The reset has to restore both the form's value and the visible text, and hide its own button
    // again because nothing differs any more.
    aiSiteBuildTap(p->resetButton("style"));
    QCOMPARE(qtextOf(p->state().form, "style"), AiSiteBuildPage::defaultStyles().join('\n'));
    QCOMPARE(p->field("style")->text(), AiSiteBuildPage::defaultStyles().join('\n'));
    QVERIFY(!p->resetButton("style")->isVisibleTo(p));
    // The link ring's two boxes are one switch.
    QVERIFY(p->linkOff()->value() && !p->linkOn()->value());
    aiSiteBuildTap(p->linkOn()->box());
    QVERIFY(boolOf(p->state().form, "link"));
    QVERIFY(p->linkOn()->value() && !p->linkOff()->value());
    aiSiteBuildTap(p->linkOff()->box());
    QVERIFY(!boolOf(p->state().form, "link"));
    // Picking a language takes its whole record.
    QComboBox* combo = p->languageField()->combo();
    // Setting the index from code does not send activated(), which Qt keeps for a choice by the
    // user. The signal is therefore sent by hand so the field reacts as it would to a real pick.
    combo->setCurrentIndex(combo->findText("中文"));
    emit combo->activated(combo->currentIndex());
    QCOMPARE(textOf(mapOf(p->state().form, "lang"), "name"), std::string("中文"));
    // Nothing of this is stored until an action saves the form.
    QVERIFY(!AppGlobals::appPreferences->getText("ai_web_setup5"));
}

// The saved record has id 2 but an outdated name. The page matches by id and takes the backend's
// record, so the name becomes "中文" instead of the saved "汉语".
void AiSiteBuildTest::savedLanguageTakesTheListedRecord()
{
    Json form = formWith(Json::array({1}), Json::array());
    form["lang"] = Json{{"id", 2}, {"name", "汉语"}};
    storeForm(form);
    auto* p = openPage(plan({{1, {site("a.com", 1, "A")}}}));
    QVERIFY(p);
    // What the dropdown shows is what goes out.
    QCOMPARE(p->languageField()->value(), QString("2"));
    QCOMPARE(p->state().form["lang"], (Json{{"id", 2}, {"name", "中文"}}));
}

void AiSiteBuildTest::linkInstructionTable_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("expected");
    QTest::newRow("dash") << "Acme-Shop" << "a.com" << "底部增加友情链接 标题 Acme 链接到 http://a.com";
    QTest::newRow("blank") << "Acme Shop" << "a.com;b.com" << "底部增加友情链接 标题 Acme 链接到 http://a.com";
    QTest::newRow("leading mark") << "#Acme" << "x.org" << "底部增加友情链接 标题 #Acme 链接到 http://x.org";
    QTest::newRow("empty") << "" << "" << "底部增加友情链接 标题  链接到 http://";
}

// The instruction is built by a static function from a row's title and domain alone, so no page
// has to be opened.
void AiSiteBuildTest::linkInstructionTable()
{
    QFETCH(QString, title);
    QFETCH(QString, domain);
    QFETCH(QString, expected);
    QCOMPARE(AiSiteBuildPage::linkInstruction(Json{{"title", title.toStdString()}, {"domain", domain.toStdString()}}), expected);
}

void AiSiteBuildTest::titlesForEveryRow()
{
    // The saved ids are 3 and 1 on purpose. After the start they follow the accounts' order, so
    // the first chosen account is 1 and not 3.
    storeForm(formWith(Json::array({3, 1}), Json::array()));
    std::vector<Json> sites;
    for (int i = 0; i < 5; ++i)
        sites.push_back(site("s" + std::to_string(i) + ".com", 1));
    auto* p = openPage(plan({{1, sites}}));
    QVERIFY(p);
    set("ai.title.make", Json{{"code", 0}, {"title_list", Json::array({"T1", "T2", "T3"})}}, 1500);
    // The reply above takes 1.5 seconds, which leaves time to look at the busy state before the
    // titles arrive.
    p->titleInstructionField()->textEdit()->setFocus();
    uitest::typeText(p->titleInstructionField()->textEdit(), "茶叶");
    aiSiteBuildTap(p->titlesButton());
    QTRY_COMPARE(all("ai.title.make").size(), 1);
    // The instruction goes through the backend's check before the title request, so the check has
    // already been recorded here.
    QCOMPARE(all("ai.check").last()->field("prompt"), QByteArray("茶叶"));
    const auto* req = all("ai.title.make").last();
    // Always the first chosen account; the ask names the language and the number of rows.
    QCOMPARE(req->field("api_id"), QByteArray("1"));
    // "ask" is sent as two values: the user's instruction, then a sentence naming the language and
    // the count, here English and 5 rows.
    QCOMPARE(req->values("ask"), (QList<QByteArray>{"茶叶", "请根据上面的提示使用英文生成5个网站的标题"}));
    QTRY_COMPARE(p->state().runLabel, QString("正在生成标题"));
    QTRY_COMPARE(p->rowViews()[0]->messageText(), QString("准备生成标题"));
    // The form was saved at the start of the run, without any account's settings.
    QCOMPARE(textOf(storedForm(), "script_title"), std::string("茶叶"));
    // Busy: the other actions refuse.
    aiSiteBuildTap(p->generateButton());
    // The rows have no titles yet, so generation gives the same message as for any untitled row.
    // Installation below names the running step instead.
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请先生成网站标题"));
    QVERIFY(uitest::dismissOverlay());
    aiSiteBuildTap(p->installButton());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("正在生成标题中，请稍后再试！"));
    QVERIFY(uitest::dismissOverlay());
    // Three titles for five rows start over from the first: rows 0 to 4 take titles 0, 1, 2, 0 and
    // 1.
    QTRY_COMPARE(rowTitles(p), (QStringList{"T1", "T2", "T3", "T1", "T2"}));
    QTRY_COMPARE(p->state().runLabel, QString());
    QTRY_VERIFY(!p->rowViews()[4]->isCovered());
    // The titles reach the install page below through the page result.
    QTRY_COMPARE(textOf(mapOf(p->pageResult(), "titles"), "s3.com"), std::string("T1"));
    // More titles than rows: the first ones, in order.
    set("ai.title.make", Json{{"code", 0}, {"title_list", Json::array({"U1", "U2", "U3", "U4", "U5", "U6"})}});
    aiSiteBuildTap(p->titlesButton());
    // A second run overwrites the titles of the first. Five rows take U1 to U5 and the sixth title
    // is left out.
    QTRY_COMPARE(rowTitles(p), (QStringList{"U1", "U2", "U3", "U4", "U5"}));
}

// Goes through the refusals in the order the page checks them: the empty instruction, the missing
// account, the backend's check, an empty list and a refused request. After those that come once a
// run has begun, the run label must be empty again.
void AiSiteBuildTest::titleRefusals()
{
    auto* p = openPage(plan({{1, {site("a.com", 1, "旧标题")}}}));
    QVERIFY(p);
    // In order: no instruction, no account.
    aiSiteBuildTap(p->titlesButton());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请输入标题生成指令"));
    QVERIFY(uitest::dismissOverlay());
    p->titleInstructionField()->textEdit()->setFocus();
    // Two blanks are enough to pass the page's own check for an instruction, so the next refusal
    // is the one about the account.
    uitest::typeText(p->titleInstructionField()->textEdit(), "  ");
    aiSiteBuildTap(p->titlesButton());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请选择AI模型"));
    QVERIFY(uitest::dismissOverlay());
    // Both refusals come from the page itself, before anything is sent.
    QCOMPARE(all("ai.check").size(), 0);
    // An instruction of blanks is left to the backend's check.
    f.reset();
    init();
    storeForm(formWith(Json::array({1}), Json::array()));
    p = openPage(plan({{1, {site("a.com", 1, "旧标题")}}}));
    QVERIFY(p);
    p->titleInstructionField()->textEdit()->setFocus();
    uitest::typeText(p->titleInstructionField()->textEdit(), "  ");
    set("ai.check", Json{{"code", 1}, {"msg", "指令无效"}});
    aiSiteBuildTap(p->titlesButton());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("指令无效"));
    QVERIFY(uitest::dismissOverlay());
    // A refused check ends the run before the title request, so no title is asked for.
    QCOMPARE(all("ai.title.make").size(), 0);
    QTRY_COMPARE(p->state().runLabel, QString());
    // An empty title list changes no title and ends the run.
    set("ai.check", Json{{"code", 0}});
    set("ai.title.make", Json{{"code", 0}, {"title_list", Json::array()}});
    aiSiteBuildTap(p->titlesButton());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("GPT无法理解指令，请优化指令。"));
    QVERIFY(uitest::dismissOverlay());
    // The old title must survive, so an empty list may neither clear the row nor be used to pick a
    // title from.
    QTRY_COMPARE(rowTitles(p), QStringList{"旧标题"});
    QTRY_COMPARE(p->state().runLabel, QString());
    // A refused title request shows its message as an error and ends the run.
    set("ai.title.make", Json{{"code", 1}, {"msg", "额度不足"}});
    aiSiteBuildTap(p->titlesButton());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("额度不足"));
    QCOMPARE(OverlayLayer::currentForm(), QString("error"));
    QVERIFY(uitest::dismissOverlay());
    QTRY_COMPARE(p->state().runLabel, QString());
}

void AiSiteBuildTest::historyPickAndRefusedDelete()
{
    storeForm(formWith(Json::array({1}), Json::array({aiSiteBuildAccount(1, "甲")})));
    auto* p = openPage(plan({{1, {site("a.com", 1, "A")}}}));
    QVERIFY(p);
    // The entry differs from the current form in its account, language and link ring. Picking it
    // can then be seen in each of those fields.
    Json entry = formWith(Json::array({2}), Json::array({Json{{"id", 2}, {"name", "DeepSeek"}, {"alias", "乙"}}}), true);
    entry["script_title"] = "旧指令";
    entry["lang"] = Json{{"id", 2}, {"name", "中文"}};
    set("script.history.search",
                      Json{{"code", 0}, {"script_list", Json::array({Json{{"id", 11}, {"name", "ai_web_setup5"}, {"title", "2026-12-01"}, {"content", json::dump(entry)}},
                                                                     Json{{"id", 12}, {"name", "ai_web_setup5"}, {"title", "坏的"}, {"content", "{oops"}}})}});
    set("script.history.delete", Json{{"code", 1}, {"msg", "删除失败"}});
    aiSiteBuildTap(p->historyLink());
    QTRY_VERIFY(qobject_cast<ListPickerDialog*>(f->window->topSheet()));
    auto* picker = qobject_cast<ListPickerDialog*>(f->window->topSheet());
    QCOMPARE(all("script.history.search").last()->field("name"), QByteArray("ai_web_setup5"));
    // Both entries are listed, also the one whose content "{oops" is not valid JSON.
    QCOMPARE(picker->nodeKeys(), (QStringList{"11", "12"}));
    QTreeWidget* tree = picker->tree();
    // Every entry has the history's "name"; the labels are the dates and instructions.
    QCOMPARE(tree->topLevelItem(0)->text(0), QString("2026-12-01  旧指令"));
    QCOMPARE(tree->topLevelItem(1)->text(0), QString("坏的"));
    const QPoint second = tree->visualItemRect(tree->topLevelItem(1)).center();
    // A real double click starts with a single click, so both are sent. On this unreadable entry
    // the single click must leave the picker open, and the double click asks for the deletion.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, second);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, second);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("删除失败"));
    QCOMPARE(all("script.history.delete").last()->field("id"), QByteArray("12"));
    QVERIFY(uitest::dismissOverlay());
    // The entry leaves the list only when the backend agrees, so after the refusal both are still
    // there.
    QCOMPARE(picker->nodeKeys(), (QStringList{"11", "12"}));
    // A single click on a readable entry picks it and loads its form into the page.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(tree->topLevelItem(0)).center());
    QTRY_COMPARE(textOf(p->state().form, "script_title"), std::string("旧指令"));
    // The whole form is the entry's: accounts, language, link ring.
    QTRY_COMPARE(p->state().form["ai_ids"], Json::array({2}));
    QTRY_COMPARE(p->modelButton()->text(), QString("已选择1个模型"));
    QTRY_COMPARE(p->languageField()->value(), QString("2"));
    QTRY_VERIFY(p->linkOn()->value());
    QTRY_COMPARE(p->titleInstructionField()->text(), QString("旧指令"));
}

// Four rows, three accounts and one refusal. The row's place modulo 3 picks the account: rows 0,
// 1, 2 and 3 go to accounts 1, 2, 3 and 1. With the retry of b.com that makes 5 requests.
void AiSiteBuildTest::parallelPassesWithRetry()
{
    storeForm(formWith(Json::array({1, 2, 3}), Json::array()));
    answerBuilds();
    buildDelayMs = 200;
    refusals["b.com"] = 1;
    // The third row has two domains in one entry. The request sends them together, while the link
    // ring uses only the first.
    auto* p = openPage(plan({{1, {site("a.com", 1, "Acme-Shop"), site("b.com", 1, "B站")}}, {2, {site("c.com;www.c.com", 2, "C站"), site("d.com", 2, "D站")}}}));
    QVERIFY(p);
    // Confirms that the default styles are in force, since the requests below are checked against
    // that list.
    QVERIFY(!p->resetButton("style")->isVisibleTo(p));
    aiSiteBuildTap(p->linkOn()->box());
    aiSiteBuildTap(p->generateButton());
    // The run has started (on a loaded machine the next requests may already be out by the first look).
    QTRY_VERIFY(!all("web.ai.build").isEmpty());
    // Generation runs the check as well. No title instruction was typed, so the prompt is empty,
    // and that must not stop the run.
    QCOMPARE(all("ai.check").last()->field("prompt"), QByteArray(""));
    QTRY_COMPARE(p->state().runLabel, QString("生成网站"));
    // The form is stored without any account's settings.
    const Json stored = storedForm();
    QVERIFY(stored.is_object());
    QVERIFY(json::dump(stored).find("sk-secret") == std::string::npos);
    // A success does not end the run while the refused row still waits for its retry.
    QTRY_VERIFY_WITH_TIMEOUT(json::find(*p->state().rows[0], "id") && qtextOf(*p->state().rows[1], "msg").startsWith("准备重试 [乙] "), 15000);
    // Row 0 is done here while b.com waits for its retry, so the label has to stay until the last
    // row has its record.
    QTRY_COMPARE(p->state().runLabel, QString("生成网站"));
    QTRY_VERIFY_WITH_TIMEOUT(allGenerated(p), 15000);
    QTRY_COMPARE(p->state().runLabel, QString());
    QTRY_VERIFY(p->state().buildingDomains.isEmpty());
    // One request per account at a time.
    QVERIFY2(maxInFlight <= 3, qPrintable(QString::number(maxInFlight)));
    // At least two requests at once shows that accounts work side by side and not one after the
    // other.
    QVERIFY(maxInFlight >= 2);
    const auto builds = all("web.ai.build");
    QCOMPARE(builds.size(), 5);
    // Lists the accounts per domain in sending order, so a retry shows as a second entry for the
    // same domain.
    QHash<QByteArray, QList<QByteArray>> accountsOf;
    for (const auto* r : builds) {
        accountsOf[r->field("domain")] << r->field("account_id");
        QCOMPARE(r->field("rebuild"), QByteArray("false"));
        QCOMPARE(r->field("lang"), QByteArray("英文"));
        // A request carries one line picked from the styles and one from the colors, not the whole
        // text. The pick is not fixed, so the check asks for membership only.
        QVERIFY(AiSiteBuildPage::defaultStyles().contains(QString::fromUtf8(r->field("style"))));
        QVERIFY(AiSiteBuildPage::defaultColors().contains(QString::fromUtf8(r->field("color"))));
    }
    // Accounts go by the row's place; the refused row is sent again with its account.
    QCOMPARE(accountsOf["a.com"], QList<QByteArray>{"1"});
    QCOMPARE(accountsOf["b.com"], (QList<QByteArray>{"2", "2"}));
    QCOMPARE(accountsOf["c.com;www.c.com"], QList<QByteArray>{"3"});
    QCOMPARE(accountsOf["d.com"], QList<QByteArray>{"1"});
    // The link ring: each row links to the row before it, the first to the last.
    for (const auto* r : builds) {
        if (r->field("domain") == "a.com")
            QCOMPARE(QString::fromUtf8(r->field("script_link")), QString("底部增加友情链接 标题 D站 链接到 http://d.com"));
        if (r->field("domain") == "d.com")
            QCOMPARE(QString::fromUtf8(r->field("script_link")), QString("底部增加友情链接 标题 C站 链接到 http://c.com"));
    }
    const auto views = p->rowViews();
    QTRY_COMPARE(views.size(), 4);
    for (GeneratedSiteRow* v : views) {
        QVERIFY(!v->isCovered());
        QVERIFY(v->previewLink()->isVisibleTo(v));
    }
    // A preview opens in the browser.
    aiSiteBuildTap(views[0]->previewLink());
    QTRY_COMPARE(launcher.launched.size(), 1);
    QVERIFY(launcher.launched[0].toString().startsWith("http://127.0.0.1/preview/"));
    QVERIFY(uitest::dismissOverlay());
    // Only web addresses open.
    (*p->state().rows[1])["preview"] = "file:///etc/passwd";
    // The address is replaced in the row's record and the same link tapped again. The tap must
    // read the current value, show an error and leave the launcher's count at 1.
    aiSiteBuildTap(views[1]->previewLink());
    QTRY_COMPARE(OverlayLayer::currentForm(), QString("error"));
    QCOMPARE(launcher.launched.size(), 1);
}

// Two accounts and three rows keep the third row waiting. The long delay leaves time to remove the
// first row while its request is still out.
void AiSiteBuildTest::repliesFindTheirRowAfterRemoval()
{
    storeForm(formWith(Json::array({1, 2}), Json::array()));
    answerBuilds();
    buildDelayMs = 600;
    auto* p = openPage(plan({{1, {site("a.com", 1, "A"), site("b.com", 1, "B"), site("c.com", 1, "C")}}}));
    QVERIFY(p);
    aiSiteBuildTap(p->generateButton());
    QTRY_COMPARE(all("web.ai.build").size(), 2);
    QTRY_COMPARE(p->rowViews()[0]->messageText(), QString("正在生成网站 [甲]"));
    // The third row waits: both accounts are busy.
    QTRY_COMPARE(p->rowViews()[2]->messageText(), QString("准备生成网站"));
    // 200 ms is well short of the 600 ms a reply takes. A third request in this time would mean an
    // account was given two at once.
    QTest::qWait(200);
    QCOMPARE(all("web.ai.build").size(), 2);
    // The first row goes while its request is out: its reply must not land on another row.
    aiSiteBuildTap(p->rowViews()[0]->removeButton());
    QTRY_VERIFY(sheetNamed("confirmDialog"));
    QCOMPARE(sheetNamed("confirmDialog")->findChild<QPushButton*>("confirmButton")->text(), QString("移除网站"));
    confirmTop("confirmDialog");
    // The row goes at once on confirmation, without waiting for its request to be answered.
    QTRY_COMPARE(rowDomains(p), (QStringList{"b.com", "c.com"}));
    QTRY_VERIFY_WITH_TIMEOUT(allGenerated(p), 15000);
    QTRY_COMPARE(rowDomains(p), (QStringList{"b.com", "c.com"}));
    // The replies echo the title they were asked for. If the reply for a.com had been placed by
    // row number, "A" would appear in this list.
    QTRY_COMPARE(rowTitles(p), (QStringList{"B", "C"}));
    QTRY_COMPARE(p->state().runLabel, QString());
    // The removed site is out of the plan the installation lists.
    QTRY_VERIFY(p->state().buildingDomains.isEmpty());
    QTRY_COMPARE(p->state().sitePlan.size(), std::size_t(1));
    // One server is left with two sites, so the removal reached the plan and not just the visible
    // rows.
    QTRY_COMPARE(p->state().sitePlan[0].sites.size(), std::size_t(2));
}

// With a single account the rows are generated one after another, which gives a moment where the
// first is done, the second is under way and the third still waits.
void AiSiteBuildTest::rebuildAGeneratedRow()
{
    storeForm(formWith(Json::array({1}), Json::array()));
    answerBuilds();
    buildDelayMs = 300;
    auto* p = openPage(plan({{1, {site("a.com", 1, "A"), site("b.com", 1, "B"), site("c.com", 1, "C")}}}));
    QVERIFY(p);
    aiSiteBuildTap(p->generateButton());
    // The first row is done while the pass works on the second.
    QTRY_VERIFY_WITH_TIMEOUT(json::find(*p->state().rows[0], "id") && p->state().buildingDomains.contains("b.com"), 15000);
    // A waiting row's message copies with a tap.
    aiSiteBuildTap(p->rowViews()[2]->messageView());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("已成功复制到粘贴板"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("准备生成网站"));
    QVERIFY(uitest::dismissOverlay());
    // A refused rebuild changes nothing and keeps the question open.
    scriptedBuilds = false;
    set("web.ai.build", Json{{"code", 1}, {"msg", "重构失败"}});
    // A fixed refusal now answers the generation method, so this rebuild request is turned down
    // while the run goes on.
    aiSiteBuildTap(p->rowViews()[0]->rebuildLink());
    QTRY_VERIFY(sheetNamed("confirmDialog"));
    QCOMPARE(sheetNamed("confirmDialog")->findChild<TextView*>("confirmMessage")->text(), QString("即将重新生成 a.com"));
    confirmTop("confirmDialog");
    QTRY_COMPARE(OverlayLayer::currentText(), QString("重构失败"));
    QVERIFY(uitest::dismissOverlay());
    QVERIFY(sheetNamed("confirmDialog"));
    // The row keeps its record after the refusal, so its earlier result is not lost.
    QVERIFY(json::find(*p->state().rows[0], "id"));
    // Ordinary generation uses the same method, so the rebuild is found by its flag.
    const TestBackend::Request* req = nullptr;
    for (const auto* r : all("web.ai.build"))
        if (r->field("rebuild") == "true")
            req = r;
    QVERIFY(req);
    QCOMPARE(req->field("domain"), QByteArray("a.com"));
    // A rebuild sends no style and no link instruction. Those go out with the later generation
    // request.
    QCOMPARE(req->field("style"), QByteArray());
    QCOMPARE(req->field("script_link"), QByteArray());
    QCOMPARE(req->field("account_id"), QByteArray("1"));
    // Accepted: the row is pending again and a later pass generates it anew.
    fixed.remove("web.ai.build");
    answerBuilds();
    // Presses the button of the sheet that stayed open after the refusal, without tapping the
    // rebuild link again.
    confirmTop("confirmDialog");
    QTRY_VERIFY(!sheetNamed("confirmDialog"));
    QTRY_VERIFY_WITH_TIMEOUT(allGenerated(p), 15000);
    QTRY_COMPARE(p->state().runLabel, QString());
    // For a.com the sending order is false for the first generation, true for the refused and the
    // accepted rebuild, then false when a later pass generates the row anew.
    QList<QByteArray> aBuilds;
    for (const auto* r : all("web.ai.build"))
        if (r->field("domain") == "a.com")
            aBuilds << r->field("rebuild");
    QCOMPARE(aBuilds.first(), QByteArray("false"));
    QCOMPARE(aBuilds.last(), QByteArray("false"));
    QVERIFY(aBuilds.contains("true"));
    QCOMPARE(rowTitles(p), (QStringList{"A", "B", "C"}));
}

void AiSiteBuildTest::leavingMidRunSendsNothingMore()
{
    storeForm(formWith(Json::array({1}), Json::array()));
    answerBuilds();
    buildDelayMs = 400;
    auto* p = openPage(plan({{1, {site("a.com", 1, "A"), site("b.com", 1, "B")}}}));
    QVERIFY(p);
    // Turns null when the page is destroyed, which is how the test knows the page is really gone
    // and not just hidden.
    QPointer<AiSiteBuildPage> guard(p);
    aiSiteBuildTap(p->generateButton());
    QTRY_COMPARE(all("web.ai.build").size(), 1);
    f->window->nav->pushAndClear("/site/web");
    QTRY_VERIFY(!guard);
    // Waits more than twice the 400 ms reply time. The first reply arrives after the page has
    // gone, and a request for b.com would have had time to follow.
    QTest::qWait(900);
    QCOMPARE(all("web.ai.build").size(), 1);
}

// Installs two rows while the backend refuses one, then installs again. It follows what is stored
// under the page's cache key: servers leave the plan as their sites are accepted, and server 3,
// which this page does not show, must remain to the end.
void AiSiteBuildTest::installWithRefusedRowThenRetry()
{
    // The stored plan holds a third server this page does not build.
    AppGlobals::appPreferences->setJson(selectHostKey("k9"), Json::array({1, 2, 3}));
    AppGlobals::appPreferences->setJson(webListKey("k9"), plan({{1, {site("a.com", 1)}}, {2, {site("b.com", 2)}}, {3, {site("z.com", 3)}}}));
    storeForm(formWith(Json::array({1}), Json::array()));
    answerBuilds();
    auto* p = openPage(plan({{1, {site("a.com", 1, "A")}}, {2, {site("b.com", 2, "B")}}}), "k9");
    QVERIFY(p);
    // Not generated yet: refused before the statement.
    aiSiteBuildTap(p->installButton());
    // The rows have titles but no record yet, and the refusal has to come before the compliance
    // statement opens.
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请生成网站代码后再安装！"));
    QVERIFY(uitest::dismissOverlay());
    QVERIFY(!sheetNamed("aiComplianceStatement"));
    aiSiteBuildTap(p->generateButton());
    QTRY_VERIFY_WITH_TIMEOUT(allGenerated(p), 15000);
    QTRY_COMPARE(p->state().runLabel, QString());

    set("web.add", Json{{"code", 1}, {"msg", "域名已存在"}});
    // Together with the fixed refusal above, this turns down b.com alone, and a.com is accepted.
    refusedAdd = "b.com";
    // Cancelling the confirmation sends nothing.
    QTRY_VERIFY(!isOverlayShowing());
    aiSiteBuildTap(p->installButton());
    confirmTop("aiComplianceStatement");
    QTRY_VERIFY(qobject_cast<InstallConfirmDialog*>(f->window->topSheet()));
    auto* confirm = qobject_cast<InstallConfirmDialog*>(f->window->topSheet());
    // Two headings although the stored plan has three servers: the confirmation covers this page's
    // rows only.
    QCOMPARE(confirm->serverHeadings(), 2);
    QVERIFY(confirm->option("ZeroSSL")->value());
    aiSiteBuildTap(confirm->findChild<QPushButton*>("cancelButton"));
    QVERIFY(uitest::settle());
    QCOMPARE(all("web.add").size(), 0);
    // The certificate choice is stored on confirmation, so cancelling must leave it unset.
    QVERIFY(!AppGlobals::appPreferences->getInt("web_install_ssl"));

    // The page has to leave its installing state after the cancel before the button can start
    // another attempt.
    QTRY_VERIFY(!p->isInstalling());
    aiSiteBuildTap(p->installButton());
    confirmTop("aiComplianceStatement");
    QTRY_VERIFY(qobject_cast<InstallConfirmDialog*>(f->window->topSheet()));
    confirm = qobject_cast<InstallConfirmDialog*>(f->window->topSheet());
    aiSiteBuildTap(confirm->option("Let's Encrypt")->box());
    aiSiteBuildTap(confirm->findChild<QPushButton*>("confirmButton"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("域名已存在"));
    QVERIFY(uitest::dismissOverlay());
    // Confirming stores the chosen option as -3, and the same number goes out as "ssl_auto" below.
    // The fallback 0 makes a missing value fail.
    QCOMPARE(AppGlobals::appPreferences->getInt("web_install_ssl").value_or(0), -3);
    auto adds1 = all("web.add");
    QTRY_COMPARE(adds1.size(), 2);
    // Requests follow the row order, so the first one is a.com with the id of its generated record
    // as the package.
    const auto* first = adds1[0];
    QCOMPARE(first->field("app_base"), QByteArray("AiBuild"));
    QCOMPARE(first->field("app_pack"), QByteArray::number(intOf(*p->state().rows[0], "id")));
    QCOMPARE(first->field("ssl_auto"), QByteArray("-3"));
    QCOMPARE(first->field("ssl"), QByteArray("false"));
    QCOMPARE(first->field("a_user"), QByteArray());
    QCOMPARE(first->field("domain"), QByteArray("a.com"));
    // The history entry belongs to a finished installation. With b.com refused there must be none
    // yet.
    QCOMPARE(all("script.history.add").size(), 0);
    // The installed site left the stored plan already.
    QTRY_COMPARE(AppGlobals::appPreferences->getJson(selectHostKey("k9"), Json()), Json::array({2, 3}));
    QTRY_VERIFY(!json::find(AppGlobals::appPreferences->getJson(webListKey("k9"), Json()), "1"));
    QVERIFY(p->isVisible());

    // Again: only the refused row goes out.
    fixed.remove("web.add");
    // With the fixed refusal and the exception both gone, "web.add" falls back to the script's
    // success.
    refusedAdd.clear();
    QTRY_VERIFY(!p->isInstalling());
    aiSiteBuildTap(p->installButton());
    confirmTop("aiComplianceStatement");
    QTRY_VERIFY(qobject_cast<InstallConfirmDialog*>(f->window->topSheet()));
    confirm = qobject_cast<InstallConfirmDialog*>(f->window->topSheet());
    // The option stored by the first attempt is preselected now, in place of ZeroSSL.
    QVERIFY(confirm->option("Let's Encrypt")->value());
    aiSiteBuildTap(confirm->findChild<QPushButton*>("confirmButton"));
    // Two requests from the first attempt and one from this one. A fourth would mean a.com had
    // been sent again.
    QTRY_COMPARE(all("web.add").size(), 3);
    QCOMPARE(all("web.add").last()->field("domain"), QByteArray("b.com"));
    QTRY_COMPARE(all("script.history.add").size(), 1);
    const auto* history = all("script.history.add").last();
    QCOMPARE(history->field("name"), QByteArray("ai_web_setup5"));
    // The history holds the whole form as JSON text. It must parse as an object and, like the
    // stored form, contain no account key.
    QVERIFY(json::parse(history->field("script").toStdString()).value_or(Json()).is_object());
    QVERIFY(!history->field("script").contains("sk-secret"));
    // Only the other server is left in the stored plan, and the site list opens on its task tab.
    QTRY_VERIFY(f->window->top() && f->window->top()->metaObject()->className() != QByteArray("AiSiteBuildPage"));
    QTRY_COMPARE(AppGlobals::appPreferences->getJson(selectHostKey("k9"), Json()), Json::array({3}));
    QTRY_COMPARE(AppGlobals::appPreferences->getJson(webListKey("k9"), Json()), plan({{3, {site("z.com", 3)}}}));
    // The site list replaces the page stack, so there is no way back to a page whose rows are
    // installed.
    QTRY_COMPARE(f->window->nav->pages().size(), 1);
    QTRY_COMPARE(AppGlobals::selectedMenuIndex, 1);
    QTRY_COMPARE(AppGlobals::selectedSubMenuIndex, 0);
}

// Checks the refusals of both buttons: no rows, a run in progress, no account and an untitled row.
// The page is opened anew for each state, since the form is read when the page starts.
void AiSiteBuildTest::installRefusals()
{
    storeForm(formWith(Json::array({1}), Json::array()));
    // No rows at all.
    auto* p = openPage(Json::object());
    QVERIFY(p);
    aiSiteBuildTap(p->installButton());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("暂无需要安装的网站！"));
    QVERIFY(uitest::dismissOverlay());
    aiSiteBuildTap(p->generateButton());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("暂无需要生成的网站！"));
    QVERIFY(uitest::dismissOverlay());
    // Generation without rows stops in the page, before the backend's check.
    QCOMPARE(all("ai.check").size(), 0);
    // A run in progress refuses the installation with its label.
    answerBuilds();
    // Keeps the single request out long enough for the install button to be tapped during the run.
    buildDelayMs = 500;
    p = openPage(plan({{1, {site("a.com", 1, "A")}}}));
    QVERIFY(p);
    aiSiteBuildTap(p->generateButton());
    QTRY_COMPARE(all("web.ai.build").size(), 1);
    aiSiteBuildTap(p->installButton());
    // The message is built from the run's label plus a fixed ending, as with the title run, whose
    // label is "正在生成标题".
    QTRY_COMPARE(OverlayLayer::currentText(), QString("生成网站中，请稍后再试！"));
    QVERIFY(uitest::dismissOverlay());
    QVERIFY(!sheetNamed("aiComplianceStatement"));
    // Generation refuses without accounts, and with a row that has no title.
    storeForm(formWith(Json::array(), Json::array()));
    // This row has neither an account nor a title, and the message about the account shows which
    // check comes first.
    p = openPage(plan({{1, {site("a.com", 1)}}}));
    QVERIFY(p);
    aiSiteBuildTap(p->generateButton());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请选择AI模型"));
    QVERIFY(uitest::dismissOverlay());
    // With an account stored, the same untitled row gets past that check and reaches the one for
    // titles.
    storeForm(formWith(Json::array({1}), Json::array()));
    p = openPage(plan({{1, {site("a.com", 1)}}}));
    QVERIFY(p);
    aiSiteBuildTap(p->generateButton());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请先生成网站标题"));
    QVERIFY(uitest::dismissOverlay());
}

// Two start requests with seven cases each give 14 rows. "message" says whether the page must show
// a text: it does for broken JSON, status 500 and a refusal, while the other kinds only have to
// leave the page usable.
void AiSiteBuildTest::badStartReplies_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("message");
    const std::pair<const char*, const char*> methods[] = {{"api.account.search", "account_list"}, {"lan.search", "lan_list"}};
    for (const auto& [method, key] : methods) {
        QTest::newRow(qPrintable(QString("%1 not JSON").arg(method))) << QByteArray(method) << int(Bad::NotJson) << true;
        QTest::newRow(qPrintable(QString("%1 status 500").arg(method))) << QByteArray(method) << int(Bad::Status500) << true;
        QTest::newRow(qPrintable(QString("%1 wrong types").arg(method))) << QByteArray(method) << int(Bad::WrongTypes) << false;
        QTest::newRow(qPrintable(QString("%1 missing keys").arg(method))) << QByteArray(method) << int(Bad::MissingKeys) << false;
        QTest::newRow(qPrintable(QString("%1 code 17").arg(method))) << QByteArray(method) << int(Bad::Code17) << false;
        QTest::newRow(qPrintable(QString("%1 refused").arg(method))) << QByteArray(method) << int(Bad::Refused) << true;
        // -1 is not a kind of bad reply. It marks the case with a slow, valid reply whose page is
        // left before it arrives.
        QTest::newRow(qPrintable(QString("%1 slow, page closes").arg(method))) << QByteArray(method) << -1 << false;
    }
}

void AiSiteBuildTest::badStartReplies()
{
    QFETCH(QByteArray, method);
    QFETCH(int, kind);
    QFETCH(bool, message);
    storeForm(formWith(Json::array({1}), Json::array()));
    // The list's name in the reply differs per method, and the reply has to be built with the
    // right one.
    const char* key = method == "lan.search" ? "lan_list" : "account_list";
    if (kind < 0) {
        // The reply takes 600 ms. The page is left after 100 ms, and the 800 ms wait below runs
        // past the reply, so a late answer to a closed page is really exercised.
        fixed[method] = TestBackend::json(listReply(key, Json::array()), 600);
        f->window->nav->pushAndClear("/ai_build", Json{{"cache_key", "k"}, {"web_map", plan({{1, {site("a.com", 1, "A")}}})}});
        QPointer<Page> page = f->window->top();
        QTest::qWait(100);
        f->window->nav->pushAndClear("/site/web");
        QTRY_VERIFY(!page);
        QTest::qWait(800);
        // The overlay is shared by the pages, so a loading display left by the closed page would
        // cover the next one.
        QVERIFY(OverlayLayer::currentForm() != "loading");
        return;
    }
    // Spoils one of the two start requests. The other keeps its scripted answer, so a failure
    // points to a single reply.
    fixed[method] = badAnswer(Bad(kind), key);
    f->window->nav->pushAndClear("/ai_build", Json{{"cache_key", "k"}, {"web_map", plan({{1, {site("a.com", 1, "A")}}})}});
    auto* p = f->window->topAs<AiSiteBuildPage>();
    QVERIFY(p);
    // Loading has to finish even when the reply is bad, and the loading display has to go with it.
    QTRY_VERIFY_WITH_TIMEOUT(p->isLoaded(), 15000);
    QTRY_VERIFY(OverlayLayer::currentForm() != "loading");
    // Not checked for the silent kinds, where a text is neither required nor forbidden. The
    // failure message adds the overlay's form and how often the method was asked.
    if (message)
        QTRY_VERIFY2(!OverlayLayer::currentText().isEmpty(), qPrintable(OverlayLayer::currentForm() + QString::number(f->backend.count(method))));
    // The page stays usable: its timer runs and its rows are there.
    QTRY_VERIFY(p->isTicking());
    // The one row comes from the page's arguments and not from the start replies, so a bad reply
    // must not cost it.
    QTRY_COMPARE(p->rowViews().size(), 1);
}

// The test class is declared in a .cpp file, so its moc output is included below, after the full
// declaration.
TV_TEST_MAIN(AiSiteBuildTest)
#include "test_ai_site_build.moc"
