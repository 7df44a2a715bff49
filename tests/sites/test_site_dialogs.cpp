// The three dialogs the site list opens for one site, driven through their sheets: the site edit dialog's
// domain rules and group choice, the admin login dialog's addresses, copy and reset, and the package export
// dialog's cover rule, field checks, remembered developer and export.
#include "core/AppGlobals.h"
#include "core/Preferences.h"
#include "sites/SiteAdminLoginDialog.h"
#include "sites/SiteCardView.h"
#include "sites/SiteDomains.h"
#include "sites/SiteEditDialog.h"
#include "sites/SitePackageExportDialog.h"
#include "sites/SiteTestUtil.h"
#include "ui/Form.h"
#include "ui/FormDropdown.h"
#include "ui/FormTextField.h"
#include "ui/SharedButtons.h"
#include "ui/Style.h"
#include "support/DragOnto.h"
#include "support/UiTestUtil.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QRegularExpression>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include "support/TestMain.h"

using uitest::typeInto;

using namespace sitetest;
using SiteDialogsResult = std::optional<Json>;

// Tests that open a dialog on an owner page and keep the task it returns. The test waits for the
// sheet, works its fields and buttons, and finally takes the dialog's result out of the task with
// finishTask. A result without a value means the dialog was cancelled with nothing to report;
// otherwise it holds what the caller of the dialog would receive. Replies have to be scripted
// before the action that asks for them, and a task should be finished before its test ends.
class SiteDialogsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<signin::SignedIn> f;
    // The task of the pushed owner page. It is kept for the length of a test and let go in cleanup
    // before the window is.
    std::optional<QCoro::Task<Json>> shown;
    // Handed to the window's navigation when pushed, so it is not deleted here. The pointer is
    // good only between init and cleanup.
    Page* owner = nullptr;

    // Keeps the event loop turning until the dialog is done, then returns its result. The task is
    // moved from, so this works once per task. A dialog that stays open past ten seconds ends the
    // whole test program, because a helper that must return a T cannot simply stop at a failed
    // check.
    template <typename T> static T finishTask(QCoro::Task<T>& task)
    {
        if (!QTest::qWaitFor([&] { return task.isReady(); }, 10000))
            qFatal("dialog task did not finish");
        return QCoro::waitFor(std::move(task));
    }
    // Gives null when no sheet is up or when it is a different dialog, so tests can wait on it
    // until the right one appears.
    template <typename D> D* sheet() const { return qobject_cast<D*>(f->window->topSheet()); }
    static FormTextField* field(QWidget* d, const char* name) { return d->findChild<FormTextField*>(name); }
    // Only for buttons that are QPushButtons. The reset button is looked up as a plain QWidget
    // where it is needed.
    static void press(QWidget* d, const char* button)
    {
        QTest::mouseClick(d->findChild<QPushButton*>(button), Qt::LeftButton);
    }
    // Scripts both requests the edit dialog makes while loading. The site starts in group 1, the
    // first of the two, so a change to group 4 can be told from the loaded value.
    void scriptEditLoad()
    {
        f->backend.script("web.group.search",
                          okReply(Json{{"group_list", Json::array({Json{{"id", 1}, {"name", "默认分组"}},
                                                                   Json{{"id", 4}, {"name", "News"}}})}}));
        f->backend.script("web.get", okReply(Json{{"web", Json{{"id", 7}, {"domain", Json::array({"a.com", "b.com"})},
                                                              {"title", "Shop-Best"}, {"gid", 1}}}}));
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    void init()
    {
        f = std::make_unique<signin::SignedIn>();
        owner = new signin::FramedPage;
        shown.emplace(f->window->nav->pushPage(owner));
        // The dialogs are opened on this page, so a test starts only when it is on screen.
        QTRY_VERIFY(owner->isVisible());
    }
    void cleanup()
    {
        shown.reset();
        f.reset();
    }

    void domainRules_data();
    void domainRules();
    void editLoadsAndSavesJoinedDomains();
    void groupChoiceKeepsTypedText();
    void editFailures();
    void adminAddresses_data();
    void adminAddresses();
    void panelsNameTheirSite_data();
    void panelsNameTheirSite();
    void adminCopyResetAndResult();
    void adminUndecryptablePassword();
    void coverSizes_data();
    void coverSizes();
    void coverZoneTakesOnlyFiles_data();
    void coverZoneTakesOnlyFiles();
    void coverDropsRefusedBeforeAnyRequest();
    void exportChecksAndRemembersDeveloper_data();
    void exportChecksAndRemembersDeveloper();
    void exportSendsTheForm();
};

