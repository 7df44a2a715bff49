// The AI service picker against the test backend: the choice handed in (ids that are gone are dropped), the order
// of ticking, submitting, closing, set-up through the cover, edit and deletion, copy, masked keys, bad replies.
#include "articles/AccountSetUpCover.h"
#include "articles/AiAccountEditDialog.h"
#include "articles/AiAccounts.h"
#include "building/AiServicePickerDialog.h"
#include "building/PackageTiles.h"
#include "ui/FormCheckbox.h"
#include "ui/FormTextField.h"
#include "../articles/SheetHarness.h"
#include "BuildingTestUtil.h"

#include <QLineEdit>
#include "support/TestMain.h"

using namespace buildingtest;

namespace {

// The key of account 1. verifyKeyHidden looks for its first 12 characters, "sk-abcdefghi", so a
// changed key must still have a beginning that no other shown text contains.
const char* const kClearKey = "sk-abcdefghijklmnop1234";

// The status follows from the key: an empty key gives 0, an account not set up yet, and any other
// key gives 1.
Json account(int id, const char* name, const char* key, const char* alias = "", const char* model = "deepseek-chat")
{
    return Json{{"id", id},       {"name", name},     {"type", "web"},
                {"alias", alias}, {"status", *key ? 1 : 0}, {"api", Json{{"API_KEY", key}, {"MODEL", model}}}};
}

// The three cases the tests lean on: 1 is set up and has no alias, 2 has an alias and a model of
// its own, and 3 shares the name of 1 but has no key, so its tile is covered.
Json threeAccounts()
{
    return Json::array({account(1, "DeepSeek", kClearKey), account(2, "通义千问", "sk-q", "A", "qwen-max"),
                        account(3, "DeepSeek", "")});
}

// Reads ids from plain values, or from the given field of records when a key is passed. Digits in
// a string count as a number, and a plain value that is no number becomes -1, so it still takes a
// place and spoils the comparison.
QList<std::int64_t> idsOf(const Json& list, const char* key = nullptr)
{
    QList<std::int64_t> out;
    for (const Json& v : json::asList(list))
        out << (key ? intOf(v, key) : json::toInt(v).value_or(-1));
    return out;
}

// The key fields these tests type into start empty (a key not set up yet, or a copy).
void aiServicePickerTypeInto(FormTextField* f, const QString& text)
{
    QVERIFY(f && f->lineEdit()->text().isEmpty());
    f->lineEdit()->setFocus();
    uitest::typeText(f->lineEdit(), text);
}

} // namespace

// Each test starts the harness afresh, sets the backend's answers, starts the picker as a
// coroutine and drives its widgets by clicks. The coroutine's result is what the picker hands to
// its caller, so the tests check both the visible tiles and that result.
class AiServicePickerTest : public QObject {
    Q_OBJECT

    SheetHarness h;
    // The running picker call. It is started by emplace, read by result() and must stay alive as
    // long as the dialog is being driven.
    std::optional<QCoro::Task<SheetResult>> task;

    // The answer is set before the picker starts, because the picker asks for the account list as
    // it opens.
    AiServicePickerDialog* openWith(const Json& accounts, const Json& chosen)
    {
        h.answers.set("api.account.search", listReply("account_list", accounts));
        task.emplace(showAiServicePicker(h.owner, chosen));
        return h.opened<AiServicePickerDialog>();
    }
    AiServicePickerDialog* picker() const { return h.sheet<AiServicePickerDialog>(); }
    AiAccountEditDialog* accountDialog() const { return h.sheet<AiAccountEditDialog>(); }
    // Looks the tile up anew by the id as text, so a test need not hold on to a tile across a
    // reload. Gives null when the picker is gone or has no such tile.
    QWidget* tile(std::int64_t id) const
    {
        auto* p = picker();
        return p ? p->grid()->rowFor(std::to_string(id)) : nullptr;
    }
    static FormCheckbox* check(QWidget* t) { return t->findChild<FormCheckbox*>("accountCheck"); }
    static QString text(QWidget* t, const char* name) { return t->findChild<TextView*>(name)->text(); }
    static QWidget* cover(QWidget* t) { return t->findChild<QWidget*>("setUpCover"); }
    // Null when the tile has no button with that role, since value(0) of an empty list is a null
    // pointer.
    static IconButton* button(QWidget* t, const char* role) { return withRole<IconButton>(t, role).value(0); }
    // Ids in the order of the tiles, not of ticking: a choice of 2 then 1 still reads as 1, 2
    // here. The order of ticking is in state().chosenIds.
    QList<std::int64_t> ticked() const
    {
        QList<std::int64_t> out;
        for (QWidget* t : picker()->grid()->rows())
            if (check(t)->value())
                out << t->property("accountId").toLongLong();
        return out;
    }
    // Every text the picker shows, tooltips included.
    QStringList shownTexts() const
    {
        QStringList out;
        for (TextView* t : picker()->findChildren<TextView*>())
            out << t->text();
        for (QWidget* w : picker()->findChildren<QWidget*>())
            out << w->toolTip();
        return out;
    }
    // Searches for the beginning of the key rather than the whole, so a text that shows just a
    // part of it is caught as well.
    void verifyKeyHidden() const
    {
        for (const QString& t : shownTexts())
            QVERIFY2(!t.contains(QString(kClearKey).left(12)), qPrintable(t));
    }
    // Clicking the box toggles it, so the same call also takes a tick away.
    static void tick(QWidget* t) { click(check(t)->box()); }
    SheetResult result() { return SheetHarness::resultOf(*task); }

private slots:
    void initTestCase() { testenv::isolate(); }
    void init() { QVERIFY(h.start()); }
    // A picker left open by a test is finished first, then its coroutine is dropped, and the
    // harness both depend on is stopped last.
    void cleanup()
    {
        if (picker())
            picker()->finish();
        task.reset();
        h.stop();
    }

