// The image library on the stand-in backend, through its pages: an album is created, opened, two real pictures
// are dropped into it and tagged; the backend keeps and serves them, and the album takes the last one as cover.
#include "StandinClient.h"
#include "StandinServer.h"
#include "core/ProtectedField.h"
#include "core/SystemRpc.h"
#include "libraries/GroupNameDialog.h"
#include "libraries/ImageAlbumPage.h"
#include "libraries/ImageDropDialog.h"
#include "libraries/ImageKeywordDialog.h"
#include "libraries/ImageListPage.h"
#include "libraries/LibraryWidgets.h"
#include "support/PageFixture.h"
#include "ui/FormTextField.h"
#include "ui/SharedText.h"

#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using standin::StandinServer;
using standintest::post;

namespace {

void typeInto(FormTextField* field, const QString& text)
{
    QVERIFY(field);
    field->input()->setFocus();
    uitest::typeText(field->input(), text);
}

// A real picture: a sky, a sun and hills in the given tint.
QString writePicture(const QString& path, QColor hills)
{
    QImage img(480, 320, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(img.rect(), QColor(135, 190, 235));
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(250, 210, 60));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(380, 80), 40, 40);
    p.setBrush(hills);
    p.drawEllipse(QRect(-120, 180, 420, 300));
    p.drawEllipse(QRect(160, 210, 460, 300));
    p.end();
    img.save(path);
    return path;
}

void drop(QWidget* zone, const QList<QUrl>& urls)
{
    QMimeData mime;
    mime.setUrls(urls);
    const QPointF at(zone->width() / 2.0, zone->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(zone, &enter);
    QDropEvent dropEvent(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(zone, &dropEvent);
}

void snapshot(signin::Window& window, const QString& name)
{
    const QString dir = qEnvironmentVariable("E2E_SHOTS_DIR");
    if (!dir.isEmpty()) {
        QTest::qWait(500); // the pictures arrive through the image cache
        window.root->grab().save(dir + "/" + name + ".png");
    }
}

} // namespace

class ImageAlbumEndToEnd : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<StandinServer> server_;
    std::unique_ptr<testenv::Session> session_;
    QString token_;

    Json call(Json request) const
    {
        request["access_token"] = token_.toStdString();
        return post(server_->port(), request);
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    void createAlbumAndDropTwoPictures();
};

void ImageAlbumEndToEnd::createAlbumAndDropTwoPictures()
{
    dir_ = std::make_unique<QTemporaryDir>();
    server_ = std::make_unique<StandinServer>(dir_->path());
    QVERIFY2(server_->start(0), qPrintable(server_->lastError()));
    QVERIFY(server_->port() != 16898);
    session_ = std::make_unique<testenv::Session>(server_->baseUrl());
    QVERIFY(isOk(post(server_->port(), {{"method", "api.init"}, {"agent_id", 1000}})));
    post(server_->port(), {{"method", "admin.add"}, {"username", "root"}, {"password", "pw1"}, {"email", "r@x.cn"}});
    Json login = testenv::run(rpcAdminLogin({{"username", "root"}, {"password", "pw1"}}));
    QVERIFY(isOk(login) && storeSessionKey(*json::find(login, "uni_key")));
    token_ = qtextOf(login, "access_token");
    AppGlobals::appPreferences->setText("access_token", token_);
    AppGlobals::currentAdmin = signin::admin(1);
    Session::announce();

    signin::Window window;
    window.nav->pushAndClear("/image");
    auto* albums = window.topAs<ImageAlbumPage>();
    QVERIFY(albums);
    QTRY_VERIFY_WITH_TIMEOUT(OverlayLayer::currentForm().isEmpty(), 5000);

    // A new album by name.
    QTest::mouseClick(albums->findChild<QWidget*>("createButton"), Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<GroupNameDialog*>(window.topSheet()));
    auto* name = qobject_cast<GroupNameDialog*>(window.topSheet());
    typeInto(name->nameField(), "风景");
    name->submitButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(albums->tiles().size(), qsizetype(1), 5000);
    QTRY_VERIFY(!window.topSheet());
    uitest::dismissOverlay();

    // Open it and drop two pictures.
    QWidget* tile = albums->tiles().first();
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(window.topAs<ImageListPage>(), 5000);
    auto* images = window.topAs<ImageListPage>();
    QTRY_VERIFY_WITH_TIMEOUT(!isOverlayShowing(), 5000);
    QTemporaryDir files;
    const QString a = writePicture(files.filePath("hills-green.png"), QColor(70, 150, 80));
    const QString b = writePicture(files.filePath("hills-autumn.png"), QColor(200, 120, 50));
    QTest::mouseClick(images->findChild<QWidget*>("importButton"), Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<ImageDropDialog*>(window.topSheet()));
    drop(qobject_cast<ImageDropDialog*>(window.topSheet())->zone(), {QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    QTRY_VERIFY(qobject_cast<ImageKeywordDialog*>(window.topSheet()));
    auto* keywords = qobject_cast<ImageKeywordDialog*>(window.topSheet());
    typeInto(keywords->field(), "山,风景");
    keywords->submitButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(images->statusText(), QString("已导入2张图片"), 10000);
    QCOMPARE(int(images->images().size()), 2);
    uitest::dismissOverlay();

    // The backend keeps both, tagged, in this album, and serves the files.
    const std::int64_t albumId = intOf(albums->tiles().isEmpty() ? Json() : static_cast<GroupTile*>(albums->tiles().first())->record(), "id");
    const Json stored = call({{"method", "image.search"}, {"album_id", Json::array({albumId})}, {"page", 1}});
    QCOMPARE(intOf(stored, "total"), 2);
    for (const Json& img : listOf(stored, "image_list")) {
        QCOMPARE(listOf(img, "keywords"), Json::array({"山", "风景"}));
        QVERIFY(!textOf(img, "path").empty());
    }
    snapshot(window, "album_images");

    // Back on the albums, the last picture is the cover.
    window.nav->pop();
    QTRY_VERIFY(window.topAs<ImageAlbumPage>());
    QTRY_VERIFY_WITH_TIMEOUT(!qtextOf(static_cast<GroupTile*>(window.topAs<ImageAlbumPage>()->tiles().first())->record(),
                                      "thumbnail").isEmpty(), 5000);
    snapshot(window, "albums");
}

QTEST_MAIN(ImageAlbumEndToEnd)
#include "test_image_album_e2e.moc"
