// The site group page through its route: cards with counts, "编辑" only above the default group, add, rename and
// delete through the name dialog, the way to a group's sites, refusals and bad replies.
#include "sites/SiteGroupPage.h"
#include "sites/SiteTestUtil.h"
#include "ui/FormTextField.h"
#include "ui/SharedButtons.h"
#include "ui/KeyedRows.h"
#include "ui/NameEditDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include "support/TestMain.h"

using namespace sitetest;

namespace {

// One group record with the keys that the replies below use. group(2, "News", 3) ends up on a card
// as "News|站点数： 3".
Json group(int id, const char* name, int total)
{
    return Json{{"id", id}, {"name", name}, {"total_web", total}};
}

// Flattens the grid to one string per card, so that order, names, counts and the edit control are
// compared in a single assertion.
QStringList cardTexts(SiteGroupPage* p)
{
    QStringList out;
    // isVisibleTo(c) asks whether the control would show once its card does, so the result does
    // not depend on the window being visible at that moment.
    for (QWidget* c : p->cards()->rows())
        out << c->findChild<TextView*>("groupName")->text() + "|" + c->findChild<TextView*>("groupCount")->text()
                + (c->findChild<TextView*>("editGroup")->isVisibleTo(c) ? "|edit" : "");
    return out;
}

} // namespace

// The tests share one pattern: script the answer, act on the page, wait for the card or message,
// then read the logged request. Answers are scripted before the action that needs them.
class SiteGroupsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<signin::SignedIn> f;

    // Opens the page on the given groups and waits until there are as many cards as groups. A
    // timeout is not reported here; the callers' comparisons show it. The page may be null, so
    // callers check it first.
    SiteGroupPage* openWith(const Json& groups)
    {
        // A test can open the page twice, and the second opening has to be answered with its own
        // list.
        f->backend.resetScript();
        f->backend.script("web.group.search", okReply(Json{{"group_list", groups}}));
        auto* p = f->open<SiteGroupPage>("/site/web_group");
        if (p)
            QTest::qWaitFor([p, n = groups.size()] { return size_t(p->cards()->count()) == n; }, 10000);
        return p;
    }
    // Null both when no sheet is open and when the top sheet is of another type, so tests also use
    // it to wait for the dialog to go.
    NameEditDialog* nameDialog() const { return qobject_cast<NameEditDialog*>(f->window->topSheet()); }
    void submitName(const QString& name)
    {
        // The macro returns from this helper alone when it fails: the test is marked failed, but
        // its body carries on after the call.
        QTRY_VERIFY(nameDialog());
        QLineEdit* e = nameDialog()->nameField()->lineEdit();
        e->setFocus();
        // Renaming may start from a filled field. Selecting everything and pressing Backspace
        // leaves just the typed text as the name.
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        uitest::typeText(e, name);
        QTest::mouseClick(nameDialog()->submitButton(), Qt::LeftButton);
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    void init() { f = std::make_unique<signin::SignedIn>(); }
    // Destroys the old session before init() builds the next one; the assignment there would
    // otherwise construct the new one while the old still lives.
    void cleanup() { f.reset(); }

    void cardsAndTheWayToAGroupsSites();
    void addRenameDelete();
    void refusalsLeaveTheCards();
    void longNamePastedAfterTheMessage();
    void badReplies_data();
    void badReplies();
};

void SiteGroupsTest::cardsAndTheWayToAGroupsSites()
{
    auto* p = openWith(Json::array({group(1, "默认分组", 5), group(2, "News", 0)}));
    QVERIFY(p);
    QTRY_COMPARE(cardTexts(p), (QStringList{"默认分组|站点数： 5", "News|站点数： 0|edit"}));
    QCOMPARE(p->scaffold()->titleView()->text(), QString("网站分组"));
    QTRY_VERIFY(!isOverlayShowing());
    // The position is relative to the card. Without it the click would go to the card's centre.
    QTest::mouseClick(p->cards()->rows()[1], Qt::LeftButton, {}, QPoint(10, 60));
    QTRY_VERIFY(f->window->top() != p);
    // The group's sites open over the group page, which stays beneath: two pages on the stack.
    QCOMPARE(f->window->nav->pages().size(), 2);

    // No groups: an empty grid, the overlay gone.
    auto* empty = openWith(Json::array());
    QVERIFY(empty);
    QCOMPARE(empty->cards()->count(), 0);
    QTRY_VERIFY(!isOverlayShowing());
}

