// The key pair page and dialog through the route: tiles, import and generation, renaming, the typed delete, and
// the bad replies of the list.
#include "servers/SshKeyPage.h"
#include "servers/SshKeyPairDialog.h"
#include "servers/SshCdnTestUtil.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QAction>
#include <QClipboard>
#include <QTextBlock>
#include <QGuiApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include "support/TestMain.h"

using namespace drive;

// Tests of the key page at its route. Each test builds its own signed-in window and backend as a
// local, so nothing carries over between tests. Answers are scripted before the page opens,
// because opening it sends ssh.search; two answers scripted for one request name are given out in
// order, which the refused-then-accepted tests rely on.
class SshKeysTest : public QObject {
    Q_OBJECT

    static Json keyPair(int id, const char* name, const std::string& priv = "PRIV", const char* pub = "PUB")
    {
        // The id becomes the second digit of the day, so it has to lie between 1 and 9 to give a
        // valid date.
        return Json{{"id", id}, {"name", name}, {"create_time", "2026-01-0" + std::to_string(id) + " 10:00:00"},
                    {"private_key", priv}, {"public_key", pub}};
    }
    // Adds one answer to the script rather than setting a lasting list, so a test that opens the
    // page twice with different lists calls it twice.
    static void scriptList(TestBackend& b, const Json& list) { b.script("ssh.search", okReply({{"ssh_list", list}})); }
    static QStringList tileNames(SshKeyPage* p)
    {
        QStringList out;
        for (QWidget* t : p->tiles())
            out << named<TextView>(t, "keyName")->text();
        return out;
    }
    // Null when no sheet is open or when the top one is of another kind, so it also serves as the
    // condition to wait for. It looks the sheet up again on each call, which matters once a dialog
    // has been closed and another opened.
    static SshKeyPairDialog* dialog() { return qobject_cast<SshKeyPairDialog*>(topSheet()); }
    static void openAdd(SshKeyPage* p)
    {
        click(withRole(p, "addKeyPair"));
        QTRY_VERIFY(dialog());
    }
    // Triggers the menu's action directly, so no popup has to be opened and clicked. The checks
    // return from this helper alone; a calling test carries on and fails at its next wait.
    static void deleteFromMenu(QWidget* tile)
    {
        auto* button = qobject_cast<QToolButton*>(withRole(tile, "keyMenu"));
        QVERIFY(button && button->menu());
        QAction* del = button->menu()->findChild<QAction*>("deleteAction");
        QVERIFY(del);
        QCOMPARE(del->text(), QString("删除"));
        del->trigger();
    }
    // Waits for the confirmation, fills in the text and presses the button. It may be called again
    // on a sheet that has refused the text, as the delete test does after a wrong phrase.
    static void confirmTyped(const QString& text)
    {
        QTRY_VERIFY(topSheet() && topSheet()->objectName() == "typedDeleteConfirm");
        typeInto(named<FormTextField>(topSheet(), "deleteConfirmField"), text);
        click(named<QPushButton>(topSheet(), "deleteButton"));
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    // Clears just the overlay; the window and backend of a test are locals and are already gone
    // when this runs.
    void cleanup() { uitest::dismissOverlay(); }

    void tilesAndEmptyPlaceholder();
    void addByImport();
    void addByGenerationRefreshesBothKeys();
    void generationFailureRefusesTheSave();
    void fieldChecksRefuseBeforeSending_data();
    void fieldChecksRefuseBeforeSending();
    void editRenamesOnlyWhenSaved();
    void storedKeysOpenAtTheirFirstLine();
    void deleteNeedsTheTypedConfirmation();
    void badListReplies_data() { addBadReplyRows(); }
    void badListReplies();
    void slowListWhilePageCloses();
};

void SshKeysTest::tilesAndEmptyPlaceholder()
{
    signin::SignedIn f;
    scriptList(f.backend, Json::array({keyPair(1, "deploy"), keyPair(2, "backup"), keyPair(3, "ci")}));
    scriptList(f.backend, Json::array()); // for the second opening
    auto* p = f.open<SshKeyPage>("/site/rsa");
    QVERIFY(p);
    QTRY_COMPARE(tileNames(p), (QStringList{"deploy", "backup", "ci"}));
    // Tile 1 is the pair with id 2, whose creation time therefore falls on day 02.
    QCOMPARE(named<TextView>(p->tiles()[1], "keyCreated")->text().remove(QChar(0x200B)), QString("创建于 2026-01-02 10:00:00"));
    snapshot(f.window->root.get(), "ssh_key_page");
    QCOMPARE(p->scaffold()->titleView()->text(), QString("RSA密钥对"));
    QTRY_VERIFY(!named<EmptyPlaceholder>(p, "emptyPlaceholder")->isVisible());
    // The height is fixed and the width has an upper limit. Both are retried because the layout
    // may still be settling when the names are already there.
    for (QWidget* t : p->tiles()) {
        QTRY_COMPARE(t->height(), 80);
        QTRY_VERIFY(t->width() <= 300);
    }

    // Opens the route again, which uses up the second, empty list. The old page pointer is
    // replaced, as it belongs to the previous opening.
    p = f.open<SshKeyPage>("/site/rsa");
    QVERIFY(p);
    auto* empty = named<EmptyPlaceholder>(p, "emptyPlaceholder");
    QTRY_VERIFY(empty->isVisible());
    QCOMPARE(empty->title(), QString("您还没有添加密钥对"));
    QCOMPARE(empty->subtitle(), QString("点击右上角的\"+\""));
    snapshot(f.window->root.get(), "ssh_key_page_empty");
    QVERIFY(p->tiles().isEmpty());
}

void SshKeysTest::addByImport()
{
    signin::SignedIn f;
    scriptList(f.backend, Json::array({keyPair(1, "deploy")}));
    f.backend.script("ssh.add", okReply({{"ssh", keyPair(9, "web", "sealed")}}));
    auto* p = f.open<SshKeyPage>("/site/rsa");
    QVERIFY(p);
    openAdd(p);
    SshKeyPairDialog* d = dialog();
    QCOMPARE(d->title(), QString("添加密钥对"));
    // A new pair starts in import mode: the field for pasting a key shows and the field for a
    // generated public key does not.
    QVERIFY(named<QPushButton>(d, "importChoice")->property("selected").toBool());
    QVERIFY(!named<QPushButton>(d, "makeChoice")->property("selected").toBool());
    QTRY_VERIFY(named<FormTextField>(d, "importKeyField")->isVisible());
    QTRY_VERIFY(!named<FormTextField>(d, "publicKeyField")->isVisible());
    snapshot(f.window->root.get(), "ssh_dialog_import");
    typeInto(named<FormTextField>(d, "nameField"), "web");
    typeInto(named<FormTextField>(d, "importKeyField"), "-----BEGIN KEY-----\nabc");
    click(named<QPushButton>(d, "submitButton"));
    QTRY_COMPARE(f.backend.count("ssh.add"), 1);
    const auto r = sent(f.backend, "ssh.add").first();
    QCOMPARE(r.field("name"), QByteArray("web"));
    // An imported key goes out as typed, line break included, unlike a generated one, which is
    // sent in its sealed form.
    QCOMPARE(r.field("private_key"), QByteArray("-----BEGIN KEY-----\nabc"));
    QTRY_COMPARE(sheetCount(), 0);
    // The saved pair shows as the last tile without a reload.
    QTRY_COMPARE(tileNames(p), (QStringList{"deploy", "web"}));
    // The one list request is the one from opening the page, so the new tile does not come from a
    // second load.
    QCOMPARE(f.backend.count("ssh.search"), 1);
}

void SshKeysTest::addByGenerationRefreshesBothKeys()
{
    signin::SignedIn f;
    scriptList(f.backend, Json::array());
    // The backend protects the private key with the per-sign-in key.
    f.backend.script("rsa.make", okReply({{"private_key", signin::seal("PRIV-1", f.key)}, {"public_key", "PUB-1"}}));
    f.backend.script("rsa.make", okReply({{"private_key", signin::seal("PRIV-2", f.key)}, {"public_key", "PUB-2"}}));
    f.backend.script("ssh.add", okReply({{"ssh", keyPair(4, "gen")}}));
    auto* p = f.open<SshKeyPage>("/site/rsa");
    QVERIFY(p);
    openAdd(p);
    SshKeyPairDialog* d = dialog();
    // Choosing generation asks for a pair at once, without a further button.
    click(named<QPushButton>(d, "makeChoice"));
    QTRY_COMPARE(f.backend.count("rsa.make"), 1);
    QTRY_COMPARE(named<FormTextField>(d, "publicKeyField")->text(), QString("PUB-1"));
    // The reply carries this key sealed with the sign-in key, and the field shows it opened.
    QTRY_COMPARE(named<FormTextField>(d, "privateKeyField")->text(), QString("PRIV-1"));
    QTRY_VERIFY(named<QPushButton>(d, "makeChoice")->property("selected").toBool());
    QTRY_VERIFY(named<TextView>(d, "copyNote")->isVisible());
    QTRY_VERIFY(!named<FormTextField>(d, "importKeyField")->isVisible());
    // The overlay of the first generation has to be gone before the next click can reach the
    // button.
    QTRY_VERIFY(!isOverlayShowing());

    // A second generation replaces both keys on screen as well as in the record.
    click(named<QPushButton>(d, "makeChoice"));
    QTRY_COMPARE(named<FormTextField>(d, "publicKeyField")->text(), QString("PUB-2"));
    QTRY_COMPARE(named<FormTextField>(d, "privateKeyField")->text(), QString("PRIV-2"));
    QTRY_VERIFY(!isOverlayShowing());
    // A click on a generated key copies it. Clipboard and message are both checked, and the
    // message is dismissed so that the next check sees that of the other key.
    click(named<FormTextField>(d, "publicKeyField")->input());
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), QString("PUB-2"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("RSA公钥已成功复制到粘贴板"));
    QVERIFY(uitest::dismissOverlay());
    // The private key sits in a multi-line editor. A scrolling text widget receives its mouse
    // events on the viewport, so the click goes there and not to the editor itself.
    click(named<FormTextField>(d, "privateKeyField")->textEdit()->viewport());
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), QString("PRIV-2"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("RSA私钥已成功复制到粘贴板"));
    QVERIFY(uitest::dismissOverlay());

    typeInto(named<FormTextField>(d, "nameField"), "gen");
    snapshot(f.window->root.get(), "ssh_dialog_generated");
    click(named<QPushButton>(d, "submitButton"));
    QTRY_COMPARE(f.backend.count("ssh.add"), 1);
    const auto r = sent(f.backend, "ssh.add").first();
    QCOMPARE(r.field("public_key"), QByteArray("PUB-2"));
    // Although the field shows the opened text, the sealed form is what gets sent. The comparison
    // relies on seal() giving the same result for the same text and key.
    QCOMPARE(r.field("private_key"), QByteArray::fromStdString(signin::seal("PRIV-2", f.key)));
    QTRY_COMPARE(tileNames(p), QStringList{"gen"});
}