    void openingDropsGoneIdsAndKeepsTickOrder();
    void submitNeedsOneAndCloseReturnsNothing();
    void setUpThroughTheCoverKeepsTicks();
    void editInPlaceAndDeletionLeavesTheChoice();
    void copyIsListedNotChosenAndFailedReloadKeepsTiles();
    void badReplies_data();
    void badReplies();
    void slowReplyWhileTheOwnerCloses();
};

// Hands in a choice with an unknown id and an id written as text, checks the tiles as first shown,
// then changes the order of ticking and follows it into the result.
void AiServicePickerTest::openingDropsGoneIdsAndKeepsTickOrder()
{
    // 9 no longer exists; "1" comes as digits.
    Json list = threeAccounts();
    list.push_back(account(5, "<b>Evil</b>", "sk-e"));
    // Of 2, 9 and "1" the ids 2 and 1 remain, in that order; the count of 2 below leaves the
    // dropped 9 out.
    auto* p = openWith(list, Json::array({2, 9, "1"}));
    QVERIFY(p);
    QCOMPARE(p->title(), QString("请选择AI接口"));
    QCOMPARE(p->findChild<TextView*>("pickerNote")->text(), QString("多选可实现多线程同时生成"));
    QCOMPARE(h.all("api.account.search").size(), 1);
    QCOMPARE(h.all("api.account.search")[0]->field("type"), QByteArray("web"));
    QCOMPARE(p->grid()->count(), 4);
    QCOMPARE(p->countText()->text(), QString("已选中2个"));
    QCOMPARE(idsOf(p->state().chosenIds), (QList<std::int64_t>{2, 1}));
    // Tile order, so 1 comes before 2 although 2 was chosen first.
    QCOMPARE(ticked(), (QList<std::int64_t>{1, 2}));

    QCOMPARE(text(tile(1), "accountName"), QString("DeepSeek"));
    QCOMPARE(text(tile(2), "accountName"), QString("通义千问 - A"));
    QCOMPARE(text(tile(2), "modelLine"), QString("MODEL: qwen-max"));
    QVERIFY(text(tile(1), "keyLine").startsWith("API_KEY: "));
    QCOMPARE(button(tile(2), "copyAccount")->toolTip(), QString("新增通义千问"));
    QCOMPARE(button(tile(2), "editAccount")->toolTip(), QString("设置"));
    // A name with markup is shown as text.
    QVERIFY(button(tile(5), "copyAccount")->toolTip().contains("&lt;b&gt;Evil"));
    QVERIFY(!cover(tile(1))->isVisible());
    QVERIFY(cover(tile(3))->isVisible());
    // The cover must fill the whole tile, so that no button beneath it can be reached before the
    // account is set up.
    QCOMPARE(cover(tile(3))->geometry(), tile(3)->rect());
    QCOMPARE(dynamic_cast<AccountSetUpCover*>(cover(tile(3)))->text(), QString("点击设置DeepSeek"));
    verifyKeyHidden();
    // Tiles of at most 370 px at 2.7.
    QVERIFY(tile(1)->width() <= 370);
    // The height may be off by one pixel because of rounding: a tile 370 wide comes to 137.04, so
    // 137 and 138 both pass.
    QVERIFY(qAbs(tile(1)->width() / 2.7 - tile(1)->height()) <= 1.0);

    tick(tile(2)); // off
    QCOMPARE(p->countText()->text(), QString("已选中1个"));
    tick(tile(2)); // on again: now after 1
    QCOMPARE(idsOf(p->state().chosenIds), (QList<std::int64_t>{1, 2}));
    click(p->submitButton());
    const SheetResult r = result();
    QVERIFY(r);
    // The ids and the full records are handed back as two lists in the same order, so index 1
    // below is account 2 with its alias "A".
    QCOMPARE(idsOf((*r)["select_ids"]), (QList<std::int64_t>{1, 2}));
    QCOMPARE(idsOf((*r)["select_gpt"], "id"), (QList<std::int64_t>{1, 2}));
    QCOMPARE(textOf((*r)["select_gpt"][1], "alias"), std::string("A"));
}

