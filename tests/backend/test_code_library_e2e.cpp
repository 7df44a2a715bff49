// The code library on the stand-in backend, through its pages: a group is created and opened, codes are added in
// two entries (one of two lines), the first is given priority; the backend keeps them in that group.
#include "SignedInStandin.h"
#include "libraries/GroupNameDialog.h"
#include "libraries/CodeGroupPage.h"
#include "libraries/CodeInputDialog.h"
#include "libraries/CodeListPage.h"
#include "libraries/LibraryWidgets.h"
#include "support/PageFixture.h"
#include "support/UiTestUtil.h"
#include "ui/FormCheckbox.h"
#include "ui/FormTextField.h"
#include "ui/SharedText.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>
#include "support/TestMain.h"

namespace {

} // namespace

class CodeLibraryEndToEnd : public QObject {
    Q_OBJECT

    standintest::SignedInStandin backend_;

    Json call(Json request) const { return backend_.call(std::move(request)); }

private slots:
    void initTestCase() { testenv::isolate(); }
    void createGroupAddCodesGivePriority();
};

void CodeLibraryEndToEnd::createGroupAddCodesGivePriority()
{
    QVERIFY2(backend_.start(), qPrintable(backend_.error));

    signin::Window window;
    window.nav->pushAndClear("/code");
    auto* groups = window.topAs<CodeGroupPage>();
    QVERIFY(groups);
    QTRY_VERIFY_WITH_TIMEOUT(OverlayLayer::currentForm().isEmpty(), 15000);

    for (const char* name : {"页脚广告", "统计代码"}) {
        QTest::mouseClick(groups->findChild<QWidget*>("createButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<GroupNameDialog*>(window.topSheet()), 15000);
        auto* dialog = qobject_cast<GroupNameDialog*>(window.topSheet());
        uitest::typeInto(dialog->nameField(), name);
        dialog->submitButton()->click();
        QTRY_VERIFY(!window.topSheet());
        uitest::dismissOverlay();
    }
    QTRY_COMPARE_WITH_TIMEOUT(groups->tiles().size(), qsizetype(2), 15000);
    standintest::snapshot(window, "code_groups");

    // Open the group named first and add codes.
    QWidget* tile = nullptr;
    for (QWidget* t : groups->tiles())
        if (qtextOf(static_cast<GroupTile*>(t)->record(), "name") == "页脚广告")
            tile = t;
    QVERIFY(tile);
    const std::int64_t gid = intOf(static_cast<GroupTile*>(tile)->record(), "id");
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(window.topAs<CodeListPage>(), 15000);
    auto* codes = window.topAs<CodeListPage>();
    QTRY_VERIFY_WITH_TIMEOUT(!isOverlayShowing(), 15000);
    const QStringList entries{QStringLiteral("<div class=\"ad\">夏季促销：全场八折</div>"),
                              QStringLiteral("<script>console.log('footer');</script>\n<p>© 2026 示例商店</p>")};
    for (const QString& text : entries) {
        QTest::mouseClick(codes->findChild<QWidget*>("addButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<CodeInputDialog*>(window.topSheet()), 15000);
        auto* dialog = qobject_cast<CodeInputDialog*>(window.topSheet());
        uitest::typeInto(dialog->field(), text);
        dialog->submitButton()->click();
        QTRY_VERIFY(!window.topSheet());
        QTRY_VERIFY_WITH_TIMEOUT(!isOverlayShowing(), 15000);
    }
    QTRY_COMPARE(int(codes->codes().size()), 2);
    QTRY_COMPARE(codes->rows().size(), 2);

    // Priority on the newest code.
    auto* box = codes->rows()[0]->findChild<FormCheckbox*>("priorityBox");
    QVERIFY(box);
    QTest::mouseClick(box->box(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(intOf(codes->codes()[0], "sort"), 9999, 15000);
    uitest::dismissOverlay();
    standintest::snapshot(window, "code_list");

    const Json stored = call({{"method", "code.search"}, {"gid", gid}, {"page", 1}});
    QCOMPARE(intOf(stored, "total"), 2);
    int prioritised = 0;
    for (const Json& c : listOf(stored, "code_list"))
        prioritised += intOf(c, "sort") == 9999;
    QCOMPARE(prioritised, 1);
    QCOMPARE(intOf(call({{"method", "code.search"}, {"gid", gid + 1}, {"page", 1}}), "total"), 0);
}

TV_TEST_MAIN(CodeLibraryEndToEnd)
#include "test_code_library_e2e.moc"