// The text is cut at semicolons and commas, half-width or full-width, and empty pieces are
// dropped. Blanks and line breaks are removed, not treated as separators. What is left is checked
// name by name and joined again with ";".
void SiteDialogsTest::domainRules_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("joined");   // empty: refused
    QTest::addColumn<QString>("message");
    QTest::newRow("semicolons") << "a.com;b.com" << "a.com;b.com" << "";
    QTest::newRow("full-width and commas") << "a.com；b.com，c.com,d.com" << "a.com;b.com;c.com;d.com" << "";
    QTest::newRow("empty pieces dropped") << "a.com;;b.com;" << "a.com;b.com" << "";
    QTest::newRow("spaces removed") << " a.com ; b.com " << "a.com;b.com" << "";
    // The first name passes and the second is refused: Chinese characters are accepted as the top
    // level 中国 but not in the label in front of a.com. One bad name refuses the whole input.
    QTest::newRow("CJK final label") << "x.中国;商店.a.com" << "" << "域名 商店.a.com 格式不正确";
    QTest::newRow("CJK top level") << "x.中国" << "x.中国" << "";
    QTest::newRow("underscore and long chain") << "a_b.com;a.b.co.uk" << "a_b.com;a.b.co.uk" << "";
    QTest::newRow("wildcard after main") << "a.com;*.a.com" << "a.com;*.a.com" << "";
    // A wildcard is fine after the main domain, as the row above shows, but the first name is the
    // main one and cannot be a wildcard. In the next row the star stands in the middle of a name,
    // which is a format error instead.
    QTest::newRow("wildcard first") << "*.a.com;a.com" << "" << "主域名不能为泛解析，请将*.a.com域名置后";
    QTest::newRow("wildcard inside") << "a.*.com" << "" << "域名 a.*.com 格式不正确";
    QTest::newRow("leading hyphen") << "-a.com" << "" << "域名 -a.com 格式不正确";
    QTest::newRow("trailing hyphen") << "a-.com" << "" << "域名 a-.com 格式不正确";
    QTest::newRow("digit in top level") << "a.c0m" << "" << "域名 a.c0m 格式不正确";
    // Together with the next row this marks the limits of the top level: one letter is too short
    // and seven are too many.
    QTest::newRow("top level too short") << "a.c" << "" << "域名 a.c 格式不正确";
    QTest::newRow("top level of 7") << "a.abcdefg" << "" << "域名 a.abcdefg 格式不正确";
    // Removing the space turns two names into "a.comb.com", which is a well-formed name and
    // passes. In the next row the line break goes the same way, but "a.comb.c" ends in a single
    // letter and is refused, with the joined name in the message.
    QTest::newRow("space joins two names") << "a.com b.com" << "a.comb.com" << "";
    QTest::newRow("line break joins two names") << "a.com\nb.c" << "" << "域名 a.comb.c 格式不正确";
    // Nothing is left after cutting, so the user is asked for a domain rather than told about a
    // wrong format.
    QTest::newRow("only separators") << ";，,；" << "" << "请输入网站域名";
    QTest::newRow("only blanks") << "   " << "" << "请输入网站域名";
}

void SiteDialogsTest::domainRules()
{
    QFETCH(QString, typed);
    QFETCH(QString, joined);
    QFETCH(QString, message);
    const sitedomains::Checked c = sitedomains::check(typed);
    QCOMPARE(sitedomains::messageFor(c), message);
    if (!joined.isEmpty())
        QCOMPARE(c.joined, joined);

    // The same through the dialog: what "web.edit" receives, or the message and nothing sent.
    scriptEditLoad();
    f->backend.script("web.edit", okReply(Json{{"web", Json{{"id", 7}}}}));
    auto task = showSiteEditDialog(owner, Json{{"id", 7}});
    // Loading fills the same field the test types into, so the typing has to wait until it is
    // over.
    QTRY_VERIFY(sheet<SiteEditDialog>() && sheet<SiteEditDialog>()->isLoaded());
    QTRY_VERIFY(!isOverlayShowing());
    auto* d = sheet<SiteEditDialog>();
    typeInto(field(d, "domainField"), typed);
    press(d, "submitButton");
    if (joined.isEmpty()) {
        QTRY_COMPARE(OverlayLayer::currentText(), message);
        // A short pause so that a request sent in spite of the message would be counted.
        QTest::qWait(100);
        QCOMPARE(f->backend.count("web.edit"), 0);
        QVERIFY(uitest::dismissOverlay());
        press(d, "cancelButton");
        QVERIFY(!finishTask(task));
    } else {
        const SiteDialogsResult r = finishTask(task);
        // The dialog returns the site from the reply to "web.edit".
        QVERIFY(r && intOf(*r, "id") == 7);
        QCOMPARE(last(f->backend, "web.edit")->field("domain"), joined.toUtf8());
    }
}

