// The package group page and the group editor against the test backend: the choice of all packages or of groups
// and its running total, "下一步" with the random package record, creating, editing and deleting groups (a ticked
// group leaves the choice with its count), the editor's checks, and bad replies.
#include "building/InstallPage.h"
#include "building/PackageGroupDialog.h"
#include "building/PackageGroupPage.h"
#include "building/PackageTiles.h"
#include "ui/ConfirmDialogs.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FormCheckbox.h"
#include "ui/FormTextField.h"
#include "ui/IconCatalog.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "support/PageFixture.h"
#include "BuildingTestUtil.h"

#include <QLineEdit>
#include <QPushButton>
#include "support/TestMain.h"

using namespace buildingtest;

// Takes the package group page and its editor through choosing, creating, changing and deleting
// groups, with the server's answers scripted beforehand. A test scripts the two lists with
// scriptPage(), opens the page with openPage(), then works on grid cells by index: cell 0 is all
// packages, the groups follow in list order, and the add tile comes last. Results are read from
// three places that must agree: the total on screen, the chosen ids in the page's state, and the
// fields of the requests sent. A reply must be scripted before the click that asks for it.
class PackageGroupTest : public QObject {
    Q_OBJECT

    std::unique_ptr<signin::SignedIn> f;

    // The total is a number of its own and is not derived from a package list, so tests can pick
    // any size for a group.
    static Json group(int id, const char* name, int total)
    {
        return Json{{"id", id}, {"name", name}, {"total", total}};
    }
    void scriptPage(const Json& groups, const Json& packs)
    {
        f->backend.script("app.group.search", listReply("group_list", groups));
        f->backend.script("app.pack.search", listReply("app_pack_list", packs));
    }
    // Returns null when the page did not open or an overlay still covers it after 10 seconds, so
    // callers check the result before they click anything.
    PackageGroupPage* openPage()
    {
        auto* p = f->open<PackageGroupPage>("/app_group");
        if (p && !QTest::qWaitFor([] { return !isOverlayShowing(); }, 10000))
            return nullptr;
        return p;
    }
    // The cell must be the one for all packages or a group; the result is used without a null
    // check.
    static FormCheckbox* checkOf(PackageGroupPage* p, int cell)
    {
        return p->grid()->rows()[cell]->findChild<FormCheckbox*>();
    }
    static void tick(PackageGroupPage* p, int cell) { click(checkOf(p, cell)->box()); }
    static QString total(PackageGroupPage* p) { return p->totalText()->text(); }
    // Null when no sheet is open and also when another kind of sheet, such as the delete question,
    // lies on top of the editor.
    PackageGroupDialog* editor() const { return qobject_cast<PackageGroupDialog*>(f->window->topSheet()); }
    static void typeName(PackageGroupDialog* d, const QString& text)
    {
        QLineEdit* e = d->nameField()->lineEdit();
        // Selecting everything and pressing Backspace empties the field first, so the text
        // replaces an existing name and is not added to it.
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        uitest::typeText(e, text);
    }
    const TestBackend::Request& last(const char* method) const
    {
        // The position in methods() serves as the index into requests. The method must have been
        // called at least once, since lastIndexOf() gives -1 otherwise; tests wait for the request
        // or its effect first.
        return f->backend.requests[f->backend.methods().lastIndexOf(method)];
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    void init() { f = std::make_unique<signin::SignedIn>(); }
    void cleanup() { f.reset(); }

    void allPackagesAndGroupsExcludeEachOther();
    void untickingAGroupSubtractsIt();
    void nextNeedsAChoice_data();
    void nextNeedsAChoice();
    void createAGroup();
    void editingATickedGroupAdjustsTheTotal();
    void deletingATickedGroupLeavesTheChoice();
    void editorWithoutLocalPackages();
    void readingAGroupFails();
    void savingFailsKeepsTheEditor();
    void badReplies_data();
    void badReplies();
};

void PackageGroupTest::allPackagesAndGroupsExcludeEachOther()
{
    scriptPage(Json::array({group(7, "A", 3), group(8, "B", 5)}), packages(12));
    PackageGroupPage* p = openPage();
    QVERIFY(p);
    QCOMPARE(p->grid()->count(), 4); // all, A, B, add
    // The heading clears the floating back button; groups are edited by a pencil; the add tile is centred.
    TextView* heading = nullptr;
    // The heading has no object name to search for, so it is found by its text.
    for (TextView* t : p->findChildren<TextView*>())
        if (t->text() == QStringLiteral("站包分组"))
            heading = t;
    QVERIFY(heading);
    // Below the room every page with a back button keeps free at its top (the back button floats there).
    QTRY_VERIFY(heading->mapTo(p, QPoint(0, 0)).y() >= backButtonClearance);
    QCOMPARE(withRole<IconButton>(p->grid(), "editGroup")[0]->iconCode(), icon::edit);
    // Centring can only be measured once the layout has given the tile a height.
    QTRY_VERIFY(p->grid()->rows()[3]->height() > 0);
    verifyAddTileCentred(p->grid()->rows()[3]);
    // The count for all packages comes from the length of the package list (12), while a group
    // shows the total sent with it (5 for B).
    QCOMPARE(p->grid()->rows()[0]->findChild<TextView*>("groupCount")->text(), QString("12个站包"));
    QCOMPARE(p->grid()->rows()[2]->findChild<TextView*>("groupCount")->text(), QString("5个站包"));
    tick(p, 0);
    QCOMPARE(total(p), QString("(已选中 12 个站包)"));
    // Id 0 stands for all packages in the choice.
    QCOMPARE(json::q(json::dump(p->state().chosenIds)), json::q(json::dump(Json::array({0}))));
    tick(p, 1);
    // Ticking A drops the choice of all packages: the total is 3 and not 12 + 3 = 15, and id 0 has
    // left the list.
    QCOMPARE(total(p), QString("(已选中 3 个站包)"));
    QCOMPARE(json::q(json::dump(p->state().chosenIds)), json::q(json::dump(Json::array({7}))));
    QVERIFY(!checkOf(p, 0)->value());
    // The other direction: choosing all packages removes id 7 and clears the tick on A.
    tick(p, 0);
    QCOMPARE(json::q(json::dump(p->state().chosenIds)), json::q(json::dump(Json::array({0}))));
    QVERIFY(!checkOf(p, 1)->value());
}

void PackageGroupTest::untickingAGroupSubtractsIt()
{
    scriptPage(Json::array({group(7, "A", 3), group(8, "B", 5), group(9, "C", 5)}), packages(4));
    PackageGroupPage* p = openPage();
    QVERIFY(p);
    tick(p, 1);
    tick(p, 2);
    tick(p, 3);
    QCOMPARE(total(p), QString("(已选中 13 个站包)")); // overlapping groups add up plainly
    tick(p, 1);
    // 13 - 3 = 10, and the ids that remain keep the order in which they were ticked.
    QCOMPARE(total(p), QString("(已选中 10 个站包)"));
    QCOMPARE(json::q(json::dump(p->state().chosenIds)), json::q(json::dump(Json::array({8, 9}))));
}

void PackageGroupTest::nextNeedsAChoice_data()
{
    QTest::addColumn<QList<int>>("ticks");
    QTest::addColumn<bool>("opens");
    QTest::newRow("nothing ticked") << QList<int>{} << false;
    // Cell 2 is the group with total 0. A ticked group is not enough by itself: without packages
    // in it the page must refuse just as it does with nothing ticked.
    QTest::newRow("a group of 0 packages") << QList<int>{2} << false;
    QTest::newRow("a group") << QList<int>{1} << true;
}

void PackageGroupTest::nextNeedsAChoice()
{
    QFETCH(QList<int>, ticks);
    QFETCH(bool, opens);
    scriptPage(Json::array({group(7, "A", 3), group(8, "Empty", 0)}), packages(2));
    PackageGroupPage* p = openPage();
    QVERIFY(p);
    for (int t : ticks)
        tick(p, t);
    click(p->findChild<QPushButton*>("nextButton"));
    if (!opens) {
        QTRY_COMPARE(OverlayLayer::currentText(), QString("请先勾选站包分组"));
        QCOMPARE(OverlayLayer::currentForm(), QString("info"));
        // After the refusal the group page must still be the top page.
        QCOMPARE(f->window->top(), p);
        return;
    }
    QTRY_VERIFY(f->window->topAs<InstallPage>());
    const Json rec = f->window->topAs<InstallPage>()->args();
    QStringList keys;
    for (auto it = rec.begin(); it != rec.end(); ++it)
        keys << QString::fromStdString(it.key());
    // The list comparison checks the order of the keys as well as their presence.
    QCOMPARE(keys, (QStringList{"md5", "name", "base", "version", "desc", "image", "total", "gids"}));
    QCOMPARE(textOf(rec, "base"), std::string("Rand"));
    QCOMPARE(textOf(rec, "version"), std::string("25.07.09"));
    // The record carries the total of the chosen group (3, from A), and gids names the groups it
    // was chosen from.
    QCOMPARE(intOf(rec, "total"), 3);
    QCOMPARE(json::q(json::dump(listOf(rec, "gids"))), json::q(json::dump(Json::array({7}))));
}

void PackageGroupTest::createAGroup()
{
    scriptPage(Json::array(), packages(3));
    PackageGroupPage* p = openPage();
    QVERIFY(p);
    // The last cell is the add tile, here cell 1, as there are no groups yet.
    click(p->grid()->rows().last());
    QTRY_VERIFY(editor());
    PackageGroupDialog* d = editor();
    QCOMPARE(d->title(), QString("创建分组"));
    // A new group can be cancelled but not deleted, as there is nothing on the server to delete.
    QVERIFY(d->findChild<QPushButton*>("cancelButton"));
    QVERIFY(!d->findChild<QPushButton*>("deleteButton"));
    auto* submit = d->findChild<QPushButton*>("submitButton");

    // Spaces alone count as no name. The name is checked before the packages, so this message
    // comes first although no package is ticked either.
    typeName(d, "   ");
    click(submit);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请输入分组名称"));
    QVERIFY(uitest::dismissOverlay());
    typeName(d, "外贸");
    click(submit);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请选择站包"));
    // Both refusals happen in the editor, before anything is sent.
    QCOMPARE(f->backend.count("app.group.save"), 0);
    QVERIFY(uitest::dismissOverlay());

    auto checks = withRole<FormCheckbox>(d, "packageCheck");
    QCOMPARE(checks.size(), 3);
    // Ticks p2 and p0, then takes p2 off and puts it back. The choice must end with p0 and p2 once
    // each; a leftover from the first tick would show as a duplicate.
    click(checks[2]->box());
    click(checks[0]->box());
    click(checks[2]->box());
    click(checks[2]->box());
    f->backend.script("app.group.save", Json{{"code", 0}, {"group", {{"id", 21}, {"name", "外贸"}, {"total", 2}}}});
    click(submit);
    QTRY_COMPARE(f->backend.count("app.group.save"), 1);
    const auto& r = last("app.group.save");
    QCOMPARE(r.field("name"), QByteArray("外贸"));
    QCOMPARE(r.values("md5s"), (QList<QByteArray>{"p0", "p2"}));
    // Id 0 asks the server for a new group; the reply then brings the real id, 21.
    QCOMPARE(r.field("id"), QByteArray("0"));
    QTRY_VERIFY(f->window->dialogs->sheets().isEmpty());
    // The group search was scripted with an empty list, so the new cell, between the first cell
    // and the add tile, comes from the save and not from that list.
    QTRY_COMPARE(p->grid()->count(), 3);
    QTRY_COMPARE(p->grid()->rows()[1]->findChild<TextView*>("groupName")->text(), QString("外贸"));
    QTRY_VERIFY(!isOverlayShowing());
}

void PackageGroupTest::editingATickedGroupAdjustsTheTotal()
{
    scriptPage(Json::array({group(7, "A", 3), group(8, "B", 5)}), packages(6));
    PackageGroupPage* p = openPage();
    QVERIFY(p);
    tick(p, 1);
    tick(p, 2);
    QCOMPARE(total(p), QString("(已选中 8 个站包)"));
    // This reply lists the group's packages by md5; the editor needs them to set its ticks.
    f->backend.script("app.group.get", Json{{"code", 0}, {"group", {{"id", 7}, {"name", "A"}, {"md5s", Json::array({"p0", "p1", "p2"})}}}});
    // Pencils exist for groups only, so pencil 0 belongs to cell 1.
    click(withRole<IconButton>(p->grid(), "editGroup")[0]);
    QTRY_VERIFY(editor());
    PackageGroupDialog* d = editor();
    QCOMPARE(d->title(), QString("修改分组"));
    QCOMPARE(last("app.group.get").field("id"), QByteArray("7"));
    auto checks = withRole<FormCheckbox>(d, "packageCheck");
    // p0 to p2 are in the group and start ticked; p3 is not and starts clear.
    QCOMPARE(checks[0]->value(), true);
    QCOMPARE(checks[3]->value(), false);
    click(checks[3]->box());
    f->backend.script("app.group.save", Json{{"code", 0}, {"group", {{"id", 7}, {"name", "A2"}, {"total", 4}}}});
    typeName(d, "A2");
    click(d->findChild<QPushButton*>("submitButton"));
    QTRY_VERIFY(f->window->dialogs->sheets().isEmpty());
    QCOMPARE(last("app.group.save").field("id"), QByteArray("7"));
    // The save sends the complete new list of packages, not just the p3 that was added.
    QCOMPARE(last("app.group.save").values("md5s"), (QList<QByteArray>{"p0", "p1", "p2", "p3"}));
    // The old size of A is taken out and the new one put in: 8 - 3 + 4 = 9. Without that
    // correction the total would stay at 8 for a ticked group that has grown.
    QTRY_COMPARE(total(p), QString("(已选中 9 个站包)"));
    QTRY_COMPARE(p->grid()->rows()[1]->findChild<TextView*>("groupName")->text(), QString("A2"));
}

void PackageGroupTest::deletingATickedGroupLeavesTheChoice()
{
    scriptPage(Json::array({group(7, "A", 3), group(8, "B", 5)}), packages(6));
    PackageGroupPage* p = openPage();
    QVERIFY(p);
    tick(p, 1);
    tick(p, 2);
    f->backend.script("app.group.get", Json{{"code", 0}, {"group", {{"id", 8}, {"name", "B"}, {"md5s", Json::array({"p4"})}}}});
    // Pencil 1 is group B in cell 2, with id 8.
    click(withRole<IconButton>(p->grid(), "editGroup")[1]);
    QTRY_VERIFY(editor());
    f->backend.script("app.group.delete", signin::failure(-1, "删除失败"));
    click(editor()->findChild<QPushButton*>("deleteButton"));
    // The question opens on top of the editor, which stays open beneath it.
    QTRY_COMPARE(f->window->dialogs->sheets().size(), 2);
    // Kept in a variable because the same question is confirmed twice, and editor() gives null
    // while it is on top.
    auto* question = qobject_cast<AlertSheet*>(f->window->topSheet());
    QVERIFY(question);
    click(question->findChild<QPushButton*>("confirmButton"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("删除失败"));
    QCOMPARE(f->window->dialogs->sheets().size(), 2); // both stay after a refusal
    QVERIFY(uitest::dismissOverlay());
    // Clears the scripted refusal so that the second confirmation gets the new answer.
    f->backend.resetScript();
    // Code 0 means success here, despite the helper's name: both sheets close after it.
    f->backend.script("app.group.delete", signin::failure(0, ""));
    click(question->findChild<QPushButton*>("confirmButton"));
    QTRY_VERIFY(f->window->dialogs->sheets().isEmpty());
    QCOMPARE(last("app.group.delete").field("id"), QByteArray("8"));
    QTRY_COMPARE(p->grid()->count(), 3);
    // Id 8 must leave the choice together with its count, 8 - 5 = 3. If only the cell went, the
    // next step would still pass on a deleted group.
    QTRY_COMPARE(json::q(json::dump(p->state().chosenIds)), json::q(json::dump(Json::array({7}))));
    QTRY_COMPARE(total(p), QString("(已选中 3 个站包)"));
}

void PackageGroupTest::editorWithoutLocalPackages()
{
    scriptPage(Json::array(), Json::array());
    PackageGroupPage* p = openPage();
    QVERIFY(p);
    click(p->grid()->rows().last());
    QTRY_VERIFY(editor());
    auto* empty = editor()->findChild<EmptyPlaceholder*>();
    QVERIFY(empty);
    QCOMPARE(empty->title(), QString("暂无本地站包，请先生成本地站包。"));
    // With a name filled in, the name check passes and the missing packages are what stops the
    // save.
    typeName(editor(), "X");
    click(editor()->findChild<QPushButton*>("submitButton"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请选择站包"));
    QVERIFY(uitest::dismissOverlay());
    click(editor()->findChild<QPushButton*>("cancelButton"));
    QVERIFY(uitest::settle());
    // Cancelling adds nothing: only the cell for all packages and the add tile are there.
    QCOMPARE(p->grid()->count(), 2);
}

void PackageGroupTest::readingAGroupFails()
{
    scriptPage(Json::array({group(7, "A", 3)}), packages(2));
    PackageGroupPage* p = openPage();
    QVERIFY(p);
    f->backend.script("app.group.get", signin::failure(-1, "分组不存在"));
    click(withRole<IconButton>(p->grid(), "editGroup")[0]);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("分组不存在"));
    // A refusal with a message from the server appears in the "info" form, unlike the "error" form
    // for an unusable reply when saving.
    QCOMPARE(OverlayLayer::currentForm(), QString("info"));
    // Gives an editor that opens late time to appear before the sheets are checked.
    QTest::qWait(100);
    QVERIFY(f->window->dialogs->sheets().isEmpty());
}

void PackageGroupTest::savingFailsKeepsTheEditor()
{
    scriptPage(Json::array(), packages(2));
    PackageGroupPage* p = openPage();
    QVERIFY(p);
    click(p->grid()->rows().last());
    QTRY_VERIFY(editor());
    typeName(editor(), "G");
    click(withRole<FormCheckbox>(editor(), "packageCheck")[1]->box());
    // An HTML page with status 500 stands in for a server failure, as opposed to a refusal in
    // JSON.
    f->backend.script("app.group.save", TestBackend::raw("<html>", "text/html", 500));
    click(editor()->findChild<QPushButton*>("submitButton"));
    QTRY_COMPARE(OverlayLayer::currentForm(), QString("error"));
    // The editor must keep what was typed, so the user can try again without entering it once
    // more.
    QVERIFY(editor());
    QCOMPARE(editor()->nameField()->text(), QString("G"));
    QTRY_COMPARE(p->grid()->count(), 2);
}

void PackageGroupTest::badReplies_data()
{
    addBadReplyRows("code 17, then the lists");
}

void PackageGroupTest::badReplies()
{
    QFETCH(Bad, kind);
    QFETCH(bool, message);
    f->backend.script("app.group.search", badAnswer(kind, "group_list"));
    f->backend.script("app.pack.search", badAnswer(kind, "app_pack_list"));
    // The good lists are scripted after the code 17 replies, so group A appears only if the page
    // asks a second time.
    if (kind == Bad::Code17)
        scriptPage(Json::array({group(7, "A", 3)}), packages(2));
    // Opens the page directly, because openPage() waits for the overlay to go and would return
    // null while an error message stays up.
    auto* p = f->open<PackageGroupPage>("/app_group");
    QVERIFY(p);
    if (message) {
        // The failure stays: only the loading form closed.
        QTRY_COMPARE(OverlayLayer::currentForm(), QString("error"));
        QTRY_VERIFY(!OverlayLayer::currentText().isEmpty());
    } else {
        QTRY_VERIFY(!isOverlayShowing());
    }
    // The page stays usable without its lists: the cell for all packages and the add tile make 2,
    // and group A makes it 3 after code 17.
    QTRY_COMPARE(p->grid()->count(), kind == Bad::Code17 ? 3 : 2);
}

TV_TEST_MAIN(PackageGroupTest)
#include "test_package_group.moc"
