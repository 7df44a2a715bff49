// The publish settings dialog driven as its openers use it: the daily schedule check (typed, stored and given
// values, bad ones included), site ticks with select-all exceptions, reloads that drop stale replies, the paging of
// a short site list, the option pickers, the task name and statement steps, the remembered settings, and bad replies.
#include "articles/CodeInsertSettingsDialog.h"
#include "articles/PublishSettingsDialog.h"
#include "articles/TranslationSettingsDialog.h"
#include "core/Preferences.h"
#include "ui/ConfirmDialogs.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FormCheckbox.h"
#include "ui/FormNumberField.h"
#include "ui/FormTextField.h"
#include "ui/KeyedRows.h"
#include "ui/SharedText.h"
#include "AppLook.h"
#include "SheetHarness.h"
#include "support/UiTestUtil.h"

#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>
#include <algorithm>
#include "support/SiteChoiceChecks.h"
#include "support/SitePages.h"
#include "support/TestMain.h"

using uitest::typeInto;

using PublishSettingsResult = SheetResult;

namespace {

// Builds one entry of a "web_list" reply. The domain is an array made from the title, so "beta"
// gets "beta.test", the text looked for later in the row's domain line.
Json site(int id, const char* title, int remain = 3)
{
    return Json{{"id", id}, {"title", title}, {"domain", Json::array({std::string(title) + ".test"})},
                {"article_remain", remain}};
}

// A negative total means "as many as are listed", which tells the dialog that this page is the
// whole list.
Json sites(const Json& list, int total = -1)
{
    return Json{{"code", 0}, {"total", total < 0 ? int(list.size()) : total}, {"web_list", list}};
}

Json groups(const Json& list) { return Json{{"code", 0}, {"group_list", list}}; }

} // namespace

// Drives the real dialog against a test backend. init() starts a new harness and cleanup() stops
// it around each test function and each data row, so requests, preferences and open sheets are
// meant to start afresh. A typical test starts the dialog's task, works its widgets, compares
// state(), the overlay text or the recorded requests, then closes the dialog and reads the task's
// result. An empty result means that the dialog was left without a confirmation.
class PublishSettingsTest : public QObject {
    Q_OBJECT

    SheetHarness h;
    // These references point into h and are bound in declaration order, so h has to stay declared
    // above them.
    std::unique_ptr<signin::SignedIn>& f = h.f;
    AnswerTable& answers = h.answers;
    QWidget*& owner = h.owner;