// Submitting with nothing ticked must show a hint and keep the picker open. Closing must give an
// empty result even when an account is ticked by then.
void AiServicePickerTest::submitNeedsOneAndCloseReturnsNothing()
{
    auto* p = openWith(threeAccounts(), Json::array());
    QVERIFY(p);
    QCOMPARE(p->countText()->text(), QString("已选中0个"));
    click(p->submitButton());
    QTRY_COMPARE(OverlayLayer::currentForm(), QString("info"));
    QCOMPARE(OverlayLayer::currentText(), QString("请至少选择1个接口"));
    QVERIFY(uitest::dismissOverlay());
    // The same pointer shows that the dialog stayed open and was not replaced by a new one.
    QCOMPARE(picker(), p);
    tick(tile(1));
    click(p->closeButton());
    QVERIFY(!result());
}

// Account 3 has no key, so a click on its cover opens the account dialog. Saving there reloads the
// list, and the tick on account 1 has to survive that reload.
void AiServicePickerTest::setUpThroughTheCoverKeepsTicks()
{
    auto* p = openWith(threeAccounts(), Json::array({1}));
    QVERIFY(p);
    click(cover(tile(3)));
    QTRY_VERIFY(accountDialog());
    QCOMPARE(accountDialog()->title(), QString("设置 DeepSeek 接口"));
    Json saved = account(3, "DeepSeek", "sk-new-000000000099");
    Json list = threeAccounts();
    // Index 2 is account 3. The new list is put in place before the submit, so that the reload
    // after the save already finds the key.
    list[2] = saved;
    h.answers.set("api.account.save", Json{{"code", 0}, {"account", saved}});
    h.answers.set("api.account.search", listReply("account_list", list));
    aiServicePickerTypeInto(accountDialog()->findChild<FormTextField*>("API_KEY"), "sk-new-000000000099");
    click(accountDialog()->submitButton());
    // One search from opening and one from the reload after the save.
    QTRY_COMPARE(h.all("api.account.search").size(), 2);
    QTRY_VERIFY(!isOverlayShowing());
    QCOMPARE(picker(), p);
    const auto* save = h.all("api.account.save").value(0);
    QVERIFY(save);
    QCOMPARE(save->field("id"), QByteArray("3"));
    QCOMPARE(save->field("type"), QByteArray("web"));
    QTRY_VERIFY(!cover(tile(3))->isVisible());
    QTRY_COMPARE(text(tile(3), "keyLine"), "API_KEY: " + aiaccounts::masked("sk-new-000000000099"));
    // Needed beside the comparison above, which takes its expected text from masked() and would
    // also pass if masked() hid nothing.
    QTRY_VERIFY(!text(tile(3), "keyLine").contains("sk-new"));
    // Setting an account up does not choose it: 3 stays unticked and the count stays at 1.
    QTRY_COMPARE(ticked(), QList<std::int64_t>{1});
    QTRY_COMPARE(p->countText()->text(), QString("已选中1个"));
    verifyKeyHidden();
}