void SiteDialogsTest::editLoadsAndSavesJoinedDomains()
{
    scriptEditLoad();
    f->backend.script("web.edit", okReply(Json{{"web", Json{{"id", 7}, {"title", "New"}}}}));
    // The caller's copy of the site has an outdated domain. The fields must show what "web.get"
    // answers, a.com and b.com, so "stale.com" may not appear.
    auto task = showSiteEditDialog(owner, Json{{"id", 7}, {"domain", Json::array({"stale.com"})}});
    QTRY_VERIFY(sheet<SiteEditDialog>() && sheet<SiteEditDialog>()->isLoaded());
    auto* d = sheet<SiteEditDialog>();
    QCOMPARE(d->title(), QString("编辑网站"));
    QCOMPARE(last(f->backend, "web.get")->field("web_id"), QByteArray("7"));
    QTRY_COMPARE(field(d, "domainField")->text(), QString("a.com;b.com"));
    QTRY_COMPARE(field(d, "titleField")->text(), QString("Shop-Best"));
    QTRY_COMPARE(d->findChild<FormDropdown*>("groupField")->labels(), (QStringList{"默认分组", "News"}));
    QTRY_VERIFY(!isOverlayShowing());
    // The blanks around the title are there to be cut off: the request below carries "New title".
    typeInto(field(d, "titleField"), "  New title  ");
    press(d, "submitButton");
    const SiteDialogsResult r = finishTask(task);
    QVERIFY(r);
    // The reply says "New" while "New title" was typed, which proves that the result is the
    // backend's version of the site and not the text in the fields.
    QCOMPARE(textOf(*r, "title"), std::string("New"));
    const auto* e = last(f->backend, "web.edit");
    QCOMPARE(e->field("web_id"), QByteArray("7"));
    QCOMPARE(e->field("title"), QString("New title").toUtf8());
    QCOMPARE(e->field("domain"), QByteArray("a.com;b.com"));
    QCOMPARE(e->field("gid"), QByteArray("1"));
}

void SiteDialogsTest::groupChoiceKeepsTypedText()
{
    scriptEditLoad();
    auto task = showSiteEditDialog(owner, Json{{"id", 7}});
    QTRY_VERIFY(sheet<SiteEditDialog>() && sheet<SiteEditDialog>()->isLoaded());
    QTRY_VERIFY(!isOverlayShowing());
    auto* d = sheet<SiteEditDialog>();
    typeInto(field(d, "domainField"), "typed.com");
    typeInto(field(d, "titleField"), "Typed");
    QComboBox* combo = d->findChild<FormDropdown*>("groupField")->combo();
    combo->setCurrentIndex(combo->findText("News"));
    // Changing the index from code does not send activated, which Qt keeps for a choice made by
    // the user, so the test sends it by hand.
    emit combo->activated(combo->currentIndex());
    // The group is in the form as soon as it is chosen, before saving. The two checks after it
    // make sure that this update does not put the loaded texts back over the typed ones.
    QCOMPARE(intOf(d->siteForm(), "gid"), 4);
    QCOMPARE(field(d, "domainField")->text(), QString("typed.com"));
    QCOMPARE(field(d, "titleField")->text(), QString("Typed"));
    press(d, "submitButton");
    QTRY_COMPARE(f->backend.count("web.edit"), 1);
    QCOMPARE(last(f->backend, "web.edit")->field("gid"), QByteArray("4"));
    QCOMPARE(last(f->backend, "web.edit")->field("domain"), QByteArray("typed.com"));
    finishTask(task);
}

void SiteDialogsTest::editFailures()
{
    // A failed load leaves the fields empty and says why; a refused save keeps the dialog and the text.
    f->backend.script("web.group.search", okReply(Json{{"group_list", Json::array()}}));
    f->backend.script("web.get", signin::failure(1, "网站不存在"));
    auto task = showSiteEditDialog(owner, Json{{"id", 9}});
    QTRY_COMPARE(OverlayLayer::currentText(), QString("网站不存在"));
    // The dialog still opens when loading failed. This test does not wait for isLoaded, only for
    // the message and the sheet.
    QTRY_VERIFY(sheet<SiteEditDialog>());
    auto* d = sheet<SiteEditDialog>();
    QCOMPARE(field(d, "domainField")->text(), QString());
    QVERIFY(uitest::dismissOverlay());
    typeInto(field(d, "domainField"), "a.com");
    typeInto(field(d, "titleField"), "T");
    f->backend.script("web.edit", signin::failure(3, "域名已被占用"));
    press(d, "submitButton");
    QTRY_COMPARE(OverlayLayer::currentText(), QString("域名已被占用"));
    QCOMPARE(OverlayLayer::currentForm(), QString("info"));
    QVERIFY(!d->isFinished());
    QCOMPARE(field(d, "domainField")->text(), QString("a.com"));
    QVERIFY(uitest::dismissOverlay());
    // A title of blanks counts as empty and is refused in the dialog, so the count below still
    // shows only the earlier save.
    typeInto(field(d, "titleField"), "   ");
    press(d, "submitButton");
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请输入网站标题"));
    QCOMPARE(f->backend.count("web.edit"), 1);
    QVERIFY(uitest::dismissOverlay());
    press(d, "cancelButton");
    QVERIFY(!finishTask(task));
}