void SiteGroupsTest::addRenameDelete()
{
    auto* p = openWith(Json::array({group(1, "默认分组", 5), group(2, "News", 3), group(3, "Blog", 1)}));
    QVERIFY(p);
    f->backend.script("web.group.add", okReply(Json{{"group", group(9, "Shop", 0)}}));
    QTest::mouseClick(byRole(p, "addGroup"), Qt::LeftButton);
    submitName("Shop");
    QTRY_COMPARE(cardTexts(p).size(), 4);
    QTRY_COMPARE(cardTexts(p).last(), QString("Shop|站点数： 0|edit"));
    QCOMPARE(last(f->backend, "web.group.add")->field("name"), QByteArray("Shop"));
    QTRY_VERIFY(!isOverlayShowing());

    // The reply carries the whole group, count included, so the renamed card still shows 3 sites.
    f->backend.script("web.group.update", okReply(Json{{"group", group(2, "Daily", 3)}}));
    QVERIFY(tapText(p->cards()->rows()[1], "编辑"));
    submitName("Daily");
    QTRY_COMPARE(cardTexts(p)[1], QString("Daily|站点数： 3|edit"));
    const auto* u = last(f->backend, "web.group.update");
    QCOMPARE(u->field("gid"), QByteArray("2"));
    QCOMPARE(u->field("name"), QByteArray("Daily"));
    QTRY_VERIFY(!isOverlayShowing());

    // Deleting goes through the name dialog's "删除" and the typed confirmation.
    f->backend.script("web.group.delete", okReply());
    // Row 2 is "Blog" with id 3, hence gid "3" in the delete request.
    QVERIFY(tapText(p->cards()->rows()[2], "编辑"));
    QTRY_VERIFY(nameDialog());
    QTest::mouseClick(nameDialog()->secondaryButton(), Qt::LeftButton);
    // Both halves matter: the name dialog has to be gone and another sheet has to be on top,
    // because the next line looks inside that sheet.
    QTRY_VERIFY(f->window->topSheet() && !nameDialog());
    auto* confirm = f->window->topSheet()->findChild<FormTextField*>("deleteConfirmField");
    QVERIFY(confirm);
    confirm->lineEdit()->setFocus();
    uitest::typeText(confirm->lineEdit(), "确认删除");
    QTest::mouseClick(f->window->topSheet()->findChild<QPushButton*>("deleteButton"), Qt::LeftButton);
    QTRY_COMPARE(f->backend.count("web.group.delete"), 1);
    QCOMPARE(last(f->backend, "web.group.delete")->field("gid"), QByteArray("3"));
    QTRY_COMPARE(cardTexts(p), (QStringList{"默认分组|站点数： 5", "Daily|站点数： 3|edit", "Shop|站点数： 0|edit"}));

    // A dialog closed without a name changes nothing.
    QTest::mouseClick(byRole(p, "addGroup"), Qt::LeftButton);
    QTRY_VERIFY(nameDialog());
    nameDialog()->closeButton()->click();
    // Nothing happens that could be waited for, so a short pause gives a wrong request time to
    // appear. The count of 1 is the earlier "Shop".
    QTest::qWait(100);
    QCOMPARE(f->backend.count("web.group.add"), 1);
}

