// A dialog that goes away while its request is out takes its loading form with it: once the late reply
// arrives, nothing is left covering the window (the package group editor's save and the Bing settings' save,
// which used to leave the loading form up).
#include "building/PackageGroupDialog.h"
#include "sites/SeoBingSettingsDialog.h"
#include "ui/FormTextField.h"
#include "ui/Overlay.h"
#include "support/PageFixture.h"
#include "BuildingTestUtil.h"

#include <QLineEdit>
#include <QPushButton>
#include "support/TestMain.h"

using namespace buildingtest;

class LoadingOwnerGoneTest : public QObject {
    Q_OBJECT

    std::unique_ptr<signin::SignedIn> f;
    std::optional<QCoro::Task<Json>> shown;
    Page* owner = nullptr;

private slots:
    void initTestCase() { testenv::isolate(); }
    void init()
    {
        f = std::make_unique<signin::SignedIn>();
        owner = new signin::FramedPage;
        shown.emplace(f->window->nav->pushPage(owner));
        QTRY_VERIFY(owner->isVisible());
    }
    void cleanup()
    {
        shown.reset();
        f.reset();
    }

    void lateReplyAfterTheDialogWent_data();
    void lateReplyAfterTheDialogWent();
};

void LoadingOwnerGoneTest::lateReplyAfterTheDialogWent_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("ok");
    QTest::newRow("package group saved") << "group" << QByteArray("app.group.save") << true;
    QTest::newRow("package group refused") << "group" << QByteArray("app.group.save") << false;
    QTest::newRow("bing settings saved") << "bing" << QByteArray("seo.save") << true;
    QTest::newRow("bing settings refused") << "bing" << QByteArray("seo.save") << false;
}

void LoadingOwnerGoneTest::lateReplyAfterTheDialogWent()
{
    QFETCH(QString, dialog);
    QFETCH(QByteArray, method);
    QFETCH(bool, ok);
    const Json reply = ok ? Json{{"code", 0}, {"msg", ""}, {"group", Json{{"id", 5}, {"name", "G"}}},
                                 {"seo", Json{{"id", 3}}}}
                          : Json{{"code", 1}, {"msg", "稍后再试"}};
    f->backend.script(method, TestBackend::json(reply, 600));

    std::optional<QCoro::Task<std::optional<Json>>> opened;
    if (dialog == QLatin1String("group")) {
        const Json record{{"id", 0}, {"name", ""}, {"md5s", Json::array({"m1"})}};
        opened.emplace(showPackageGroupDialog(owner, record, Json::array({package("m1", "one")})));
    } else {
        const Json task{{"id", 3}, {"username", "me@x.com"}, {"cookies", "K=1"}, {"bing_web", 10}, {"bing_article", 10}};
        opened.emplace(showSeoBingSettingsDialog(owner, task));
    }
    QTRY_VERIFY(f->window->topSheet());
    DialogSheet* sheet = f->window->topSheet();
    if (dialog == QLatin1String("group")) {
        QLineEdit* name = sheet->findChild<FormTextField*>("groupNameField")->lineEdit();
        name->setFocus();
        uitest::typeText(name, QStringLiteral("分组一"));
    }
    QTest::mouseClick(sheet->findChild<QPushButton*>("submitButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(f->backend.count(method), 1, 10000);
    QCOMPARE(OverlayLayer::currentForm(), QStringLiteral("loading"));

    // The dialog goes while the reply is still out.
    QPointer<DialogSheet> gone(sheet);
    sheet->finish();
    QTRY_VERIFY_WITH_TIMEOUT(!gone, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(opened->isReady(), 10000);

    // The late reply finds no dialog: the loading form closes and no message takes its place.
    QTRY_VERIFY_WITH_TIMEOUT(!isOverlayShowing(), 10000);
    QCOMPARE(f->backend.count(method), 1);
}

TV_TEST_MAIN(LoadingOwnerGoneTest)
#include "test_loading_owner_gone.moc"
