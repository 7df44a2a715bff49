// The CDN account page and its editor through the route, and the Cloudflare account chooser in the forms its
// three callers use it.
#include "servers/CdnAccountDialog.h"
#include "servers/CdnAccountPage.h"
#include "servers/CloudflareAccountChooser.h"
#include "servers/SshCdnTestUtil.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/ListPickerDialog.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTreeWidget>
#include "support/TestMain.h"

using namespace drive;

namespace {

// Answers each launch with false, which stands for a browser that would not open, so the token
// link test can reach the error message.
struct FailingLauncher : platform::UrlLauncher {
    bool launch(const QUrl&) override { return false; }
};

// Builds one account record in the shape the replies carry: mail and key sit inside "api", beside
// id, base and name. It serves both as an entry of "account_list" and as the "account" of a save
// reply. The key defaults to "gk" for tests that do not look at it.
Json account(int id, const char* name, const char* mail, const char* key = "gk")
{
    return Json{{"id", id}, {"base", "Cloudflare"}, {"name", name}, {"api", {{"account", mail}, {"key", key}}}};
}

// The three callers of the chooser, as one answer: the id handed back, kNone for "nothing".
constexpr qint64 kNone = -999;
// Brings the three choosers to one return type so the same test body can run over all of them.
// Caller 0 answers with an optional, whose empty state becomes kNone; callers 1 and 2 answer with
// a plain id. Since 0 is a real answer of those two, the sentinel has to be a value the tests use
// for no account, hence -999. The owner is a raw pointer and must outlive the task.
QCoro::Task<qint64> runChooser(int caller, QWidget* owner, qint64 choice)
{
    if (caller == 0) {
        const std::optional<qint64> id = co_await chooseCloudflareAccount(owner, choice);
        co_return id ? *id : kNone;
    }
    if (caller == 1)
        co_return co_await chooseCloudflareAccountForAiBuild(owner, choice);
    co_return co_await chooseCloudflareAccountForInstall(owner, choice);
}

} // namespace

// Each test builds its own signed-in fixture, so scripted replies and open sheets do not carry
// over. The usual order is to script the backend first, then open the route, then wait for the
// tiles or the editor, because the page asks for its list on its own once opened. Replies scripted
// for the same method are used up in the order they were added.
class CdnAccountsTest : public QObject {
    Q_OBJECT