void SshKeysTest::generationFailureRefusesTheSave()
{
    signin::SignedIn f;
    scriptList(f.backend, Json::array());
    f.backend.script("rsa.make", signin::failure(1, "生成失败"));
    auto* p = f.open<SshKeyPage>("/site/rsa");
    QVERIFY(p);
    openAdd(p);
    SshKeyPairDialog* d = dialog();
    click(named<QPushButton>(d, "makeChoice"));
    QTRY_COMPARE(OverlayLayer::currentForm(), QString("error"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("生成失败"));
    QVERIFY(uitest::dismissOverlay());
    // With a name filled in, the missing key is the one reason left to refuse the save. The
    // message differs from the one for an empty import field, because the dialog is in generation
    // mode.
    typeInto(named<FormTextField>(d, "nameField"), "x");
    click(named<QPushButton>(d, "submitButton"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("RSA私钥不正确"));
    QCOMPARE(OverlayLayer::currentForm(), QString("error"));
    QCOMPARE(f.backend.count("ssh.add"), 0);
    QVERIFY(!d->isFinished());
}

// Each row leaves exactly one field empty and fills the other, so the message belongs to that one
// check.
void SshKeysTest::fieldChecksRefuseBeforeSending_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("message");
    QTest::newRow("no name") << "" << "KEY" << "请输入密钥对名称";
    QTest::newRow("no key") << "web" << "" << "请输入RSA私钥";
}

void SshKeysTest::fieldChecksRefuseBeforeSending()
{
    QFETCH(QString, name);
    QFETCH(QString, key);
    QFETCH(QString, message);
    signin::SignedIn f;
    scriptList(f.backend, Json::array());
    auto* p = f.open<SshKeyPage>("/site/rsa");
    QVERIFY(p);
    openAdd(p);
    SshKeyPairDialog* d = dialog();
    if (!name.isEmpty())
        typeInto(named<FormTextField>(d, "nameField"), name);
    if (!key.isEmpty())
        typeInto(named<FormTextField>(d, "importKeyField"), key);
    click(named<QPushButton>(d, "submitButton"));
    QTRY_COMPARE(OverlayLayer::currentText(), message);
    QCOMPARE(OverlayLayer::currentForm(), QString("info"));
    // Gives a request sent in spite of the message time to arrive; counting at once could miss it.
    QTest::qWait(100);
    QCOMPARE(f.backend.count("ssh.add"), 0);
}

void SshKeysTest::editRenamesOnlyWhenSaved()
{
    signin::SignedIn f;
    // The private key is sealed with this sign-in's key, since the edit dialog has to open it to
    // show CLEAR-7.
    scriptList(f.backend, Json::array({keyPair(7, "old", signin::seal("CLEAR-7", f.key), "PUB-7")}));
    f.backend.script("ssh.update", signin::failure(1, "名称重复"));
    f.backend.script("ssh.update", okReply({{"ssh", keyPair(7, "renamed", "S", "PUB-7")}}));
    auto* p = f.open<SshKeyPage>("/site/rsa");
    QVERIFY(p);
    click(p->tiles()[0]);
    QTRY_VERIFY(dialog());
    SshKeyPairDialog* d = dialog();
    QCOMPARE(d->title(), QString("编辑密钥对"));
    // Expects no such button at all: an existing pair can be renamed, but its key cannot be
    // imported or generated anew.
    QVERIFY(!named<QPushButton>(d, "importChoice"));
    QCOMPARE(named<FormTextField>(d, "privateKeyField")->text(), QString("CLEAR-7"));
    QVERIFY(named<FormTextField>(d, "privateKeyField")->textEdit()->isReadOnly());
    QCOMPARE(named<FormTextField>(d, "publicKeyField")->text(), QString("PUB-7"));
    snapshot(f.window->root.get(), "ssh_dialog_edit");

    // A refused save, then "取消": the page's record keeps its name.
    typeInto(named<FormTextField>(d, "nameField"), "renamed");
    click(named<QPushButton>(d, "submitButton"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("名称重复"));
    QVERIFY(uitest::dismissOverlay());
    click(named<QPushButton>(d, "cancelButton"));
    QVERIFY(uitest::settle());
    // The tile and the record behind it are both checked. A dialog that wrote the new name into
    // the page's record before the server agreed would leave "renamed" behind after the cancel.
    QCOMPARE(tileNames(p), QStringList{"old"});
    QCOMPARE(textOf(p->state().keyPairs[0], "name"), std::string("old"));

    click(p->tiles()[0]);
    QTRY_VERIFY(dialog());
    // The dialog is looked up again, because d points to the one that was cancelled.
    typeInto(named<FormTextField>(dialog(), "nameField"), "renamed");
    click(named<QPushButton>(dialog(), "submitButton"));
    QTRY_COMPARE(sheetCount(), 0);
    // The last request is the accepted one; the first was refused. The id travels in two fields,
    // ssh_id and id.
    const auto r = sent(f.backend, "ssh.update").last();
    QCOMPARE(r.field("ssh_id"), QByteArray("7"));
    QCOMPARE(r.field("id"), QByteArray("7"));
    QCOMPARE(r.field("name"), QByteArray("renamed"));
    QTRY_COMPARE(tileNames(p), QStringList{"renamed"});
}

// The read-only key fields of a stored pair open at their BEGIN line, not scrolled down to their END line.
void SshKeysTest::storedKeysOpenAtTheirFirstLine()
{
    signin::SignedIn f;
    // Builds a text of 27 lines, a BEGIN line, 25 numbered ones and an END line, so that it is
    // taller than the field.
    auto keyText = [](const char* kind) {
        QStringList lines{QStringLiteral("-----BEGIN %1-----").arg(kind)};
        for (int i = 0; i < 25; ++i)
            lines << QStringLiteral("MIIEowIBAAKCAQEA%1xYz0123456789abcdefghijklmnopqrstuvwxyzABCDEFGH").arg(i, 2, 10, QLatin1Char('0'));
        lines << QStringLiteral("-----END %1-----").arg(kind);
        return lines.join('\n');
    };
    const QString priv = keyText("RSA PRIVATE KEY");
    const QString pub = keyText("PUBLIC KEY");
    // The pointer from c_str() belongs to a temporary string that lives until the end of this
    // statement. That is enough, because keyPair() copies the text into the record during the
    // call.
    scriptList(f.backend, Json::array({keyPair(7, "deploy", signin::seal(priv, f.key), pub.toStdString().c_str())}));
    auto* p = f.open<SshKeyPage>("/site/rsa");
    QVERIFY(p);
    QTRY_COMPARE(p->tiles().size(), qsizetype(1));
    click(p->tiles()[0]);
    QTRY_VERIFY(dialog());
    for (const char* name : {"privateKeyField", "publicKeyField"}) {
        auto* field = named<FormTextField>(dialog(), name);
        QVERIFY(field);
        QPlainTextEdit* e = field->textEdit();
        QCOMPARE(field->text(), QString(name) == "privateKeyField" ? priv : pub);
        // A maximum above zero proves that the text overflows the field. Without that, a scroll
        // value of 0 would hold for a short text too and show nothing.
        QTRY_VERIFY2(e->isVisible() && e->verticalScrollBar()->maximum() > 0, name);
        QCOMPARE(e->verticalScrollBar()->value(), 0);
        // Asks which line is drawn at the top left corner of the view, so it checks what is seen
        // and not just the scroll value.
        QVERIFY2(e->cursorForPosition(QPoint(2, 2)).block().text().startsWith("-----BEGIN"), name);
    }
    snapshot(f.window->root.get(), "ssh_dialog_long_keys");
}

void SshKeysTest::deleteNeedsTheTypedConfirmation()
{
    signin::SignedIn f;
    scriptList(f.backend, Json::array({keyPair(1, "deploy"), keyPair(2, "backup")}));
    // The first request is refused and the second accepted, so the same pair can be deleted twice,
    // once for each outcome.
    f.backend.script("ssh.delete", signin::failure(1, "密钥使用中"));
    f.backend.script("ssh.delete", okReply());
    auto* p = f.open<SshKeyPage>("/site/rsa");
    QVERIFY(p);
    // The "…" button draws its icon only: no drop-down arrow over it.
    auto* more = qobject_cast<IconButton*>(withRole(p->tiles()[1], "keyMenu"));
    QVERIFY(more && more->isVisible());
    QMenu* menu = more->menu();
    QVERIFY(menu);
    // The look comes from the application's style sheet, as in the running program.
    const QString sheetBefore = qApp->styleSheet();
    qApp->setStyleSheet(st::applicationStyleSheet());
    const QImage withMenu = more->grab().toImage();
    // Takes the menu off to draw the button without one. The button does not own its menu, so the
    // menu survives this and can be set again, which deleteFromMenu() needs below.
    more->setMenu(nullptr);
    const QImage bare = more->grab().toImage();
    more->setMenu(menu);
    qApp->setStyleSheet(sheetBefore);
    // The two pictures have to be equal, so having a menu must leave no mark on the button.
    QCOMPARE(withMenu, bare);
    deleteFromMenu(p->tiles()[1]);
    QTRY_VERIFY(topSheet());
    QCOMPARE(named<TextView>(topSheet(), "deleteQuestion")->text(),
             QString("该操作将永久删除 密钥「backup」，且无法撤销。是否继续该操作？"));
    snapshot(f.window->root.get(), "ssh_delete_confirm");
    // Part of the phrase is not enough: the sheet stays, and no request goes out until the full
    // phrase is typed.
    confirmTyped("删除");
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请输入确认删除"));
    QVERIFY(uitest::dismissOverlay());
    QCOMPARE(f.backend.count("ssh.delete"), 0);
    confirmTyped("确认删除");
    // Refused: the tile stays and the message shows.
    QTRY_COMPARE(OverlayLayer::currentText(), QString("密钥使用中"));
    // Tile 1 holds the pair with id 2, so this tells the id apart from the tile's position.
    QCOMPARE(sent(f.backend, "ssh.delete").first().field("ssh_id"), QByteArray("2"));
    QCOMPARE(tileNames(p), (QStringList{"deploy", "backup"}));
    QVERIFY(uitest::dismissOverlay());

    deleteFromMenu(p->tiles()[1]);
    confirmTyped("确认删除");
    QTRY_COMPARE(tileNames(p), QStringList{"deploy"});
    QTRY_VERIFY(!isOverlayShowing());
}

void SshKeysTest::badListReplies()
{
    QFETCH(int, kind);
    // The rows come from addBadReplyRows(), whose kind is an index into this list; the reply is
    // rebuilt here for the field that the key page reads.
    const BadReply bad = badReplies("ssh_list")[kind];
    signin::SignedIn f;
    f.backend.script("ssh.search", bad.answer);
    auto* p = f.open<SshKeyPage>("/site/rsa");
    QVERIFY(p);
    QVERIFY(settledAfter(bad.failure));
    QVERIFY(p->tiles().isEmpty());
    QTRY_VERIFY(named<EmptyPlaceholder>(p, "emptyPlaceholder")->isVisible());
    // The page stays usable: the add dialog opens.
    QVERIFY(uitest::dismissOverlay());
    // Opening the add dialog needs the page to respond to a click, so it fails if the bad reply
    // left the page blocked.
    openAdd(p);
}

void SshKeysTest::slowListWhilePageCloses()
{
    signin::SignedIn f;
    // The delay of 800 ms keeps the list under way while the test moves to another page. That page
    // loads a list of its own, which is why the next answer is scripted too.
    f.backend.script("ssh.search", TestBackend::json(okReply({{"ssh_list", Json::array({keyPair(1, "a")})}}), 800));
    f.backend.script("admin.search", okReply({{"admin_list", Json::array()}}));
    f.window->nav->pushAndClear("/site/rsa");
    // The loading form shows that the key page is waiting for its reply, so the page is left at
    // the moment the test is about.
    QTRY_COMPARE(OverlayLayer::currentForm(), QString("loading"));
    f.window->nav->pushAndClear("/setting/admin");
    QTRY_VERIFY(f.backend.count("ssh.search") == 1);
    QTest::qWait(1200); // lets the late reply arrive after the page has gone
    // The loading form belonged to the page that was left, so it must not stay up over the new one
    // after the late reply.
    QTRY_VERIFY(OverlayLayer::currentForm() != QLatin1String("loading"));
    // Compares the class name from the meta-object, so this source needs no header of the other
    // page. The late reply must not have replaced or closed it.
    QCOMPARE(QString::fromLatin1(f.window->top()->metaObject()->className()), QString("UserAdminPage"));
}

TV_TEST_MAIN(SshKeysTest)
#include "test_ssh_keys.moc"