void SiteDialogsTest::adminAddresses_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("ssl");
    QTest::addColumn<QStringList>("domains");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("admin");
    // Two domains are given so that the rows show which one is used: the addresses are built from
    // the first. The ssl flag picks the scheme.
    const QStringList d{"a.com", "b.com"};
    QTest::newRow("WordPress") << "WordPress" << false << d << "http://a.com" << "http://a.com/wp-admin";
    QTest::newRow("WordPress over HTTPS") << "WordPress" << true << d << "https://a.com" << "https://a.com/wp-admin";
    QTest::newRow("ZBlog") << "ZBlog" << false << d << "http://a.com" << "http://a.com/zb_system/login.php";
    QTest::newRow("EYouCms") << "EYouCms" << true << d << "https://a.com" << "https://a.com/login.php";
    // The program's name must match exactly to get a login address. Other software, a different
    // case, a version after the name, a longer name around it or a trailing blank all give an
    // empty one, while the home address is still built.
    QTest::newRow("other software") << "Typecho" << false << d << "http://a.com" << "";
    QTest::newRow("case matters") << "wordpress" << false << d << "http://a.com" << "";
    QTest::newRow("WordPress with a version") << "WordPress 6" << false << d << "http://a.com" << "";
    QTest::newRow("ZBlog inside a name") << "MyZBlogFork" << true << d << "https://a.com" << "";
    QTest::newRow("EYouCms with a blank") << "EYouCms " << false << d << "http://a.com" << "";
    // Without a domain there is nothing to build on, so both addresses are empty even for a known
    // program.
    QTest::newRow("no domain") << "WordPress" << true << QStringList{} << "" << "";
}

void SiteDialogsTest::adminAddresses()
{
    QFETCH(QString, base);
    QFETCH(bool, ssl);
    QFETCH(QStringList, domains);
    QFETCH(QString, home);
    QFETCH(QString, admin);
    Json list = Json::array();
    for (const QString& d : domains)
        list.push_back(d.toStdString());
    const Json site{{"id", 7}, {"domain", list}, {"ssl", ssl}, {"app_base", base.toStdString()}, {"status", 1}};
    // The same site goes through the address function, the card and the dialog, so the three
    // cannot drift apart.
    const SiteUrls u = computeSiteUrls(site);
    QCOMPARE(u.home, home);
    QCOMPARE(u.admin, admin);
    // value(0) gives an empty string for an empty list, which is what the row without a domain
    // expects.
    QCOMPARE(u.domain, domains.value(0));
    // The card offers "后台" exactly when the dialog has an address to show.
    const auto spots = sitecard::hotSpots(QRect(0, 0, sitecard::tileMaxWidth, sitecard::tileHeight), site);
    const bool offersAdmin = std::any_of(spots.begin(), spots.end(),
                                         [](const sitecard::HotSpot& s) { return s.spot == sitecard::Spot::Admin; });
    QCOMPARE(offersAdmin, !admin.isEmpty());
    auto task = showSiteAdminLoginDialog(owner, site);
    QTRY_VERIFY(sheet<SiteAdminLoginDialog>());
    QCOMPARE(sheet<SiteAdminLoginDialog>()->findChild<TextView*>("adminUrl")->text(), admin);
    sheet<SiteAdminLoginDialog>()->closeButton()->click();
    const SiteDialogsResult r = finishTask(task);
    // Closing without a reset gives an empty object, not a missing value: the dialog reports that
    // nothing about the site changed.
    QVERIFY(r && r->is_object() && r->empty());
}

void SiteDialogsTest::panelsNameTheirSite_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("a running task") << "msg";
    QTest::newRow("a message") << "tip";
}

// A panel hides the card's name: a pointer resting on the panel, away from its buttons, shows it.
void SiteDialogsTest::panelsNameTheirSite()
{
    QFETCH(QString, field);
    Json site{{"id", 7}, {"title", "Shop"}, {"domain", Json::array({"a.com"})}, {"app_base", "WordPress"}, {"status", 1}};
    site[field.toStdString()] = "正在申请SSL证书";
    const QRect tile(0, 0, sitecard::tileMaxWidth, sitecard::tileHeight);
    // The point lies in the middle of the card's width and 12 above its lower edge, on the panel
    // but clear of its buttons. The first hot spot that contains it is the one examined, so the
    // order of the spots matters.
    const QPoint middle(tile.width() / 2, tile.height() - 12);
    const auto spots = sitecard::hotSpots(tile, site);
    const auto at = std::find_if(spots.begin(), spots.end(), [&](const sitecard::HotSpot& s) { return s.rect.contains(middle); });
    QVERIFY(at != spots.end());
    QCOMPARE(at->tooltip, QString("a.com - Shop"));
}