// Changes and then deletes account 2 while it is part of the choice. The edit has to reach the
// record kept for the result, and the deletion has to remove the account from the tiles, the count
// and the result.
void AiServicePickerTest::editInPlaceAndDeletionLeavesTheChoice()
{
    auto* p = openWith(threeAccounts(), Json::array({2, 1}));
    QVERIFY(p);
    // A plain edit: the tile and the chosen record change, no reload.
    click(button(tile(2), "editAccount"));
    QTRY_VERIFY(accountDialog());
    Json renamed = account(2, "通义千问", "sk-q", "B", "qwen-plus");
    h.answers.set("api.account.save", Json{{"code", 0}, {"account", renamed}});
    click(accountDialog()->submitButton());
    QTRY_VERIFY(!accountDialog());
    QTRY_COMPARE(text(tile(2), "accountName"), QString("通义千问 - B"));
    // Still the one search from opening: the tile was updated from the reply to the save.
    QCOMPARE(h.all("api.account.search").size(), 1);
    // Index 0 is account 2, which was handed in first. The chosen record is held apart from the
    // tile, so it is checked separately.
    QTRY_COMPARE(textOf(p->state().chosen[0], "alias"), std::string("B"));

    // Deleting a chosen account takes it out of the choice and the count.
    click(button(tile(2), "editAccount"));
    QTRY_VERIFY(accountDialog());
    click(accountDialog()->secondaryButton());
    // Waits until the top sheet is neither the account dialog nor the picker, which leaves the
    // question that confirms the deletion.
    QTRY_VERIFY(!accountDialog() && h.top() != p);
    // The confirming button is found by its caption; a changed caption leaves this null and stops
    // the test at the check below.
    QPushButton* yes = nullptr;
    for (QPushButton* b : h.top()->findChildren<QPushButton*>())
        if (b->text() == "确定删除")
            yes = b;
    QVERIFY(yes);
    Json rest = threeAccounts();
    // Takes out the second entry, account 2, so that the reload after the deletion no longer lists
    // it.
    rest.erase(rest.begin() + 1);
    h.answers.set("api.account.delete", Json{{"code", 0}});
    h.answers.set("api.account.search", listReply("account_list", rest));
    click(yes);
    QTRY_COMPARE(picker(), p);
    QTRY_COMPARE(h.all("api.account.search").size(), 2);
    QTRY_VERIFY(!isOverlayShowing());
    QCOMPARE(h.all("api.account.delete").value(0)->field("id"), QByteArray("2"));
    QTRY_COMPARE(p->grid()->count(), 2);
    QTRY_VERIFY(!tile(2));
    // The choice of 2 and 1 shrinks to 1, and the submit below must give the same in both of its
    // lists.
    QTRY_COMPARE(p->countText()->text(), QString("已选中1个"));
    QTRY_COMPARE(idsOf(p->state().chosenIds), QList<std::int64_t>{1});
    click(p->submitButton());
    const SheetResult r = result();
    QVERIFY(r);
    QCOMPARE(idsOf((*r)["select_ids"]), QList<std::int64_t>{1});
    QCOMPARE(idsOf((*r)["select_gpt"], "id"), QList<std::int64_t>{1});
}

// Copies account 1 twice. The first copy reloads well and adds a tile without a tick; the second
// is saved too, but its reload is refused, and the four tiles must remain.
void AiServicePickerTest::copyIsListedNotChosenAndFailedReloadKeepsTiles()
{
    auto* p = openWith(threeAccounts(), Json::array({1}));
    QVERIFY(p);
    click(button(tile(1), "copyAccount"));
    QTRY_VERIFY(accountDialog());
    QVERIFY(accountDialog()->isCopy());
    Json copy = account(4, "DeepSeek", "sk-copy", "二号");
    Json list = threeAccounts();
    list.push_back(copy);
    h.answers.set("api.account.save", Json{{"code", 0}, {"account", copy}});
    h.answers.set("api.account.search", listReply("account_list", list));
    aiServicePickerTypeInto(accountDialog()->findChild<FormTextField*>("API_KEY"), "sk-copy");
    click(accountDialog()->submitButton());
    QTRY_COMPARE(h.all("api.account.search").size(), 2);
    QTRY_VERIFY(!isOverlayShowing());
    // Id 0 asks the backend for a new account, so the account copied from is not overwritten.
    QCOMPARE(h.all("api.account.save").value(0)->field("id"), QByteArray("0"));
    QTRY_COMPARE(p->grid()->count(), 4);
    QTRY_COMPARE(text(tile(4), "accountName"), QString("DeepSeek - 二号"));
    QTRY_COMPARE(ticked(), QList<std::int64_t>{1});
    QTRY_COMPARE(p->countText()->text(), QString("已选中1个"));

    // A reload the backend refuses shows its message, which stays; the tiles stay as they were.
    click(button(tile(1), "copyAccount"));
    QTRY_VERIFY(accountDialog());
    // Only the search is made to fail. The answer to the save is still the earlier success, so the
    // refusal can come from nothing but the reload.
    h.answers.set("api.account.search", signin::failure(1, "接口列表读取失败"));
    aiServicePickerTypeInto(accountDialog()->findChild<FormTextField*>("API_KEY"), "sk-copy-2");
    click(accountDialog()->submitButton());
    QTRY_COMPARE(h.all("api.account.search").size(), 3);
    QTRY_COMPARE(OverlayLayer::currentForm(), QString("error"));
    // Gives any step that still follows the failed reload time to run, so an error message that is
    // closed at once does not pass.
    QTest::qWait(400);
    QCOMPARE(OverlayLayer::currentForm(), QString("error"));
    QCOMPARE(OverlayLayer::currentText(), QString("接口列表读取失败"));
    QCOMPARE(p->grid()->count(), 4);
    QCOMPARE(ticked(), QList<std::int64_t>{1});
}