    Preferences* prefs() const { return h.prefs(); }
    DialogSheet* top() const { return h.top(); }
    template <typename D> D* sheet() const { return h.sheet<D>(); }
    // The task is not read here: the dialog is looked up through the harness. Tests check the
    // pointer for null before using it.
    PublishSettingsDialog* opened(QCoro::Task<PublishSettingsResult>&) const { return h.opened<PublishSettingsDialog>(); }
    static PublishSettingsResult resultOf(QCoro::Task<PublishSettingsResult>& task) { return SheetHarness::resultOf(task); }
    QList<const TestBackend::Request*> all(const QByteArray& method) const { return h.all(method); }
    void shot(const QString& name) const { h.shot(name); }
    // Rows are found by their "siteId" property and not by position. Look a row up again for each
    // tap, because a reload of the list may replace the widgets; an id that is not listed gives
    // nullptr.
    QWidget* rowOf(PublishSettingsDialog* d, qint64 id) const
    {
        for (QWidget* w : d->siteRows()->rows())
            if (w->property("siteId").toLongLong() == id)
                return w;
        return nullptr;
    }
    // Id 0 is the "全部网站" row, which the dialog shows in addition to the groups the backend sends.
    QWidget* groupOf(PublishSettingsDialog* d, qint64 id) const
    {
        for (QWidget* w : d->groupRows()->rows())
            if (w->property("groupId").toLongLong() == id)
                return w;
        return nullptr;
    }
    // The titles come back in row order, so comparing the list checks the order of the sites as
    // well as their presence.
    QStringList siteTitles(PublishSettingsDialog* d) const
    {
        QStringList out;
        for (QWidget* w : d->siteRows()->rows())
            out << w->findChild<TextView*>("siteTitle")->text();
        return out;
    }
    // Runs the name question and the statement to the end: the statement accepted or declined.
    void answerQuestion(bool acceptStatement, const QString& name = {})
    {
        // The two questions come one after the other, and each is waited for by its title before
        // its button is tapped. Tapping top() without that wait could hit the sheet that was there
        // before.
        QTRY_COMPARE(questionTitle(top()), QString("确认发布任务"));
        DialogSheet* question = top();
        // Null and empty differ here: the default {} is a null QString and leaves the proposed
        // name alone, while "" is empty but not null and clears the field.
        if (!name.isNull()) {
            auto* field = question->findChild<FormTextField*>("taskName");
            QVERIFY(field);
            typeInto(field->lineEdit(), name);
        }
        tap(buttonIn(question, "confirmButton"));
        QTRY_COMPARE(questionTitle(top()), QString("AI生成与发布合规性法律声明"));
        tap(buttonIn(top(), acceptStatement ? "confirmButton" : "cancelButton"));
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    void init()
    {
        QVERIFY(h.start());
        // These two replies are what the dialog loads on opening, so they must be set before a
        // test starts it. The web.search reply is the same whatever group or keyword is asked for,
        // which is why a test can filter and still find all three sites. Site 2 has no articles
        // remaining and can still be ticked.
        answers.set("web.group.search", groups(Json::array({Json{{"id", 5}, {"name", "外贸站"}}, Json{{"id", 6}, {"name", "博客"}}})));
        answers.set("web.search", sites(Json::array({site(1, "alpha"), site(2, "beta", 0), site(3, "gamma")})));
    }
    void cleanup() { h.stop(); }

    void opensWithSitesAndGroups();
    void scheduleTable_data();
    void scheduleTable();
    void typedScheduleFields();
    void scheduleWordsOnTheFieldsMiddleLine();
    void siteSelectionWithExceptions();
    void tickedSitesCarryNoFilter();
    void siteFilterTable_data();
    void siteFilterTable();
    void reloadsDropStaleReplies();
    void shortSiteListAsksForTheNextPage_data();
    void shortSiteListAsksForTheNextPage();
    void optionToggles();
    void requiredSchedule();
    void nameAndStatementSteps();
    void rememberedSettingsRoundTrip();
    void badReplies_data();
    void badReplies();
};

void PublishSettingsTest::opensWithSitesAndGroups()
{
    auto task = showPublishSettingsDialog(owner);
    auto* d = opened(task);
    QVERIFY(d);
    const auto* req = all("web.search").last();
    QCOMPARE(req->field("limit"), QByteArray("100"));
    QCOMPARE(req->field("page"), QByteArray("1"));
    // The status filter is a list, and its form key is accepted with or without the brackets; the
    // value has to be exactly one "1".
    QCOMPARE(req->values("status[]").isEmpty() ? req->values("status") : req->values("status[]"), (QList<QByteArray>{"1"}));
    QCOMPARE(req->field("order_by"), QByteArray("web.up_time desc"));
    // Two groups come from the backend, and the third row is "全部网站" with id 0.
    QCOMPARE(d->groupRows()->count(), 3);
    QVERIFY(static_cast<FramedBox*>(groupOf(d, 0))->isSelected());
    // The chosen group has the thick accent border; a tap hands it on.
    QCOMPARE(static_cast<FramedBox*>(groupOf(d, 0))->borderWidth(), 1.8);
    QCOMPARE(static_cast<FramedBox*>(groupOf(d, 5))->borderWidth(), 0.5);
    tap(groupOf(d, 5));
    QTRY_VERIFY(static_cast<FramedBox*>(groupOf(d, 5))->isSelected());
    QCOMPARE(static_cast<FramedBox*>(groupOf(d, 5))->borderWidth(), 1.8);
    QCOMPARE(static_cast<FramedBox*>(groupOf(d, 0))->borderWidth(), 0.5);
    // Switching groups reloads the sites under an overlay. The next tap waits until it is gone.
    QTRY_VERIFY(!isOverlayShowing());
    tap(groupOf(d, 0));
    QTRY_VERIFY(static_cast<FramedBox*>(groupOf(d, 0))->isSelected());
    QTRY_VERIFY(!isOverlayShowing());
    QCOMPARE(siteTitles(d), (QStringList{"alpha", "beta", "gamma"}));
    // Zero width spaces (U+200B) are taken out first, so the comparison covers just the characters
    // a user sees.
    QCOMPARE(rowOf(d, 2)->findChild<TextView*>("siteDomain")->text().remove(QChar(0x200B)), QString("beta.test  剩余文章：0"));
    QCOMPARE(d->countLine()->text(), QString("共选中0个网站"));
    // Without stored or given values, "one" and "only" start switched on and "trans" starts off.
    QVERIFY(d->optionButton("one")->property("chosen").toBool());
    QVERIFY(d->optionButton("only")->property("chosen").toBool());
    QVERIFY(!d->optionButton("trans")->property("chosen").toBool());
    QCOMPARE(d->startField()->text(), QString("00:00"));
    QCOMPARE(d->everyField()->text(), QString("3"));
    QCOMPARE(d->maxField()->text(), QString("10"));
    tap(rowOf(d, 1));
    tap(d->optionButton("all"));
    shot("publish_settings");
    tap(d->cancelButton());
    // Cancelling ends the task with an empty result, although a site was ticked and an option
    // changed.
    QVERIFY(!resultOf(task));
}

void PublishSettingsTest::scheduleTable_data()
{
    QTest::addColumn<QString>("stored"); // "publish_article_cron2" as stored text
    QTest::addColumn<QString>("message"); // "" none
    QTest::addColumn<bool>("passes");     // the name question follows
    QTest::addColumn<int>("maxAfter");

    // The schedule is on by default in these rows, because a schedule that is off is not checked
    // at all.
    auto cron = [](const char* start, const char* end, Json every, Json max, bool open = true) {
        return QString::fromStdString(json::dump(Json{{"open", open}, {"start_time", start}, {"end_time", end},
                                                      {"every", every}, {"max", max}}));
    };
    // 00:00 to 23:59 is 1439 minutes, which at 3 minutes holds 479 articles, so the maximum 100
    // stays.
    QTest::newRow("whole day, 3 minutes") << cron("00:00", "23:59", 3, 100) << "" << true << 100;
    QTest::newRow("cap lowers the maximum") << cron("08:00", "09:00", 7, 10)
                                            << "如果最少间隔7分钟发1篇文章，那么最多发布数不能超过8篇/天" << true << 8;
    // 1439 / 30 is 47.97, and the part article is dropped: 47, not 48, because the window ends at
    // 23:59 and not at 24:00.
    QTest::newRow("30 minutes over the day") << cron("00:00", "23:59", 30, 100)
                                             << "如果最少间隔30分钟发1篇文章，那么最多发布数不能超过47篇/天" << true << 47;
    QTest::newRow("fractional interval") << cron("08:00", "09:00", 2.5, 30)
                                         << "如果最少间隔2.5分钟发1篇文章，那么最多发布数不能超过24篇/天" << true << 24;
    // A refusal leaves the stored maximum alone: it stays 10 even though the two minute window has
    // no room for a 3 minute interval.
    QTest::newRow("window shorter than the interval") << cron("08:00", "08:02", 3, 10) << "最少间隔时间请不要超过2分钟"
                                                      << false << 10;
    QTest::newRow("across midnight") << cron("23:00", "01:00", 3, 10) << "结束时间应该晚于开始时间" << false << 10;
    QTest::newRow("equal times") << cron("08:00", "08:00", 3, 10) << "结束时间应该晚于开始时间" << false << 10;
    QTest::newRow("short start") << cron("8:3", "23:59", 3, 10) << "请输入正确的开始时间格式：00:00" << false << 10;
    QTest::newRow("hour 24 at the end") << cron("00:00", "24:00", 3, 10) << "请输入正确的结束时间格式：23:59" << false << 10;
    QTest::newRow("interval 0") << cron("00:00", "23:59", 0, 10) << "最少间隔应大于0" << false << 10;
    QTest::newRow("negative interval") << cron("00:00", "23:59", -5, 10) << "最少间隔应大于0" << false << 10;
    QTest::newRow("interval not a number") << cron("00:00", "23:59", "abc", 10) << "最少间隔应大于0" << false << 10;
    QTest::newRow("interval as text") << cron("08:00", "09:00", "7", 10)
                                      << "如果最少间隔7分钟发1篇文章，那么最多发布数不能超过8篇/天" << true << 8;
    // A bad maximum is refused and not corrected, so the state still holds 0 here and -2 in the
    // next row.
    QTest::newRow("maximum 0") << cron("00:00", "23:59", 3, 0) << "每天发布数量应大于0" << false << 0;
    QTest::newRow("negative maximum") << cron("00:00", "23:59", 3, -2) << "每天发布数量应大于0" << false << -2;
    // Each of these values would be refused with the schedule on. With it off the submission goes
    // through, and the -2 stays in the state.
    QTest::newRow("schedule off skips the check") << cron("23:00", "01:00", 0, -2, false) << "" << true << -2;
    // Text that cannot be parsed must not stop the dialog from opening. The default schedule is
    // used, with a maximum of 10, and as it is switched off the submission passes without a
    // message.
    QTest::newRow("stored text not JSON: defaults") << "{oops" << "" << true << 10;
    QTest::newRow("stored JSON not a map: defaults") << "[1,2]" << "" << true << 10;
}

void PublishSettingsTest::scheduleTable()
{
    QFETCH(QString, stored);
    QFETCH(QString, message);
    QFETCH(bool, passes);
    QFETCH(int, maxAfter);
    // The preference has to be written before the dialog is started, because the schedule is taken
    // from it on opening.
    prefs()->setText("publish_article_cron2", stored);
    auto task = showPublishSettingsDialog(owner);
    auto* d = opened(task);
    QVERIFY(d);
    // Submitting without a chosen site is answered with "请选择网站", which would hide the schedule
    // message this row is about.
    tap(rowOf(d, 1));
    tap(d->submitButton());
    // When no message is expected there is nothing to poll for, so a short fixed wait lets the
    // submission run instead.
    if (message.isEmpty())
        QTest::qWait(50);
    else
        QTRY_COMPARE(OverlayLayer::currentText(), message);
    QCOMPARE(int(intOf(d->state().settings["cron"], "max")), maxAfter);
    if (maxAfter != int(intOf(d->state().settings["cron"], "max")))
        return;
    // The return value is ignored on purpose: rows without a message have no overlay to dismiss.
    uitest::dismissOverlay();
    // A lowered maximum only informs, so those rows show the message and then go on to the name
    // question. Cancelling that question leads back to the settings dialog, not out of it.
    if (passes) {
        QTRY_COMPARE(questionTitle(top()), QString("确认发布任务"));
        tap(buttonIn(top(), "cancelButton"));
    } else {
        // An absence cannot be polled for. The pause gives a wrongly opened question time to
        // appear, and an empty title then shows that none did.
        QTest::qWait(50);
        QCOMPARE(questionTitle(top()), QString());
    }
    QTRY_VERIFY(sheet<PublishSettingsDialog>());
    tap(d->cancelButton());
    QVERIFY(!resultOf(task));
    // Nothing was confirmed: the stored schedule is as it was.
    QCOMPARE(prefs()->getText("publish_article_cron2").value_or(""), stored);
}

void PublishSettingsTest::typedScheduleFields()
{
    auto task = showPublishSettingsDialog(owner);
    auto* d = opened(task);
    QVERIFY(d);
    // Three characters are stored without a check.
    typeInto(d->startField()->lineEdit(), "8:3");
    QTest::qWait(30);
    QVERIFY(!isOverlayShowing());
    // The unfinished time is kept in the state as typed, neither padded to "08:03" nor replaced by
    // the default.
    QCOMPARE(textOf(d->state().settings["cron"], "start_time"), std::string("8:3"));
    // With 08:00 to 09:00 and the default 3 minutes, 20 articles fit, so the maximum of 10
    // survives these edits. The later steps count on this one hour window.
    typeInto(d->startField()->lineEdit(), "08:00");
    typeInto(d->endField()->lineEdit(), "09:00");
    QVERIFY(uitest::dismissOverlay());
    // A maximum that is not a whole number changes nothing.
    d->maxField()->lineEdit()->end(false);
    // The cursor stands at the end with nothing marked, so the "x" is added to the number there
    // instead of replacing it.
    uitest::typeText(d->maxField()->lineEdit(), "x");
    QCOMPARE(intOf(d->state().settings["cron"], "max"), 10);
    // An emptied field counts as 1.
    typeInto(d->maxField()->lineEdit(), "");
    QCOMPARE(intOf(d->state().settings["cron"], "max"), 1);
    typeInto(d->maxField()->lineEdit(), "5");
    QVERIFY(uitest::dismissOverlay());
    QCOMPARE(intOf(d->state().settings["cron"], "max"), 5);
    // The interval checks as it is typed and lowers the maximum it cannot reach.
    typeInto(d->everyField()->lineEdit(), "20");
    // 60 minutes / 20 gives 3, below the 5 typed before. A passing "2" would allow 30 and change
    // nothing, so the lowering comes from the full number. It has to reach both the state and the
    // visible field.
    QTRY_COMPARE(OverlayLayer::currentText(), QString("如果最少间隔20分钟发1篇文章，那么最多发布数不能超过3篇/天"));
    QCOMPARE(intOf(d->state().settings["cron"], "max"), 3);
    QCOMPARE(d->maxField()->text(), QString("3"));
    QVERIFY(uitest::dismissOverlay());
    // The labels follow the switch.
    QVERIFY(!d->scheduleBox()->value());
    tap(d->scheduleBox()->box());
    // The switch writes straight into the state; no submission is needed for it.
    QVERIFY(boolOf(d->state().settings["cron"], "open"));
    shot("publish_settings_schedule");
    tap(d->closeButton());
    QVERIFY(!resultOf(task));
}

void PublishSettingsTest::scheduleWordsOnTheFieldsMiddleLine()
{
    AppLook look;
    auto task = showPublishSettingsDialog(owner);
    auto* d = opened(task);
    QVERIFY(d);
    tap(d->scheduleBox()->box());
    // The positions are measured once the schedule is switched on and its fields are visible,
    // since hidden widgets may not have their final layout.
    QTRY_VERIFY(d->everyField()->isVisible());
    const QList<QWidget*> fields{d->startField(), d->endField(), d->everyField(), d->maxField()};
    // Labels and fields may have different parents, so their heights are compared in the
    // coordinates of the dialog.
    auto middle = [d](QWidget* w) { return w->mapTo(d, QPoint(0, w->height() / 2)).y(); };
    // The fixed count also keeps the loop below from passing with no labels to look at.
    QCOMPARE(d->scheduleLabels().size(), 6);
    for (TextView* t : d->scheduleLabels()) {
        // The middle of the label's first text line is used, not the middle of its widget, because
        // the widget can be taller than its text.
        const int line = t->mapTo(d, QPoint(0, 0)).y() + QFontMetrics(t->font()).lineSpacing() / 2;
        // The nearest field by height is the one on the label's own line, so the check still works
        // when the schedule is laid out over more than one line.
        QWidget* field = *std::min_element(fields.begin(), fields.end(), [&](QWidget* a, QWidget* b) {
            return std::abs(middle(a) - line) < std::abs(middle(b) - line);
        });
        // Two pixels are allowed for rounding in the font and layout sizes; the label's text is
        // printed on failure to tell which one is off.
        QVERIFY2(std::abs(middle(field) - line) <= 2, qPrintable(t->text()));
    }
    tap(d->closeButton());
    QVERIFY(!resultOf(task));
}

void PublishSettingsTest::siteSelectionWithExceptions()
{
    auto task = showPublishSettingsDialog(owner);
    auto* d = opened(task);
    QVERIFY(d);
    // This is a reference into the dialog's state, so every check below reads the selection as it
    // is then. A copy would keep the values from the opening.
    const Json& web = d->state().settings["web"];
    tap(d->allBox()->box());
    QVERIFY(boolOf(web, "check_all"));
    QCOMPARE(d->countLine()->text(), QString("共选中3个网站"));
    // Untick one by tapping the row, tick it again by its box: no explicit ids remain.
    tap(rowOf(d, 2));
    // With everything selected, unticking a site records an exception instead of listing the sites
    // that are left. The count is then the total less the exceptions: 3 - 1 = 2.
    QCOMPARE(listOf(web, "uncheck_ids"), Json::array({2}));
    QVERIFY(listOf(web, "check_ids").empty());
    // The box shows unticked while "check_all" is still true in the state, so the two must not be
    // taken for the same thing.
    QVERIFY(!d->allBox()->value());
    QVERIFY(!static_cast<FramedBox*>(rowOf(d, 2))->isSelected());
    QCOMPARE(d->countLine()->text(), QString("共选中2个网站"));
    // The box inside the row is a second way to change the same site. It must have the same effect
    // as a tap on the row and not toggle twice.
    tap(rowOf(d, 2)->findChild<FormCheckbox*>("siteBox")->box());
    QVERIFY(listOf(web, "uncheck_ids").empty());
    QVERIFY(listOf(web, "check_ids").empty());
    QVERIFY(d->allBox()->value());
    QCOMPARE(d->countLine()->text(), QString("共选中3个网站"));
    // Changing "全选" empties both lists: with an exception it shows unticked, and a tap selects all again.
    tap(rowOf(d, 3));
    QVERIFY(!d->allBox()->value());
    tap(d->allBox()->box());
    QVERIFY(boolOf(web, "check_all"));
    QVERIFY(listOf(web, "uncheck_ids").empty());
    tap(d->allBox()->box());
    QVERIFY(!boolOf(web, "check_all"));
    QVERIFY(listOf(web, "uncheck_ids").empty());
    QCOMPARE(d->countLine()->text(), QString("共选中0个网站"));
    // "check_all" is off and both lists are empty, so there is no site to publish to and the
    // dialog refuses.
    tap(d->submitButton());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请选择网站"));
    QVERIFY(uitest::dismissOverlay());
    tap(rowOf(d, 1));
    tap(rowOf(d, 3));
    // With "check_all" off, the same taps fill "check_ids" instead of "uncheck_ids".
    QCOMPARE(listOf(web, "check_ids"), Json::array({1, 3}));
    QCOMPARE(d->countLine()->text(), QString("共选中2个网站"));
    tap(d->closeButton());
    QVERIFY(!resultOf(task));
}

void PublishSettingsTest::tickedSitesCarryNoFilter()
{
    auto task = showPublishSettingsDialog(owner);
    auto* d = opened(task);
    QVERIFY(d);
    tap(groupOf(d, 5));
    QTRY_COMPARE(all("web.search").last()->field("gid"), QByteArray("5"));
    QTRY_VERIFY(!isOverlayShowing());
    typeInto(d->searchField()->lineEdit(), "alp");
    tap(d->searchButton());
    QTRY_COMPARE(all("web.search").last()->field("keywords"), QByteArray("alp"));
    QTRY_VERIFY(!isOverlayShowing());
    // Group 5 and the keyword are in force by now, but the fixed reply still lists site 1, so its
    // row can be ticked.
    tap(rowOf(d, 1));
    tap(d->submitButton());
    answerQuestion(true);
    const PublishSettingsResult r = resultOf(task);
    QVERIFY(r);
    // Ticked ids name their sites by themselves, so group and keyword go out as 0 and "" although
    // both were used to find the site. They are handed on when "check_all" is set.
    QCOMPARE((*r)["web"], (Json{{"gid", 0}, {"keyword", ""}, {"check_all", false}, {"check_ids", Json::array({1})},
                                {"uncheck_ids", Json::array()}}));
}

void PublishSettingsTest::siteFilterTable_data()
{
    QTest::addColumn<QString>("given");    // the opener's "web"
    QTest::addColumn<QStringList>("steps"); // "all" taps 全选, "t:1" a site's row, "b:1" its box, "g:5" a group,
                                            // "s:word" types and searches, "k:word" only types
    QTest::addColumn<QString>("count");    // the count line before "提交"
    QTest::addColumn<QString>("sent");     // the "web" handed to the opener, or the refusal shown
    // An empty map here means that the opener passes no "web" key at all, not that it passes an
    // empty one.
    const QString none = "{}";
    QTest::newRow("ticks") << none << QStringList{"t:1", "t:3"} << "共选中2个网站"
                           << R"({"gid":0,"keyword":"","check_all":false,"check_ids":[1,3],"uncheck_ids":[]})";
    QTest::newRow("tick, untick by the box") << none << QStringList{"t:1", "t:3", "b:1"} << "共选中1个网站"
                                             << R"({"gid":0,"keyword":"","check_all":false,"check_ids":[3],"uncheck_ids":[]})";
    // The count is 3 - 1 = 2, while the result keeps "check_all" and names the one site left out.
    QTest::newRow("all with an exception") << none << QStringList{"all", "t:2"} << "共选中2个网站"
                                           << R"({"gid":0,"keyword":"","check_all":true,"check_ids":[],"uncheck_ids":[2]})";
    QTest::newRow("exception ticked again") << none << QStringList{"all", "t:2", "b:2"} << "共选中3个网站"
                                            << R"({"gid":0,"keyword":"","check_all":true,"check_ids":[],"uncheck_ids":[]})";
    // "zzz" is typed but never searched for, so the keyword handed on stays "alp", the one the
    // visible list was loaded with.
    QTest::newRow("group, search, all, text typed after") << none << QStringList{"g:5", "s:alp", "all", "k:zzz"}
                                                          << "共选中3个网站"
                                        << R"({"gid":5,"keyword":"alp","check_all":true,"check_ids":[],"uncheck_ids":[]})";
    QTest::newRow("ticks in a group carry no filter") << none << QStringList{"g:5", "s:alp", "t:1"} << "共选中1个网站"
                                                      << R"({"gid":0,"keyword":"","check_all":false,"check_ids":[1],"uncheck_ids":[]})";
    // The reload after the group switch must not clear the tick on site 1, and the new group does
    // not end up in the result.
    QTest::newRow("group switch keeps the ticks") << none << QStringList{"t:1", "g:5"} << "共选中1个网站"
                                                  << R"({"gid":0,"keyword":"","check_all":false,"check_ids":[1],"uncheck_ids":[]})";
    // A "sent" text that does not start with a brace is the refusal message to expect in place of
    // a result.
    QTest::newRow("all on and off") << none << QStringList{"all", "all"} << "共选中0个网站" << "请选择网站";
    // The opener leaves "check_ids" out, and the result still has it as an empty list: missing
    // keys are filled in on opening.
    QTest::newRow("given all with exceptions") << R"({"gid":5,"keyword":"alp","check_all":true,"uncheck_ids":[3]})"
                                               << QStringList{} << "共选中2个网站"
                                               << R"({"gid":5,"keyword":"alp","check_all":true,"check_ids":[],"uncheck_ids":[3]})";
    // Exceptions have a meaning only together with "check_all". Alone they select nothing, so the
    // submission is refused.
    QTest::newRow("given exceptions without all tick nothing") << R"({"check_all":false,"uncheck_ids":[2]})"
                                                               << QStringList{} << "共选中0个网站" << "请选择网站";
    // New ticks are added behind the given ones, so the result is [2,1] in tick order and not
    // sorted by id.
    QTest::newRow("given ticks") << R"({"check_ids":[2]})" << QStringList{"t:1"} << "共选中2个网站"
                                 << R"({"gid":0,"keyword":"","check_all":false,"check_ids":[2,1],"uncheck_ids":[]})";
}

// The "web" the dialog hands on is the filter its widgets made, key for key.
void PublishSettingsTest::siteFilterTable()
{
    QFETCH(QString, given);
    QFETCH(QStringList, steps);
    QFETCH(QString, count);
    QFETCH(QString, sent);
    Json values = Json::object();
    if (given != "{}")
        values["web"] = Json::parse(given.toStdString());
    auto task = showPublishSettingsDialog(owner, values);
    auto* d = opened(task);
    QVERIFY(d);
    for (const QString& step : steps) {
        // This is the part after the first colon: "1" for "t:1", and an empty text for "all".
        const QString arg = step.section(u':', 1);
        // Taken before the step acts, so that the waits below can tell the new request from the
        // earlier ones.
        const int searches = all("web.search").size();
        if (step == "all") {
            tap(d->allBox()->box());
        } else if (step.startsWith("t:")) {
            tap(rowOf(d, arg.toInt()));
        } else if (step.startsWith("b:")) {
            tap(rowOf(d, arg.toInt())->findChild<FormCheckbox*>("siteBox")->box());
        } else if (step.startsWith("g:")) {
            tap(groupOf(d, arg.toInt()));
            QTRY_COMPARE_WITH_TIMEOUT(all("web.search").size(), searches + 1, 10000);
            QCOMPARE(all("web.search").last()->field("gid"), arg.toUtf8());
        } else {
            // Both "s:" and "k:" type the word; just "s:" presses the button, so "k:" leaves the
            // filter in force unchanged.
            typeInto(d->searchField()->lineEdit(), arg);
            if (step.startsWith("s:")) {
                tap(d->searchButton());
                QTRY_COMPARE_WITH_TIMEOUT(all("web.search").size(), searches + 1, 10000);
                QCOMPARE(all("web.search").last()->field("keywords"), arg.toUtf8());
            }
        }
        // The list has to be complete again before the next step looks up a row, because a search
        // reloads it.
        QTRY_VERIFY_WITH_TIMEOUT(!isOverlayShowing() && d->siteRows()->count() == 3, 10000);
    }
    // The rows show ticked exactly the sites the filter names: in "check_ids", or all but "uncheck_ids".
    const Json expected = sent.startsWith('{') ? Json::parse(sent.toStdString()) : Json::object();
    // The rows are compared before submitting, so a list that shows something other than what is
    // sent fails here. For a refusal the filter is an empty map, and no row may be ticked.
    QCOMPARE(sitechoice::ticksMismatch(d->siteRows()->rows(), d->allBox(), expected), QString());
    QCOMPARE(d->countLine()->text(), count);
    tap(d->submitButton());
    if (!sent.startsWith('{')) {
        QTRY_COMPARE_WITH_TIMEOUT(OverlayLayer::currentText(), sent, 10000);
        // A refusal must leave the dialog open and its task waiting.
        QVERIFY(!task.isReady());
        uitest::dismissOverlay();
        tap(d->cancelButton());
        QVERIFY(!resultOf(task));
        return;
    }
    answerQuestion(true);
    const PublishSettingsResult r = resultOf(task);
    QVERIFY(r);
    // The dumped texts are compared, so a surplus key or a changed key order fails too.
    QCOMPARE(QString::fromStdString((*r)["web"].dump()), sent);
}

void PublishSettingsTest::reloadsDropStaleReplies()
{
    auto task = showPublishSettingsDialog(owner);
    auto* d = opened(task);
    QVERIFY(d);
    // The search button with nothing typed does not reload.
    const int before = all("web.search").size();
    // The request count taken before this tap must not move, because an empty keyword is refused
    // before anything is sent.
    tap(d->searchButton());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请输入网站域名或标题"));
    QCOMPARE(all("web.search").size(), before);
    QVERIFY(uitest::dismissOverlay());
    // Group 5 answers late; "全部网站" tapped meanwhile wins and the late reply is dropped.
    f->backend.handler = [](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
        if (r.method() == "web.group.search")
            return TestBackend::json(groups(Json::array({Json{{"id", 5}, {"name", "外贸站"}}})));
        if (r.method() != "web.search")
            return std::nullopt;
        // The reply for group 5 is held back 600 ms, long enough for another group to be picked
        // and answered first.
        if (r.field("gid") == "5")
            return TestBackend::json(sites(Json::array({site(9, "late")})), 600);
        return TestBackend::json(sites(Json::array({site(1, "alpha"), site(2, "beta")})));
    };
    // The pick is started without waiting for its end, so the second one can overlap it. Waiting
    // for the request count between them makes sure that group 5 really was asked for first.
    launch(d->pickPublishSiteGroup(5));
    QTRY_COMPARE(all("web.search").size(), before + 1);
    launch(d->pickPublishSiteGroup(0));
    QTRY_COMPARE(all("web.search").size(), before + 2);
    QTRY_COMPARE(siteTitles(d), (QStringList{"alpha", "beta"}));
    // 800 ms is longer than the 600 ms delay, so the late reply has come in by now. Had it been
    // used, the list would show "late".
    QTest::qWait(800);
    QCOMPARE(siteTitles(d), (QStringList{"alpha", "beta"}));
    QCOMPARE(intOf(d->state().settings["web"], "gid"), 0);
    QTRY_VERIFY(!isOverlayShowing());
    tap(d->closeButton());
    QVERIFY(!resultOf(task));
}

void PublishSettingsTest::shortSiteListAsksForTheNextPage_data()
{
    QTest::addColumn<bool>("fromLongList");
    QTest::newRow("first page shorter than the view") << false;
    QTest::newRow("group switch from a long list") << true;
}

// A first page that leaves the end in view asks for the next one without a scroll, page by page to the last; a
// list that fills the view waits for its end to be scrolled to.
void PublishSettingsTest::shortSiteListAsksForTheNextPage()
{
    QFETCH(bool, fromLongList);
    // The handler has to be in place before the dialog starts, as the first page is requested on
    // opening.
    f->backend.handler = sitepages::shortOrLong(Json::array({Json{{"id", 5}, {"name", "外贸站"}}}), fromLongList);
    auto task = showPublishSettingsDialog(owner);
    auto* d = opened(task);
    QVERIFY(d);
    if (fromLongList) {
        // 100 rows are one full page, the "limit" the dialog sends. The loading row shows that
        // more exist, yet after the wait there is still just one request, as the end of the list
        // is out of view.
        QTRY_COMPARE_WITH_TIMEOUT(d->siteRows()->count(), 100, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(d->loadingMore()->isVisible(), 10000);
        QTest::qWait(200);
        QCOMPARE(all("web.search").size(), 1);
        tap(groupOf(d, 5));
    }
    // The 7 rows arrive over three pages without any scrolling. After a long list this also shows
    // that the new, short list is judged by its own length.
    QTRY_COMPARE_WITH_TIMEOUT(d->siteRows()->count(), 7, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!d->loadingMore()->isVisible(), 10000);
    // Leaves time for a fourth request, which would then show up in the page list below.
    QTest::qWait(200);
    QStringList pages;
    // Coming from the long list, its own first page was requested as well; just the requests for
    // group 5 belong to the short list.
    for (const TestBackend::Request* r : all("web.search"))
        if (!fromLongList || r->field("gid") == "5")
            pages << QString::fromUtf8(r->field("page"));
    QCOMPARE(pages, (QStringList{"1", "2", "3"}));
    tap(d->closeButton());
    QVERIFY(!resultOf(task));
}

void PublishSettingsTest::optionToggles()
{
    // The option dialogs load these lists when they open, so the replies are set before any option
    // is tapped.
    answers.set("api.account.search", Json{{"code", 0}, {"account_list", Json::array()}});
    answers.set("ai.trans.lan", Json{{"code", 0}, {"lan_list", Json::array()}});
    answers.set("code.group.search", Json{{"code", 0}, {"group_list", Json::array({Json{{"id", 4}, {"name", "广告"}}})}});
    auto task = showPublishSettingsDialog(owner);
    auto* d = opened(task);
    QVERIFY(d);
    // Translation dismissed: stays off.
    tap(d->optionButton("trans"));
    QTRY_VERIFY(sheet<TranslationSettingsDialog>());
    // The translation dialog may or may not put up a message over its empty lists. Either way the
    // overlay has to be gone before the close button is tapped.
    QTRY_VERIFY(!isOverlayShowing() || uitest::dismissOverlay());
    tap(sheet<TranslationSettingsDialog>()->closeButton());
    QTRY_VERIFY(sheet<PublishSettingsDialog>());
    QVERIFY(mapOf(d->state().settings, "trans").empty());
    // Codes chosen, then switched off.
    tap(d->optionButton("insert_code"));
    QTRY_VERIFY(sheet<CodeInsertSettingsDialog>());
    QTRY_VERIFY(!isOverlayShowing());
    // Submitting the code dialog untouched hands back its own starting values, among them the 100
    // checked below.
    tap(sheet<CodeInsertSettingsDialog>()->submitButton());
    QTRY_VERIFY(sheet<PublishSettingsDialog>());
    QTRY_COMPARE(intOf(mapOf(d->state().settings, "insert_code"), "every"), 100);
    QTRY_VERIFY(d->optionButton("insert_code")->property("chosen").toBool());
    // A second tap on a chosen option does not open its dialog again: it empties the stored map
    // and says so.
    tap(d->optionButton("insert_code"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("已取消插入代码"));
    QVERIFY(mapOf(d->state().settings, "insert_code").empty());
    QVERIFY(uitest::dismissOverlay());
    // De-duplication off at once, on again only after the question.
    tap(d->optionButton("only"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("已取消文章去重"));
    // The fallback is true, so this passes only if false was really stored; a key that was merely
    // missing would fail.
    QVERIFY(!boolOf(d->state().settings, "only", true));
    QVERIFY(uitest::dismissOverlay());
    tap(d->optionButton("only"));
    QTRY_COMPARE(questionTitle(top()), QString("开启文章去重"));
    tap(buttonIn(top(), "confirmButton"));
    QTRY_VERIFY(boolOf(d->state().settings, "only"));
    QTRY_VERIFY(d->optionButton("only")->property("chosen").toBool());
    tap(d->closeButton());
    QVERIFY(!resultOf(task));
}

void PublishSettingsTest::requiredSchedule()
{
    // The third argument makes the schedule compulsory. It also puts a question in front of "全选",
    // which the other tests tick without one.
    auto task = showPublishSettingsDialog(owner, Json::object(), true);
    auto* d = opened(task);
    QVERIFY(d);
    // "全选" asks first; "取消" leaves the selection as it was.
    tap(d->allBox()->box());
    QTRY_COMPARE(questionTitle(top()), QString("发布到当前所有网站"));
    tap(buttonIn(top(), "cancelButton"));
    QTRY_VERIFY(sheet<PublishSettingsDialog>());
    // The box is polled because it is set back after the question has closed, not at the tap
    // itself.
    QTRY_VERIFY(!d->allBox()->value());
    QVERIFY(!boolOf(d->state().settings["web"], "check_all"));
    tap(d->allBox()->box());
    QTRY_COMPARE(questionTitle(top()), QString("发布到当前所有网站"));
    tap(buttonIn(top(), "confirmButton"));
    QTRY_VERIFY(boolOf(d->state().settings["web"], "check_all"));
    // The sites are chosen by now, so the missing schedule is the one thing left to refuse.
    tap(d->submitButton());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请开启并设置定时发布"));
    QVERIFY(uitest::dismissOverlay());
    tap(d->scheduleBox()->box());
    tap(d->submitButton());
    answerQuestion(true);
    const PublishSettingsResult r = resultOf(task);
    QVERIFY(r);
    QVERIFY(boolOf((*r)["web"], "check_all"));
    QVERIFY(boolOf((*r)["cron"], "open"));
}

void PublishSettingsTest::nameAndStatementSteps()
{
    auto task = showPublishSettingsDialog(owner);
    auto* d = opened(task);
    QVERIFY(d);
    tap(rowOf(d, 2));
    tap(d->submitButton());
    QTRY_COMPARE(questionTitle(top()), QString("确认发布任务"));
    // An empty name became "任务_" and four digits from 1000 to 9998.
    const QString name = qtextOf(d->state().settings, "title");
    QVERIFY2(QRegularExpression("^任务_\\d{4}$").match(name).hasMatch(), qPrintable(name));
    // "任务_" is three characters long, so mid(3) leaves the digits: "任务_1234" gives 1234.
    const int n = name.mid(3).toInt();
    QVERIFY(n >= 1000 && n <= 9998);
    // The generated name is put into the state before the question opens, and the field must offer
    // that same name, not a second random one.
    QCOMPARE(top()->findChild<FormTextField*>("taskName")->text(), name);
    // "任务名" stands on its field's middle line, not against the heading above.
    {
        auto* nameField = top()->findChild<FormTextField*>("taskName");
        TextView* label = nullptr;
        for (TextView* t : top()->findChildren<TextView*>())
            if (t->text() == "任务名")
                label = t;
        QVERIFY(label);
        // Measured as for the schedule labels: the middle of the first text line against the
        // middle of the field, in the question's own coordinates.
        const int line = label->mapTo(top(), QPoint(0, 0)).y() + QFontMetrics(label->font()).lineSpacing() / 2;
        QVERIFY(std::abs(line - nameField->mapTo(top(), QPoint(0, nameField->height() / 2)).y()) <= 2);
    }
    // Declined statement: only the question closed, nothing stored, nothing returned.
    tap(buttonIn(top(), "confirmButton"));
    QTRY_COMPARE(questionTitle(top()), QString("AI生成与发布合规性法律声明"));
    tap(buttonIn(top(), "cancelButton"));
    QTRY_VERIFY(sheet<PublishSettingsDialog>());
    // The task must still be waiting, and neither preference may exist: both are written only
    // after the statement has been accepted.
    QVERIFY(!task.isReady());
    QVERIFY(!prefs()->contains("article_publish_setup"));
    QVERIFY(!prefs()->contains("publish_article_cron2"));
    // A cleared name is refused after the statement; both dialogs stay.
    tap(d->submitButton());
    // The empty text is deliberate: it clears the name field, where leaving the argument out would
    // keep the proposed name.
    answerQuestion(true, "");
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请输入任务名"));
    QVERIFY(uitest::dismissOverlay());
    // The statement has closed, but the name question is on top again so that the name can be
    // corrected.
    QCOMPARE(questionTitle(top()), QString("确认发布任务"));
    QVERIFY(!task.isReady());
    tap(buttonIn(top(), "cancelButton"));
    QTRY_VERIFY(sheet<PublishSettingsDialog>());
    tap(d->cancelButton());
    QVERIFY(!resultOf(task));
}

void PublishSettingsTest::rememberedSettingsRoundTrip()
{
    auto task = showPublishSettingsDialog(owner);
    auto* d = opened(task);
    QVERIFY(d);
    tap(rowOf(d, 1));
    tap(rowOf(d, 3));
    tap(d->optionButton("all"));
    tap(d->scheduleBox()->box());
    typeInto(d->startField()->lineEdit(), "08:00");
    typeInto(d->endField()->lineEdit(), "20:00");
    // A message may or may not be up after these edits, so the result is not checked here or after
    // the maximum. 08:00 to 20:00 holds 720 / 3 = 240 articles, so the 20 is not lowered.
    uitest::dismissOverlay();
    typeInto(d->maxField()->lineEdit(), "20");
    uitest::dismissOverlay();
    // The result's "gid" is compared on the scale of the clock's milliseconds times 1000, so both
    // limits are built the same way.
    const qint64 before = QDateTime::currentMSecsSinceEpoch() * 1000;
    tap(d->submitButton());
    answerQuestion(true, "夜间任务");
    const PublishSettingsResult r = resultOf(task);
    QVERIFY(r);
    QCOMPARE(textOf(*r, "title"), std::string("夜间任务"));
    QVERIFY(boolOf(*r, "one2more"));
    // The id has to come from the moment of confirming: not before the submission and not after
    // now.
    QVERIFY(intOf(*r, "gid") >= before && intOf(*r, "gid") <= QDateTime::currentMSecsSinceEpoch() * 1000);
    const Json cron{{"open", true}, {"start_time", "08:00"}, {"end_time", "20:00"}, {"every", 3}, {"max", 20}};
    QCOMPARE((*r)["cron"], cron);
    // The schedule is stored under its own key, from which the next opening reads it, and the
    // whole result under a second key.
    QCOMPARE(prefs()->getJson("publish_article_cron2"), cron);
    QCOMPARE(prefs()->getJson("article_publish_setup"), *r);

    // A new opening takes the remembered schedule.
    auto again = showPublishSettingsDialog(owner);
    auto* d2 = opened(again);
    QVERIFY(d2);
    QCOMPARE(d2->state().settings["cron"], cron);
    QCOMPARE(d2->startField()->text(), QString("08:00"));
    // Just the schedule is carried over: the sites ticked last time are not ticked again.
    QVERIFY(listOf(d2->state().settings["web"], "check_ids").empty());
    tap(d2->cancelButton());
    QVERIFY(!resultOf(again));

    // A caller's map wins over the remembered schedule, and a new confirmation gets a new group id.
    Json given = *r;
    // The single difference from the stored schedule is "open", so its value shows which of the
    // two sources won.
    given["cron"]["open"] = false;
    auto third = showPublishSettingsDialog(owner, given);
    auto* d3 = opened(third);
    QVERIFY(d3);
    QVERIFY(!boolOf(d3->state().settings["cron"], "open"));
    QVERIFY(d3->optionButton("all")->property("chosen").toBool());
    QCOMPARE(listOf(d3->state().settings["web"], "check_ids"), Json::array({1, 3}));
    QVERIFY(static_cast<FramedBox*>(rowOf(d3, 3))->isSelected());
    // The id is made from the clock, so it is given time to move on; two confirmations in the same
    // millisecond could not be told apart by the comparison below.
    QTest::qWait(2);
    tap(d3->submitButton());
    // No name is passed, so the one from the given map has to come through unchanged instead of a
    // generated one.
    answerQuestion(true);
    const PublishSettingsResult r3 = resultOf(third);
    QVERIFY(r3);
    QVERIFY(intOf(*r3, "gid") > intOf(*r, "gid"));
    QCOMPARE(textOf(*r3, "title"), std::string("夜间任务"));
}

void PublishSettingsTest::badReplies_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("kind"); // 0 not JSON, 1 status 500, 2 wrong types, 3 missing keys, 4 code 17, 5 slow + close
    QTest::addColumn<QString>("message");
    // Two methods with six kinds each make 12 rows, so a failure in one list is tried while the
    // other list loads normally.
    for (const QByteArray& m : {QByteArray("web.search"), QByteArray("web.group.search")}) {
        const bool sites = m == "web.search";
        // An empty message means that the wording is not fixed; badReplies() then asks just for
        // some text to be shown.
        QTest::newRow(m + " not JSON") << m << 0 << QString();
        QTest::newRow(m + " status 500") << m << 1 << QString();
        QTest::newRow(m + " wrong types") << m << 2 << (sites ? QString("网站读取失败") : QString("网站分组读取失败"));
        QTest::newRow(m + " missing keys") << m << 3 << (sites ? QString("网站读取失败") : QString("网站分组读取失败"));
        // For a failure code the text sent by the server is shown, not the dialog's own "读取失败"
        // wording.
        QTest::newRow(m + " code 17") << m << 4 << QString("拒绝访问");
        QTest::newRow(m + " slow while closing") << m << 5 << QString();
    }
}

void PublishSettingsTest::badReplies()
{
    QFETCH(QByteArray, method);
    QFETCH(int, kind);
    QFETCH(QString, message);
    // Both replies report success with code 0, so the wrong types are found only when the fields
    // are read: text where a number and a list belong, or a number in place of the group list.
    const Json wrong = method == "web.search" ? Json{{"code", 0}, {"total", "x"}, {"web_list", "many"}}
                                              : Json{{"code", 0}, {"group_list", 7}};
    switch (kind) {
    case 0: answers.set(method, TestBackend::raw("<html>", "text/html")); break;
    case 1: answers.set(method, TestBackend::raw("oops", "text/plain", 500)); break;
    case 2: answers.set(method, wrong); break;
    case 3: answers.set(method, Json{{"code", 0}}); break;
    case 4: answers.set(method, signin::failure(17, "拒绝访问")); break;
    // Kind 5 is a site list held back 500 ms, for the group method too; the dialog is closed
    // before it arrives, so its lateness is what counts.
    default: {
        TestBackend::Answer a = TestBackend::json(sites(Json::array({site(1, "alpha")})), 500);
        answers.set(method, a);
    }
    }
    auto task = showPublishSettingsDialog(owner);
    // The dialog has to appear whatever its first load brings.
    QTRY_VERIFY(sheet<PublishSettingsDialog>());
    auto* d = sheet<PublishSettingsDialog>();
    if (kind == 5) {
        tap(d->closeButton());
        QVERIFY(!resultOf(task));
        // 700 ms outlasts the 500 ms delay, so the reply arrives after the dialog was closed and
        // must not bring anything down.
        QTest::qWait(700);
        // Either no loading overlay is left, or it can still be dismissed; one that stayed stuck
        // would block the window.
        QVERIFY(OverlayLayer::currentForm() != "loading" || uitest::dismissOverlay());
        return;
    }
    // First the loading overlay has to go, then a message has to be up. Without the first wait the
    // loading overlay itself would count as the message.
    QTRY_VERIFY(OverlayLayer::currentForm() != "loading");
    QTRY_VERIFY(isOverlayShowing());
    if (!message.isEmpty())
        QCOMPARE(OverlayLayer::currentText(), message);
    else
        QVERIFY(!OverlayLayer::currentText().isEmpty());
    QVERIFY(uitest::dismissOverlay());
    // Still usable with what it has.
    QVERIFY(d->groupRows()->count() >= 1);
    // No site is ticked, so the submission must be answered with a message, which shows that the
    // dialog still reacts after the bad reply.
    tap(d->submitButton());
    QTRY_VERIFY(isOverlayShowing());
    QVERIFY(uitest::dismissOverlay());
    tap(d->cancelButton());
    QVERIFY(!resultOf(task));
}

TV_TEST_MAIN(PublishSettingsTest)
#include "test_publish_settings.moc"