    static void scriptList(TestBackend& b, const Json& list) { b.script("cdn.account.search", okReply({{"account_list", list}})); }
    // Gives one "name/mail" text per tile in tiles() order, so a single list comparison checks the
    // number of tiles, their order and both texts.
    static QStringList tileTexts(CdnAccountPage* p)
    {
        QStringList out;
        for (QWidget* t : p->tiles())
            out << named<TextView>(t, "accountName")->text() + "/" + named<TextView>(t, "accountMail")->text();
        return out;
    }
    // Null unless the topmost sheet is the account editor. While the typed delete confirmation
    // lies above the editor this gives null too, so a test that goes through the confirmation
    // keeps its own pointer.
    static CdnAccountDialog* editor() { return qobject_cast<CdnAccountDialog*>(topSheet()); }
    // Clicks the edit button of the tile at the given position and waits for the editor. The index
    // is a position, not an account id, and the tile must already be there, so callers wait for
    // the list when it matters.
    static void openEditor(CdnAccountPage* p, int index)
    {
        click(withRole(p->tiles()[index], "editAccount"));
        QTRY_VERIFY(editor());
    }
    // Waits for a chooser and takes its answer. The QVERIFY macros return without a value and do
    // not fit a function returning qint64, so a chooser that hangs for 10 s ends the whole program
    // through qFatal.
    static qint64 finished(QCoro::Task<qint64>& task)
    {
        if (!QTest::qWaitFor([&] { return task.isReady(); }, 10000))
            qFatal("chooser did not finish");
        // The task is ready here, so this returns without a further wait. It is moved from, so
        // finished() can be called once per task.
        return QCoro::waitFor(std::move(task));
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    // Runs after each test, a failed one included. The launcher set by the token link test is a
    // local of that test, so the global pointer must be cleared before another test could use it.
    void cleanup()
    {
        uitest::dismissOverlay();
        platform::plugins().urlLauncher = nullptr;
    }

    void tilesAndEmptyPlaceholder();
    void addSavesANewAccount();
    void editTakesTheSavedRecordOnly();
    void deleteNeedsTheTypedConfirmation();
    void tokenLinkSaysOpenedOnlyWhenItOpened();
    // The rows carry just an index. The key "x" does not matter here, because names and order are
    // the same for any key; the test builds the answers again with the key its page reads.
    void badListReplies_data() { addBadReplyRows(); }
    void badListReplies();

    void chooserWithAccounts_data();
    void chooserWithAccounts();
    void chooserInlineFormSavesAndPicks_data();
    void chooserInlineFormSavesAndPicks();
    void chooserListFailure_data();
    void chooserListFailure();
};

void CdnAccountsTest::tilesAndEmptyPlaceholder()
{
    signin::SignedIn f;
    // The two scripts are used in order: the first opening gets two accounts, the second gets an
    // empty list and so shows the placeholder.
    scriptList(f.backend, Json::array({account(1, "主账号", "a@x.org"), account(2, "备用", "b@x.org")}));
    scriptList(f.backend, Json::array()); // for the second opening
    auto* p = f.open<CdnAccountPage>("/site/cdn");
    QVERIFY(p);
    QTRY_COMPARE(tileTexts(p), (QStringList{"主账号/a@x.org", "备用/b@x.org"}));
    snapshot(f.window->root.get(), "cdn_page");
    QCOMPARE(p->scaffold()->titleView()->text(), QString("CDN加速"));
    auto* add = qobject_cast<QPushButton*>(withRole(p, "addAccount"));
    QCOMPARE(add->text(), QString("新增"));
    QCOMPARE(add->toolTip(), QString("新增Api"));
    for (QWidget* t : p->tiles()) {
        QTRY_VERIFY(t->width() <= 300);
        // Tiles keep a width to height ratio of 3 to 1, with 3 pixels of slack for rounding: 300
        // by 99 passes (300 - 297 = 3), 300 by 98 does not (6).
        QTRY_VERIFY(qAbs(t->width() - 3 * t->height()) <= 3);
    }
    // The edit button sits in the tile's top-right corner.
    QWidget* edit = withRole(p->tiles()[0], "editAccount");
    QTRY_COMPARE(edit->size(), QSize(18, 18));
    // QRect's right edge is its last pixel, x + width - 1. In a tile 300 wide the 18 pixel button
    // must start at x 279 and end at 296, which leaves 3 free pixels on the right, the same as
    // above it.
    QTRY_COMPARE(edit->geometry().topRight(), QPoint(p->tiles()[0]->width() - 4, 3));

    // Accounts of every provider: "base" goes as one empty field.
    const auto search = sent(f.backend, "cdn.account.search").first();
    // The expected value is a list holding one empty entry, not an empty list, so leaving the
    // field out would fail.
    QCOMPARE(search.values("base"), QList<QByteArray>{QByteArray()});

    p = f.open<CdnAccountPage>("/site/cdn");
    QVERIFY(p);
    QTRY_COMPARE(named<EmptyPlaceholder>(p, "emptyPlaceholder")->title(), QString("暂无API，点击右上角新增。"));
    QTRY_VERIFY(named<EmptyPlaceholder>(p, "emptyPlaceholder")->isVisible());
}

void CdnAccountsTest::addSavesANewAccount()
{
    signin::SignedIn f;
    scriptList(f.backend, Json::array({account(1, "主账号", "a@x.org")}));
    // The reply carries a name the form never sends, so the tile check further down shows that the
    // tile is built from the backend's record and not from the typed fields.
    f.backend.script("cdn.account.save", okReply({{"account", account(5, "Cloudflare new", "  ")}}));
    auto* p = f.open<CdnAccountPage>("/site/cdn");
    QVERIFY(p);
    click(withRole(p, "addAccount"));
    QTRY_VERIFY(editor());
    CdnAccountDialog* d = editor();
    QCOMPARE(d->title(), QString("新增Cloudflare"));
    snapshot(f.window->root.get(), "cdn_editor_new");
    QVERIFY(named<QPushButton>(d, "cancelButton"));
    QVERIFY(!named<QPushButton>(d, "deleteButton"));
    QCOMPARE(named<FormTextField>(d, "keyField")->lineEdit()->echoMode(), QLineEdit::Password);
    // With both fields empty the check stops at the key and sends nothing, which the save count of
    // 0 confirms.
    click(named<QPushButton>(d, "submitButton"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请输入API令牌"));
    QVERIFY(uitest::dismissOverlay());
    QCOMPARE(f.backend.count("cdn.account.save"), 0);
    // Spaces are taken as typed.
    typeInto(named<FormTextField>(d, "accountField"), "  ");
    typeInto(named<FormTextField>(d, "keyField"), "global-key");
    click(named<QPushButton>(d, "submitButton"));
    QTRY_COMPARE(f.backend.count("cdn.account.save"), 1);
    const auto r = sent(f.backend, "cdn.account.save").first();
    // Id 0 marks a new account; an edit sends the account's own id instead.
    QCOMPARE(r.field("id"), QByteArray("0"));
    QCOMPARE(r.field("base"), QByteArray("Cloudflare"));
    // The name must be present in the request and empty. Checking both keeps an omitted field
    // apart from an empty one.
    QVERIFY(r.has("name"));
    QCOMPARE(r.field("name"), QByteArray());
    // "api" is JSON text inside a single form field. It is parsed before comparing, so spacing
    // does not matter, and text that does not parse becomes a null value that cannot match.
    QCOMPARE(json::parse(r.field("api").toStdString()).value_or(Json()), (Json{{"account", "  "}, {"key", "global-key"}}));
    QTRY_COMPARE(sheetCount(), 0);
    // The new account's tile comes first, named as the backend named it.
    QTRY_COMPARE(tileTexts(p), (QStringList{"Cloudflare new/  ", "主账号/a@x.org"}));

    // "取消" closes a new account's editor without anything.
    click(withRole(p, "addAccount"));
    QTRY_VERIFY(editor());
    click(named<QPushButton>(editor(), "cancelButton"));
    QVERIFY(uitest::settle());
    QCOMPARE(p->tiles().size(), 2);
}

void CdnAccountsTest::editTakesTheSavedRecordOnly()
{
    signin::SignedIn f;
    scriptList(f.backend, Json::array({account(1, "主账号", "a@x.org", "k1")}));
    // The first save is refused and the second accepted, so the test can show the list before and
    // after a save that counts.
    f.backend.script("cdn.account.save", signin::failure(1, "密钥无效"));
    f.backend.script("cdn.account.save", okReply({{"account", account(1, "主账号", "new@x.org", "k1")}}));
    auto* p = f.open<CdnAccountPage>("/site/cdn");
    QVERIFY(p);
    openEditor(p, 0);
    CdnAccountDialog* d = editor();
    QCOMPARE(d->title(), QString("修改Cloudflare"));
    QCOMPARE(named<FormTextField>(d, "accountField")->text(), QString("a@x.org"));
    QCOMPARE(named<FormTextField>(d, "keyField")->text(), QString("k1"));
    snapshot(f.window->root.get(), "cdn_editor_edit");
    typeInto(named<FormTextField>(d, "accountField"), "new@x.org");
    click(named<QPushButton>(d, "submitButton"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("密钥无效"));
    QVERIFY(uitest::dismissOverlay());
    // A refused save must leave the same editor open, which is also why d can still be used to
    // close it.
    QVERIFY(!d->isFinished());
    click(d->closeButton());
    QVERIFY(uitest::settle());
    // What the refused save held never reached the list.
    QCOMPARE(tileTexts(p), QStringList{"主账号/a@x.org"});

    // The first editor was closed, so this one is looked up afresh through editor() and d is not
    // used again.
    openEditor(p, 0);
    typeInto(named<FormTextField>(editor(), "accountField"), "new@x.org");
    click(named<QPushButton>(editor(), "submitButton"));
    QTRY_COMPARE(sheetCount(), 0);
    // Two saves were sent by now, and last() picks the accepted one. It carries the id of the
    // existing account and its unchanged name.
    const auto r = sent(f.backend, "cdn.account.save").last();
    QCOMPARE(r.field("id"), QByteArray("1"));
    QCOMPARE(r.field("name"), QByteArray("主账号"));
    // The whole "api" object is sent, so the untouched key "k1" goes along with the new mail.
    QCOMPARE(json::parse(r.field("api").toStdString()).value_or(Json()), (Json{{"account", "new@x.org"}, {"key", "k1"}}));
    QTRY_COMPARE(tileTexts(p), QStringList{"主账号/new@x.org"});
}

void CdnAccountsTest::deleteNeedsTheTypedConfirmation()
{
    signin::SignedIn f;
    scriptList(f.backend, Json::array({account(1, "主账号", "a@x.org"), account(2, "备用", "b@x.org")}));
    f.backend.script("cdn.account.delete", signin::failure(1, "账号使用中"));
    f.backend.script("cdn.account.delete", okReply());
    auto* p = f.open<CdnAccountPage>("/site/cdn");
    QVERIFY(p);
    // Position 1 is the account with id 2, which the delete request is checked for below.
    openEditor(p, 1);
    CdnAccountDialog* d = editor();
    click(named<QPushButton>(d, "deleteButton"));
    QTRY_VERIFY(topSheet() && topSheet()->objectName() == "typedDeleteConfirm");
    QCOMPARE(named<TextView>(topSheet(), "deleteQuestion")->text(),
             QString("该操作将永久删除 当前Cloudflare账号，且无法撤销。是否继续该操作？"));
    // Declining leaves the editor open.
    click(named<IconButton>(topSheet(), "alertCloseIcon"));
    // QTRY_COMPARE wants both sides to have the same type, hence the cast. Comparing pointers
    // proves that the same editor is back on top, not a new one.
    QTRY_COMPARE(topSheet(), static_cast<DialogSheet*>(d));
    QCOMPARE(f.backend.count("cdn.account.delete"), 0);

    click(named<QPushButton>(d, "deleteButton"));
    QTRY_VERIFY(topSheet() && topSheet()->objectName() == "typedDeleteConfirm");
    typeInto(named<FormTextField>(topSheet(), "deleteConfirmField"), "确认删除");
    click(named<QPushButton>(topSheet(), "deleteButton"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("账号使用中"));
    QCOMPARE(sent(f.backend, "cdn.account.delete").first().field("id"), QByteArray("2"));
    // After a refused delete the confirmation is gone but the editor stays, so the third round can
    // start from the same dialog.
    QVERIFY(!d->isFinished());
    QVERIFY(uitest::dismissOverlay());

    click(named<QPushButton>(d, "deleteButton"));
    QTRY_VERIFY(topSheet() && topSheet()->objectName() == "typedDeleteConfirm");
    typeInto(named<FormTextField>(topSheet(), "deleteConfirmField"), "确认删除");
    click(named<QPushButton>(topSheet(), "deleteButton"));
    QTRY_COMPARE(sheetCount(), 0);
    QTRY_COMPARE(tileTexts(p), QStringList{"主账号/a@x.org"}); // the tile leaves after the sheet
}

void CdnAccountsTest::tokenLinkSaysOpenedOnlyWhenItOpened()
{
    signin::SignedIn f;
    scriptList(f.backend, Json::array());
    signin::RecordingLauncher launcher;
    platform::plugins().urlLauncher = &launcher;
    auto* p = f.open<CdnAccountPage>("/site/cdn");
    QVERIFY(p);
    click(withRole(p, "addAccount"));
    QTRY_VERIFY(editor());
    click(named<TextView>(editor(), "tokenLink"));
    // Comparing the whole list also proves that one click launched one address.
    QTRY_COMPARE(launcher.launched, QList<QUrl>{QUrl("https://dash.cloudflare.com/profile/api-tokens")});
    QTRY_COMPARE(OverlayLayer::currentForm(), QString("success"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("已在浏览器打开"));
    QVERIFY(uitest::dismissOverlay());

    // With a launcher that fails, the success message must not appear; the error has to contain
    // the host of the address.
    FailingLauncher failing;
    platform::plugins().urlLauncher = &failing;
    click(named<TextView>(editor(), "tokenLink"));
    QTRY_COMPARE(OverlayLayer::currentForm(), QString("error"));
    QTRY_VERIFY(OverlayLayer::currentText().contains("dash.cloudflare.com"));
}

void CdnAccountsTest::badListReplies()
{
    QFETCH(int, kind);
    // Builds the answers with this page's list key, so the wrong type and the list of scalars land
    // where the page reads its accounts. None of the entries 1, "x", null and [] may become a
    // tile.
    const BadReply bad = badReplies("account_list")[kind];
    signin::SignedIn f;
    f.backend.script("cdn.account.search", bad.answer);
    auto* p = f.open<CdnAccountPage>("/site/cdn");
    QVERIFY(p);
    QVERIFY(settledAfter(bad.failure));
    QVERIFY(p->tiles().isEmpty());
    QTRY_VERIFY(named<EmptyPlaceholder>(p, "emptyPlaceholder")->isVisible());
    QVERIFY(uitest::dismissOverlay());
    // After a bad reply the page must still be usable, so the editor has to open.
    click(withRole(p, "addAccount"));
    QTRY_VERIFY(editor());
}

void CdnAccountsTest::chooserWithAccounts_data()
{
    QTest::addColumn<int>("caller");
    QTest::addColumn<bool>("pick");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("site list, pick") << 0 << true << qint64(2);
    // All rows start with account 1 chosen. Closing the picker gives "nothing" for caller 0, but 0
    // for the other two, which differs from both the old choice 1 and the pickable 2.
    QTest::newRow("site list, closed") << 0 << false << kNone;
    QTest::newRow("ai build, pick") << 1 << true << qint64(2);
    QTest::newRow("ai build, closed clears the choice") << 1 << false << qint64(0);
    QTest::newRow("install, pick") << 2 << true << qint64(2);
    QTest::newRow("install, closed clears the choice") << 2 << false << qint64(0);
}

void CdnAccountsTest::chooserWithAccounts()
{
    QFETCH(int, caller);
    QFETCH(bool, pick);
    QFETCH(qint64, expected);
    signin::SignedIn f;
    scriptList(f.backend, Json::array({account(1, "主账号", "a@x.org"), account(2, "", "b@x.org")}));
    auto* p = f.open<CdnAccountPage>("/site/cdn");
    QVERIFY(p);
    // A QCoro task runs from the call up to its first real wait, so the picker comes up while the
    // event loop turns in the next line.
    auto task = runChooser(caller, p, 1);
    QTRY_VERIFY(qobject_cast<ListPickerDialog*>(topSheet()));
    auto* picker = qobject_cast<ListPickerDialog*>(topSheet());
    QCOMPARE(picker->title(), QString("选择Cloudflare"));
    QCOMPARE(picker->nodeKeys(), (QStringList{"1", "2"}));
    QCOMPARE(picker->selectedKey(), QString("1"));
    QVERIFY(!picker->hint());
    if (caller == 0 && pick)
        snapshot(f.window->root.get(), "cloudflare_chooser_list");
    // An account without a name is listed by its e-mail account.
    QCOMPARE(picker->tree()->topLevelItem(1)->text(0), QString("b@x.org"));
    // The click below is aimed at a position inside the tree, so any overlay above the picker has
    // to be gone first.
    QTRY_VERIFY(!isOverlayShowing());
    if (pick) {
        // visualItemRect is in viewport coordinates, so the click goes to the viewport and not to
        // the tree itself. Row 1 is account 2.
        const QRect r = picker->tree()->visualItemRect(picker->tree()->topLevelItem(1));
        QTest::mouseClick(picker->tree()->viewport(), Qt::LeftButton, {}, r.center());
    } else {
        click(picker->closeButton());
    }
    QCOMPARE(finished(task), expected);
}

void CdnAccountsTest::chooserInlineFormSavesAndPicks_data()
{
    QTest::addColumn<int>("caller");
    QTest::newRow("site list") << 0;
    QTest::newRow("ai build") << 1;
    QTest::newRow("install") << 2;
}

void CdnAccountsTest::chooserInlineFormSavesAndPicks()
{
    QFETCH(int, caller);
    signin::SignedIn f;
    scriptList(f.backend, Json::array());
    f.backend.script("cdn.account.save", signin::failure(1, "验证失败"));
    f.backend.script("cdn.account.save", okReply({{"account", account(8, "Cloudflare c@x.org", "c@x.org")}}));
    auto* p = f.open<CdnAccountPage>("/site/cdn");
    QVERIFY(p);
    auto task = runChooser(caller, p, 0);
    QTRY_VERIFY(qobject_cast<ListPickerDialog*>(topSheet()));
    auto* picker = qobject_cast<ListPickerDialog*>(topSheet());
    QCOMPARE(picker->title(), QString("设置Cloudflare"));
    // With no accounts the picker shows this form in place of the list.
    auto* form = qobject_cast<CloudflareInlineForm*>(picker->emptyView());
    QVERIFY(form);
    QVERIFY(named<TextView>(form, "tokenLink"));
    if (caller == 0)
        snapshot(f.window->root.get(), "cloudflare_chooser_form");
    click(named<QPushButton>(form, "submitButton"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请输入账号和密钥"));
    QTRY_COMPARE(OverlayLayer::currentForm(), QString("info"));
    QVERIFY(uitest::dismissOverlay());
    typeInto(named<FormTextField>(form, "accountField"), "c@x.org");
    typeInto(named<FormTextField>(form, "keyField"), "ck");
    QCOMPARE(named<FormTextField>(form, "keyField")->lineEdit()->echoMode(), QLineEdit::Password);
    // A refused save keeps the picker open with what was typed.
    click(named<QPushButton>(form, "submitButton"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("验证失败"));
    QVERIFY(!picker->isFinished());
    QVERIFY(uitest::dismissOverlay());
    // Nothing is typed again before the second try, so the request checked below also proves that
    // the fields kept their text.
    click(named<QPushButton>(form, "submitButton"));
    // The chooser hands back id 8 from the save reply, without a second step of picking the new
    // account.
    QCOMPARE(finished(task), qint64(8));
    const auto r = sent(f.backend, "cdn.account.save").last();
    QCOMPARE(r.field("id"), QByteArray("0"));
    QCOMPARE(r.field("base"), QByteArray("Cloudflare"));
    QCOMPARE(r.field("name"), QByteArray());
    QCOMPARE(json::parse(r.field("api").toStdString()).value_or(Json()), (Json{{"account", "c@x.org"}, {"key", "ck"}}));
    QTRY_COMPARE(sheetCount(), 0);
    QTRY_VERIFY(!isOverlayShowing());
}

void CdnAccountsTest::chooserListFailure_data()
{
    QTest::addColumn<int>("caller");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("site list") << 0 << kNone;
    // A list that cannot be read is not a decision by the user: the starting choice 5 survives,
    // while closing an opened picker would give 0.
    QTest::newRow("ai build keeps its choice") << 1 << qint64(5);
    QTest::newRow("install keeps its choice") << 2 << qint64(5);
}

void CdnAccountsTest::chooserListFailure()
{
    QFETCH(int, caller);
    QFETCH(qint64, expected);
    signin::SignedIn f;
    // The page uses the first reply for its own list, so the refusal is left for the chooser's
    // request. Swapping the two scripts would make the page fail instead.
    scriptList(f.backend, Json::array());
    f.backend.script("cdn.account.search", signin::failure(1, "服务不可用"));
    auto* p = f.open<CdnAccountPage>("/site/cdn");
    QVERIFY(p);
    auto task = runChooser(caller, p, 5);
    QCOMPARE(finished(task), expected);
    // An information message, and no picker.
    QTRY_COMPARE(OverlayLayer::currentForm(), QString("info"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("服务不可用"));
    QCOMPARE(sheetCount(), 0);
}

TV_TEST_MAIN(CdnAccountsTest)
#include "test_cdn_accounts.moc"