void SiteDialogsTest::adminCopyResetAndResult()
{
    // The password is sealed with the session's key, as the dialog expects to receive it, so the
    // field can show the plain text.
    const Json site{{"id", 7},           {"title", "Shop"},  {"domain", Json::array({"a.com"})},
                    {"app_base", "WordPress"}, {"a_user", "admin"}, {"a_pwd", signin::seal("secret1", f->key)}};
    auto task = showSiteAdminLoginDialog(owner, site);
    QTRY_VERIFY(sheet<SiteAdminLoginDialog>());
    auto* d = sheet<SiteAdminLoginDialog>();
    QCOMPARE(d->title(), QString("管理后台"));
    QCOMPARE(field(d, "usernameField")->text(), QString("admin"));
    QCOMPARE(field(d, "passwordField")->text(), QString("secret1"));
    // Hidden until the eye in the field is pressed, and hidden again by the next press.
    QLineEdit* pwEdit = field(d, "passwordField")->lineEdit();
    QCOMPARE(pwEdit->echoMode(), QLineEdit::Password);
    auto* eye = pwEdit->findChild<QAction*>("showPassword");
    QVERIFY(eye);
    eye->trigger();
    QCOMPARE(pwEdit->echoMode(), QLineEdit::Normal);
    eye->trigger();
    QCOMPARE(pwEdit->echoMode(), QLineEdit::Password);

    // Typed but not checked: the copy holds what the dialog opened with.
    typeInto(field(d, "passwordField"), "typed99");
    press(d, "copyButton");
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QString("Shop\n后台地址：http://a.com/wp-admin\n账号：admin\n密码：secret1"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("已成功复制到粘贴板"));
    QVERIFY(uitest::dismissOverlay());

    // Too short: refused before any request.
    typeInto(field(d, "usernameField"), "ab");
    QTest::mouseClick(d->findChild<QWidget*>("resetButton"), Qt::LeftButton);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("账号长度不能小于3位"));
    QVERIFY(uitest::dismissOverlay());
    typeInto(field(d, "usernameField"), "boss");
    typeInto(field(d, "passwordField"), "1234");
    QTest::mouseClick(d->findChild<QWidget*>("resetButton"), Qt::LeftButton);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("密码长度不能小于5位"));
    // Checked once for both refusals: neither the short name nor the short password led to a
    // request.
    QCOMPARE(f->backend.count("web.admin.reset"), 0);
    QVERIFY(uitest::dismissOverlay());

    // A refused reset leaves the result as it was; a good one becomes the result, and the dialog stays.
    typeInto(field(d, "passwordField"), "12345");
    // Two replies for two presses of the button: the first is refused, the second succeeds.
    f->backend.script("web.admin.reset", signin::failure(2, "服务器连接失败"));
    f->backend.script("web.admin.reset", okReply(Json{{"web", Json{{"id", 7}, {"a_user", "boss"}}}}));
    QTest::mouseClick(d->findChild<QWidget*>("resetButton"), Qt::LeftButton);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("服务器连接失败"));
    QVERIFY(d->updatedSite().empty());
    QVERIFY(uitest::dismissOverlay());
    QTest::mouseClick(d->findChild<QWidget*>("resetButton"), Qt::LeftButton);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("重置成功"));
    const auto* r = last(f->backend, "web.admin.reset");
    QCOMPARE(r->field("web_id"), QByteArray("7"));
    QCOMPARE(r->field("a_user"), QByteArray("boss"));
    QCOMPARE(r->field("a_pwd"), QByteArray("12345"));
    QVERIFY(!d->isFinished());
    // After a good reset the copy holds the new name and password. The reply has no password in
    // it, so the one copied is the one that was typed.
    press(d, "copyButton");
    QVERIFY(QGuiApplication::clipboard()->text().endsWith("账号：boss\n密码：12345"));
    press(d, "cancelButton");
    const SiteDialogsResult res = finishTask(task);
    // Cancelling does not drop the result here. The reset has already taken place on the backend,
    // so the caller still gets the changed site.
    QVERIFY(res);
    QCOMPARE(textOf(*res, "a_user"), std::string("boss"));
}