void AiServicePickerTest::badReplies_data()
{
    addBadReplyRows("code 17, then the accounts");
}

// Runs the opening of the picker against each kind of bad reply. The kinds marked with a message
// must show a lasting error, the others must end with no overlay, and the picker stays usable
// either way.
void AiServicePickerTest::badReplies()
{
    QFETCH(Bad, kind);
    QFETCH(bool, message);
    // The backend's queue, not the answer table, so that code 17 is followed by the list.
    h.f->backend.script("api.account.search", badAnswer(kind, "account_list"));
    if (kind == Bad::Code17)
        h.f->backend.script("api.account.search", listReply("account_list", threeAccounts()));
    // Started directly and not through openWith, which would put a good list into the answer
    // table.
    task.emplace(showAiServicePicker(h.owner, Json::array({1, 2})));
    auto* p = h.opened<AiServicePickerDialog>();
    QVERIFY(p);
    if (message) {
        QTRY_COMPARE(OverlayLayer::currentForm(), QString("error"));
        QTRY_VERIFY(!OverlayLayer::currentText().isEmpty());
        QTest::qWait(400);
        QCOMPARE(OverlayLayer::currentForm(), QString("error"));
        QVERIFY(uitest::dismissOverlay());
    } else {
        QTRY_VERIFY(!isOverlayShowing());
    }
    // Code 17 makes the picker ask again, and the second reply lists three accounts; the other
    // kinds leave no tiles.
    const int shown = kind == Bad::Code17 ? 3 : 0;
    QTRY_COMPARE(p->grid()->count(), shown);
    // With the accounts loaded, both handed-in ids are known and the count is 2. With none loaded,
    // neither can be matched to a record and the count is 0.
    QTRY_COMPARE(p->countText()->text(), QString("已选中%1个").arg(shown ? 2 : 0));
    // Nothing loaded: nothing to hand back, so no ids without records either.
    click(p->submitButton());
    if (shown) {
        const SheetResult r = result();
        QVERIFY(r);
        QCOMPARE(idsOf((*r)["select_ids"]), (QList<std::int64_t>{1, 2}));
    } else {
        // The hint for an empty choice shows that ids 1 and 2 were not kept without their records,
        // and the picker stays open.
        QTRY_COMPARE(OverlayLayer::currentText(), QString("请至少选择1个接口"));
        QCOMPARE(picker(), p);
    }
}

// Closes the page that owns the picker while the account list is still on its way. The call must
// end with an empty result, and the late reply must bring back neither the loading overlay nor the
// picker.
void AiServicePickerTest::slowReplyWhileTheOwnerCloses()
{
    // The 800 ms delay leaves time to see the loading overlay and pop the page before the list
    // arrives.
    h.f->backend.script("api.account.search", TestBackend::json(listReply("account_list", threeAccounts()), 800));
    // A page of its own serves as the owner, so it can be popped without closing the window.
    auto* page = new signin::FramedPage;
    auto pushed = h.f->window->nav->pushPage(page);
    Q_UNUSED(pushed);
    QTRY_VERIFY(page->isVisible());
    task.emplace(showAiServicePicker(page, Json::array({1})));
    QTRY_VERIFY(picker());
    QTRY_COMPARE(OverlayLayer::currentForm(), QString("loading"));
    QVERIFY(h.f->window->nav->pop());
    QVERIFY(!result());
    // Longer than the 800 ms delay, so the late reply has had time to arrive before the last
    // checks.
    QTest::qWait(1200);
    QTRY_VERIFY(OverlayLayer::currentForm() != "loading");
    QTRY_VERIFY(!picker());
}

TV_TEST_MAIN(AiServicePickerTest)
#include "test_ai_service_picker.moc"
