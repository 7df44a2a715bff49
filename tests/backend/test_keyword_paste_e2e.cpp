// Keywords pasted into a library on the stand-in backend, through the window: 300 lines pasted in one go go out
// in three requests, and the list then reads them in the order they were pasted, after the keywords the library
// already held, from its first page to its last.
#include "SignedInStandin.h"
#include "libraries/AddKeywordsDialog.h"
#include "libraries/KeywordListPage.h"
#include "support/PageFixture.h"
#include "support/UiTestUtil.h"
#include "ui/FormTextField.h"
#include "ui/Overlay.h"

#include <QAbstractScrollArea>
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>
#include "support/TestMain.h"

class KeywordPasteEndToEnd : public QObject {
    Q_OBJECT

    standintest::SignedInStandin backend_;

    Json call(Json request) const { return backend_.call(std::move(request)); }

private slots:
    void initTestCase() { testenv::isolate(); }
    void pastedLinesListInTheirOrder();
};

void KeywordPasteEndToEnd::pastedLinesListInTheirOrder()
{
    QVERIFY2(backend_.start(), qPrintable(backend_.error));
    const Json group = mapOf(call({{"method", "article.keyword.group.save"}, {"id", 0}, {"name", "外贸词"}}), "group");
    const std::int64_t gid = intOf(group, "id");
    QVERIFY(gid > 1);
    // Two keywords the library holds already, added one at a time.
    for (const char* old : {"旧词甲", "旧词乙"})
        QVERIFY(isOk(call({{"method", "article.keyword.add"}, {"gid", gid}, {"keywords", Json::array({old})}})));

    signin::Window window;
    window.nav->pushAndClear("/article/keyword/list", Json{{"group", group}, {"keyword", ""}});
    auto* page = window.topAs<KeywordListPage>();
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(page->total() == 2 && !isOverlayShowing(), 15000);

    QStringList lines;
    for (int i = 1; i <= 300; ++i)
        lines << QStringLiteral("外贸词%1|trade %1").arg(i, 3, 10, QLatin1Char('0'));
    QTest::mouseClick(page->findChild<QWidget*>("addButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AddKeywordsDialog*>(window.topSheet()), 15000);
    auto* dialog = qobject_cast<AddKeywordsDialog*>(window.topSheet());
    QPlainTextEdit* edit = dialog->field()->textEdit();
    QVERIFY(edit);
    QGuiApplication::clipboard()->setText(lines.join('\n'));
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit->toPlainText(), lines.join('\n'));
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window.topSheet(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(page->total() == 302 && !isOverlayShowing(), 15000);

    // Down the list to its end: one order from the first page to the last.
    QAbstractScrollArea* area = nullptr;
    for (QWidget* w = page->rowWidgets().value(0); w && !area; w = w->parentWidget())
        area = qobject_cast<QAbstractScrollArea*>(w);
    QVERIFY(area);
    QVERIFY(uitest::scrollToEndUntil(area, [&] { return page->rows().size() == 302; }));
    QStringList want{QStringLiteral("旧词甲"), QStringLiteral("旧词乙")};
    want += lines;
    QStringList shown;
    for (const Json& r : page->rows())
        shown << qtextOf(r, "name");
    QCOMPARE(shown, want);
    QTRY_VERIFY(page->rowFor(intOf(page->rows().back(), "id")));
    standintest::snapshot(window, "keyword_paste_end");
}

TV_TEST_MAIN(KeywordPasteEndToEnd)
#include "test_keyword_paste_e2e.moc"