void SiteDialogsTest::adminUndecryptablePassword()
{
    // A random key is used instead of the session's, so opening the password has to fail.
    const Json site{{"id", 7}, {"domain", Json::array({"a.com"})}, {"a_user", "admin"},
                    {"a_pwd", signin::seal("old", crypto::randomHex(32))}};
    auto task = showSiteAdminLoginDialog(owner, site);
    QTRY_VERIFY(sheet<SiteAdminLoginDialog>());
    auto* d = sheet<SiteAdminLoginDialog>();
    QTRY_VERIFY(d->passwordWasUndecryptable()); // decrypted after the sheet shows
    // The failure shows as an empty field with a hint, not as unreadable text. A reset then asks
    // for a password like any other empty field and sends nothing.
    QCOMPARE(field(d, "passwordField")->text(), QString());
    QCOMPARE(field(d, "passwordField")->lineEdit()->placeholderText(), QString("无法解密，请重新输入密码"));
    QTest::mouseClick(d->findChild<QWidget*>("resetButton"), Qt::LeftButton);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请输入密码"));
    QCOMPARE(f->backend.count("web.admin.reset"), 0);
    QVERIFY(uitest::dismissOverlay());
    d->closeButton()->click();
    finishTask(task);
}

void SiteDialogsTest::coverSizes_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("accepted");
    // A size passes when it is exactly 4:3 and its width lies in the allowed range; 400 and 800
    // are both accepted. One pixel off the ratio is refused, as 399x300 and 400x301 show.
    QTest::newRow("400x300") << 400 << 300 << true;
    QTest::newRow("480x360") << 480 << 360 << true;
    QTest::newRow("640x480") << 640 << 480 << true;
    QTest::newRow("800x600") << 800 << 600 << true;
    QTest::newRow("399x300") << 399 << 300 << false;
    QTest::newRow("400x301") << 400 << 301 << false;
    QTest::newRow("400x400") << 400 << 400 << false;
    // This row and the next have the right 4:3 ratio and fail on width alone.
    QTest::newRow("1024x768 too wide") << 1024 << 768 << false;
    QTest::newRow("396x297 too narrow") << 396 << 297 << false;
    QTest::newRow("height 0") << 400 << 0 << false;
    // The ratio of two negative numbers still comes out as 4:3, so this row makes sure that the
    // range is checked as well.
    QTest::newRow("negative") << -400 << -300 << false;
}

void SiteDialogsTest::coverSizes()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, accepted);
    QCOMPARE(SitePackageExportDialog::isAcceptedCoverSize(width, height), accepted);
    // An earlier cover stays when a new one is refused.
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    f->backend.script("image.base64.get",
                      okReply(Json{{"width", 400}, {"height", 300}, {"base64", png.toBase64().toStdString()}}));
    f->backend.script("image.base64.get", okReply(Json{{"width", width}, {"height", height}, {"base64", "QUJD"}}));
    auto task = showSitePackageExportDialog(owner, Json{{"id", 7}});
    QTRY_VERIFY(sheet<SitePackageExportDialog>());
    auto* d = sheet<SitePackageExportDialog>();
    auto first = d->acceptExportCover({"/tmp/first.png"});
    // The first cover has to be fully in place before the second is offered, otherwise the test
    // could not show that a refusal leaves it alone.
    QTRY_COMPARE(textOf(d->exportForm(), "image_path"), std::string("/tmp/first.png"));
    QTRY_VERIFY(!isOverlayShowing());
    QTRY_VERIFY(d->findChild<QWidget*>("coverImage")->isVisible());
    auto second = d->acceptExportCover({"/tmp/second.png"});
    // A picture of the wrong size is read too, since its size is known only from the reply.
    QTRY_COMPARE(f->backend.count("image.base64.get"), 2);
    QCOMPARE(last(f->backend, "image.base64.get")->field("image_path"), QByteArray("/tmp/second.png"));
    if (accepted) {
        QTRY_COMPARE(textOf(d->exportForm(), "image_path"), std::string("/tmp/second.png"));
        QTRY_COMPARE(d->coverData(), QString("QUJD"));
    } else {
        QTRY_COMPARE(OverlayLayer::currentText(), QString("仅支持尺寸为 400*300的图片"));
        // The path and the picture must both still be the first ones. If only one of them changed,
        // the dialog would show one cover and export another.
        QCOMPARE(textOf(d->exportForm(), "image_path"), std::string("/tmp/first.png"));
        QCOMPARE(d->coverData(), QString::fromLatin1(png.toBase64()));
        QVERIFY(uitest::dismissOverlay());
    }
    press(d, "cancelButton");
    QVERIFY(!finishTask(task));
}

void SiteDialogsTest::coverZoneTakesOnlyFiles_data()
{
    QTest::addColumn<uitest::Carried>("carried");
    QTest::addColumn<bool>("taken");
    QTest::newRow("a piece of text") << uitest::Carried::Text << false;
    QTest::newRow("a web address") << uitest::Carried::WebAddress << false;
    QTest::newRow("a local file") << uitest::Carried::LocalFile << true;
}