void SiteGroupsTest::refusalsLeaveTheCards()
{
    auto* p = openWith(Json::array({group(1, "默认分组", 5), group(2, "News", 3)}));
    QVERIFY(p);
    f->backend.script("web.group.update", signin::failure(1, "分组名称已存在"));
    QVERIFY(tapText(p->cards()->rows()[1], "编辑"));
    submitName("默认分组");
    QTRY_COMPARE(OverlayLayer::currentText(), QString("分组名称已存在"));
    QCOMPARE(OverlayLayer::currentForm(), QString("error"));
    QCOMPARE(cardTexts(p)[1], QString("News|站点数： 3|edit"));
    QVERIFY(uitest::dismissOverlay());
    // This text differs from the first refusal, so the wait below cannot be met by the earlier
    // message.
    f->backend.script("web.group.add", signin::failure(1, "名称过长"));
    QTest::mouseClick(byRole(p, "addGroup"), Qt::LeftButton);
    submitName("x");
    QTRY_COMPARE(OverlayLayer::currentText(), QString("名称过长"));
    QCOMPARE(p->cards()->count(), 2);
}

// "新增" submitted empty, the message tapped away, then a name of 40000 characters pasted where the keyboard is:
// it lands in the name field and goes to the backend whole.
void SiteGroupsTest::longNamePastedAfterTheMessage()
{
    auto* p = openWith(Json::array({group(1, "默认分组", 5)}));
    QVERIFY(p);
    QTRY_VERIFY(!isOverlayShowing());
    QString name;
    // Each piece is nine characters and holds its own offset: "分组000000;", "分组000009;" and so on.
    // The last starts at 39996 and brings the length to 40005, which is cut to 40000. A lost or
    // moved piece therefore shows in the comparison.
    while (name.size() < 40000)
        name += QStringLiteral("分组%1;").arg(name.size(), 6, 10, QLatin1Char('0'));
    name.truncate(40000);
    f->backend.script("web.group.add", okReply(Json{{"group", group(9, "长名", 0)}}));
    QTest::mouseClick(byRole(p, "addGroup"), Qt::LeftButton);
    QTRY_VERIFY(nameDialog());
    QTest::mouseClick(nameDialog()->submitButton(), Qt::LeftButton);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请输入分组名"));
    QVERIFY(uitest::dismissOverlay());
    // The paste goes to whatever has the focus, so the focus must be back in the name field first.
    QTRY_COMPARE(QApplication::focusWidget(), nameDialog()->nameField()->lineEdit());
    QGuiApplication::clipboard()->setText(name);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(nameDialog()->nameField()->text().size(), 40000);
    QTest::mouseClick(nameDialog()->submitButton(), Qt::LeftButton);
    // One request in total: the empty submit before it sent none.
    QTRY_COMPARE(f->backend.count("web.group.add"), 1);
    QCOMPARE(QString::fromUtf8(last(f->backend, "web.group.add")->field("name")), name);
    QTRY_VERIFY(!nameDialog());
}

void SiteGroupsTest::badReplies_data()
{
    QTest::addColumn<int>("index");
    // Rows carry an index into the shared bad answers; -1 marks the extra row, which badReplies()
    // handles on its own path.
    for (int i = 0; i < badAnswers().size(); ++i)
        QTest::newRow(badAnswers()[i].first) << i;
    QTest::newRow("slow reply while the page closes") << -1;
}

void SiteGroupsTest::badReplies()
{
    QFETCH(int, index);
    if (index < 0) {
        // The answer is held back 600 ms so that it is still outstanding when the page closes.
        f->backend.script("web.group.search", TestBackend::json(okReply(Json{{"group_list", Json::array()}}), 600));
        QVERIFY(leavesCleanly(*f, "/site/web_group", Json::object(), "web.group.search"));
        return;
    }
    f->backend.script("web.group.search", badAnswers()[index].second);
    auto* p = f->open<SiteGroupPage>("/site/web_group");
    QVERIFY(p);
    QTRY_VERIFY(OverlayLayer::currentForm() != "loading");
    QTRY_COMPARE(OverlayLayer::currentForm(), QString("error"));
    // The wording differs between bad answers, so it is enough that there is some.
    QTRY_VERIFY(!OverlayLayer::currentText().isEmpty());
    QCOMPARE(p->cards()->count(), 0);
}

TV_TEST_MAIN(SiteGroupsTest)
#include "test_site_groups.moc"
