// The image library on the stand-in backend, through its pages: an album is created, opened, two real pictures
// are dropped into it and tagged; the backend keeps and serves them, and the album takes the last one as cover.
#include "SignedInStandin.h"
#include "libraries/GroupNameDialog.h"
#include "libraries/ImageAlbumPage.h"
#include "libraries/ImageDropDialog.h"
#include "libraries/ImageKeywordDialog.h"
#include "libraries/ImageListPage.h"
#include "libraries/LibraryWidgets.h"
#include "support/PageFixture.h"
#include "support/UiTestUtil.h"
#include "ui/FormTextField.h"
#include "ui/SharedText.h"

#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>
#include "support/TestMain.h"

namespace {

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

} // namespace

class ImageAlbumEndToEnd : public QObject {
    Q_OBJECT

    standintest::SignedInStandin backend_;

    Json call(Json request) const { return backend_.call(std::move(request)); }

private slots:
    void initTestCase() { testenv::isolate(); }
    void createAlbumAndDropTwoPictures();
};

void ImageAlbumEndToEnd::createAlbumAndDropTwoPictures()
{
    QVERIFY2(backend_.start(), qPrintable(backend_.error));

    signin::Window window;
    window.nav->pushAndClear("/image");
    auto* albums = window.topAs<ImageAlbumPage>();
    QVERIFY(albums);
    QTRY_VERIFY_WITH_TIMEOUT(OverlayLayer::currentForm().isEmpty(), 15000);

    // A new album by name.
    QTest::mouseClick(albums->findChild<QWidget*>("createButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<GroupNameDialog*>(window.topSheet()), 15000);
    auto* name = qobject_cast<GroupNameDialog*>(window.topSheet());
    uitest::typeInto(name->nameField(), "风景");
    name->submitButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(albums->tiles().size(), qsizetype(1), 15000);
    QTRY_VERIFY(!window.topSheet());
    uitest::dismissOverlay();

    // Open it and drop two pictures.
    QWidget* tile = albums->tiles().first();
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(window.topAs<ImageListPage>(), 15000);
    auto* images = window.topAs<ImageListPage>();
    QTRY_VERIFY_WITH_TIMEOUT(!isOverlayShowing(), 15000);
    QTemporaryDir files;
    const QString a = writePicture(files.filePath("hills-green.png"), QColor(70, 150, 80));
    const QString b = writePicture(files.filePath("hills-autumn.png"), QColor(200, 120, 50));
    QTest::mouseClick(images->findChild<QWidget*>("importButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<ImageDropDialog*>(window.topSheet()), 15000);
    drop(qobject_cast<ImageDropDialog*>(window.topSheet())->zone(), {QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<ImageKeywordDialog*>(window.topSheet()), 15000);
    auto* keywords = qobject_cast<ImageKeywordDialog*>(window.topSheet());
    uitest::typeInto(keywords->field(), "山,风景");
    keywords->submitButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(images->statusText(), QString("已导入2张图片"), 15000);
    QTRY_COMPARE(int(images->images().size()), 2);
    uitest::dismissOverlay();

    // The backend keeps both, tagged, in this album, and serves the files.
    const std::int64_t albumId = intOf(albums->tiles().isEmpty() ? Json() : static_cast<GroupTile*>(albums->tiles().first())->record(), "id");
    const Json stored = call({{"method", "image.search"}, {"album_id", Json::array({albumId})}, {"page", 1}});
    QCOMPARE(intOf(stored, "total"), 2);
    for (const Json& img : listOf(stored, "image_list")) {
        QCOMPARE(listOf(img, "keywords"), Json::array({"山", "风景"}));
        QVERIFY(!textOf(img, "path").empty());
    }
    standintest::snapshot(window, "album_images");

    // Back on the albums, the last picture is the cover.
    window.nav->pop();
    QTRY_VERIFY_WITH_TIMEOUT(window.topAs<ImageAlbumPage>(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!qtextOf(static_cast<GroupTile*>(window.topAs<ImageAlbumPage>()->tiles().first())->record(),
                                      "thumbnail").isEmpty(), 15000);
    standintest::snapshot(window, "albums");
}

TV_TEST_MAIN(ImageAlbumEndToEnd)
#include "test_image_album_e2e.moc"