void SiteDialogsTest::coverZoneTakesOnlyFiles()
{
    QFETCH(uitest::Carried, carried);
    QFETCH(bool, taken);
    f->backend.script("image.base64.get", okReply(Json{{"width", 400}, {"height", 300}, {"base64", "QUJD"}}));
    auto task = showSitePackageExportDialog(owner, Json{{"id", 7}});
    QTRY_VERIFY(sheet<SitePackageExportDialog>());
    auto* d = sheet<SitePackageExportDialog>();
    // Only a drag with a file turns the box to the accent colour, and only its drop reads a picture.
    uitest::DragOnto drag(d->dropZone(), carried, QStringLiteral("/tmp/cover.png"));
    QCOMPARE(drag.enter(), taken);
    QCOMPARE(d->isDropHover(), taken);
    // Delivered for refused drags as well: the highlight must be gone afterwards, with no request
    // and no message.
    drag.drop();
    QVERIFY(!d->isDropHover());
    if (taken) {
        QTRY_COMPARE(textOf(d->exportForm(), "image_path"), std::string("/tmp/cover.png"));
    } else {
        QCOMPARE(f->backend.count("image.base64.get"), 0);
        QVERIFY(!isOverlayShowing());
    }
    QTRY_VERIFY(!isOverlayShowing());
    press(d, "cancelButton");
    QVERIFY(!finishTask(task));
}

void SiteDialogsTest::coverDropsRefusedBeforeAnyRequest()
{
    auto task = showSitePackageExportDialog(owner, Json{{"id", 7}});
    QTRY_VERIFY(sheet<SitePackageExportDialog>());
    auto* d = sheet<SitePackageExportDialog>();
    // A drop with no files is ignored without a word. The pause gives a wrongly shown message time
    // to appear.
    auto none = d->acceptExportCover({});
    QTest::qWait(50);
    QVERIFY(!isOverlayShowing());
    auto two = d->acceptExportCover({"/tmp/a.png", "/tmp/b.png"});
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请拖拽单张图片到此处"));
    QCOMPARE(OverlayLayer::currentForm(), QString("error"));
    QCOMPARE(f->backend.count("image.base64.get"), 0);
    QVERIFY(uitest::dismissOverlay());
    // A refused read stops there.
    f->backend.script("image.base64.get", signin::failure(1, "请选择图片文件"));
    // The dialog does not judge the file by its extension. The path goes to the backend, whose
    // message is shown, and the form's path stays empty.
    auto bad = d->acceptExportCover({"/tmp/a.txt"});
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请选择图片文件"));
    QVERIFY(textOf(d->exportForm(), "image_path").empty());
    QVERIFY(uitest::dismissOverlay());
    press(d, "cancelButton");
    finishTask(task);
}

void SiteDialogsTest::exportChecksAndRemembersDeveloper_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("message"); // empty: sent
    // An empty developer site is allowed, and so is an empty version two rows down. A version that
    // is given needs at least two parts separated by dots, made of digits; "100", "1..2" and "1.a"
    // each break one of these rules.
    QTest::newRow("1.0.0") << "1.0.0" << "" << "";
    QTest::newRow("2.5 and https site") << "2.5" << "https://dev.example" << "";
    QTest::newRow("empty version") << "" << "http://x.cn" << "";
    QTest::newRow("no dot") << "100" << "" << "版本号格式不正确";
    QTest::newRow("empty part") << "1..2" << "" << "版本号格式不正确";
    QTest::newRow("letter") << "1.a" << "" << "版本号格式不正确";
    QTest::newRow("short site") << "1.0" << "http://" << "请输入正确的网站地址";
    QTest::newRow("no scheme") << "1.0" << "www.example.com" << "请输入正确的网站地址";
}

void SiteDialogsTest::exportChecksAndRemembersDeveloper()
{
    QFETCH(QString, version);
    QFETCH(QString, site);
    QFETCH(QString, message);
    // The export is set to fail on purpose. For input that passes the checks, the backend's
    // message proves that the request went out, and the dialog stays open for the checks that
    // follow.
    f->backend.script("web.export", signin::failure(5, "导出失败"));
    auto task = showSitePackageExportDialog(owner, Json{{"id", 7}});
    QTRY_VERIFY(sheet<SitePackageExportDialog>());
    auto* d = sheet<SitePackageExportDialog>();
    typeInto(field(d, "nameField"), "包");
    typeInto(field(d, "versionField"), version);
    typeInto(field(d, "depNameField"), "开发者甲");
    typeInto(field(d, "depSiteField"), site);
    press(d, "submitButton");
    if (message.isEmpty()) {
        QTRY_COMPARE(OverlayLayer::currentText(), QString("导出失败"));
        QCOMPARE(OverlayLayer::currentForm(), QString("error"));
        QVERIFY(!d->isFinished());
        QCOMPARE(last(f->backend, "web.export")->field("version"), version.toUtf8());
    } else {
        QTRY_COMPARE(OverlayLayer::currentText(), message);
        QCOMPARE(f->backend.count("web.export"), 0);
    }
    QVERIFY(uitest::dismissOverlay());
    press(d, "cancelButton");
    QVERIFY(!finishTask(task));
    // The developer's name is kept even after a failure; the site only when it passed its check.
    QCOMPARE(AppGlobals::appPreferences->getText("web_export_dep_name").value_or(""), QString("开发者甲"));
    // A second dialog is opened to see what a user would find: the stored values are filled in
    // again.
    auto again = showSitePackageExportDialog(owner, Json{{"id", 7}});
    QTRY_VERIFY(sheet<SitePackageExportDialog>());
    QCOMPARE(field(sheet<SitePackageExportDialog>(), "depNameField")->text(), QString("开发者甲"));
    // A version error does not stop a valid site from being kept. Only the rows whose site was
    // refused are left out, as the field does not have to hold that text.
    if (message != "请输入正确的网站地址")
        QCOMPARE(field(sheet<SitePackageExportDialog>(), "depSiteField")->text(), site);
    press(sheet<SitePackageExportDialog>(), "cancelButton");
    finishTask(again);
}

void SiteDialogsTest::exportSendsTheForm()
{
    f->backend.script("web.export", okReply());
    auto task = showSitePackageExportDialog(owner, Json{{"id", 7}});
    QTRY_VERIFY(sheet<SitePackageExportDialog>());
    auto* d = sheet<SitePackageExportDialog>();
    QCOMPARE(d->title(), QString("生成站包"));
    // "查看已生成站包" stands in the title line; the empty drop area is a light grey box.
    auto* link = d->findChild<TextView*>("exportedPackagesLink");
    auto* titleView = d->findChild<TextView*>("dialogTitle");
    QTRY_VERIFY(link && link->isVisible() && titleView->isVisible());
    // Both middles are measured in the dialog's coordinates. Link and title may differ in height,
    // so the middles are compared, with three pixels of tolerance, instead of the top edges.
    const int linkMid = link->mapTo(d, QPoint(0, link->height() / 2)).y();
    const int titleMid = titleView->mapTo(d, QPoint(0, titleView->height() / 2)).y();
    QVERIFY2(qAbs(linkMid - titleMid) <= 3, qPrintable(QStringLiteral("%1 vs %2").arg(linkMid).arg(titleMid)));
    QVERIFY(link->mapTo(d, QPoint(0, 0)).x() > titleView->mapTo(d, QPoint(0, 0)).x());
    auto* zone = d->findChild<QWidget*>("coverPlaceholder");
    QVERIFY(zone && zone->isVisible());
    // Its grey comes from the application's style sheet, as in the running program.
    const QString sheetBefore = qApp->styleSheet();
    // The style sheet is set only for the moment of the grab and put back at once, so the rest of
    // the test runs as before.
    qApp->setStyleSheet(st::applicationStyleSheet());
    const QImage zoneShot = zone->grab().toImage();
    qApp->setStyleSheet(sheetBefore);
    // The sampled point lies near the left edge at half height. The image is in device pixels, so
    // the point is multiplied by the pixel ratio to hit the same spot on a scaled screen.
    QCOMPARE(QColor(zoneShot.pixel(QPoint(4, zone->height() / 2) * zoneShot.devicePixelRatio())).name(),
             QString("#f2f2f2"));
    const QString version = field(d, "versionField")->text();
    QVERIFY(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d\\d\\.\\d{4}$").match(version).hasMatch());
    // Only as many characters as the field holds are compared, so the field may show a shortened
    // form of the default version.
    QCOMPARE(version, SitePackageExportDialog::defaultVersion().left(version.size()));
    // The first press comes before a name is entered and must be refused; the dialog stays open
    // and the same form is sent by the second press.
    press(d, "submitButton");
    QTRY_COMPARE(OverlayLayer::currentText(), QString("输入站包名称"));
    QVERIFY(uitest::dismissOverlay());
    typeInto(field(d, "nameField"), "My pack");
    typeInto(field(d, "descField"), "插件齐全");
    press(d, "submitButton");
    const SiteDialogsResult r = finishTask(task);
    // A finished export gives plain true, because no site was changed, unlike the other two
    // dialogs, which return a site object.
    QVERIFY(r && *r == Json(true));
    const auto* e = last(f->backend, "web.export");
    QCOMPARE(e->field("web_id"), QByteArray("7"));
    QCOMPARE(e->field("name"), QByteArray("My pack"));
    QCOMPARE(e->field("desc"), QString("插件齐全").toUtf8());
    // No cover was chosen, and the field is sent all the same with an empty value instead of being
    // left out.
    QVERIFY(e->has("image_path"));
    QCOMPARE(e->field("image_path"), QByteArray());
}

TV_TEST_MAIN(SiteDialogsTest)
#include "test_site_dialogs.moc"
