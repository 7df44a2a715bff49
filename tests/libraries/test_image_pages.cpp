// The image albums and album images through their routes against the test backend: album tiles and the album
// dialog, paged images with the generation rule, keywords, deletion, import of dropped files, and bad replies.
#include "core/AppGlobals.h"
#include "libraries/GroupNameDialog.h"
#include "libraries/ImageAlbumPage.h"
#include "libraries/ImageDropDialog.h"
#include "libraries/ImageKeywordDialog.h"
#include "libraries/ImageListPage.h"
#include "libraries/LibraryWidgets.h"
#include "ui/ConfirmDialogs.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/Guard.h"
#include "ui/SharedButtons.h"
#include "ui/FormTextField.h"
#include "ui/SharedText.h"
#include "support/PageFixture.h"
#include "support/UiTestUtil.h"

#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include "support/TestMain.h"

using signin::failure;
using uitest::type;

namespace {

// Sets code and msg after taking extra, so a caller's own values under those two keys are
// overwritten. Taking extra by value leaves the caller's object untouched.
Json imagePagesOk(Json extra = Json::object())
{
    extra["code"] = 0;
    extra["msg"] = "ok";
    return extra;
}
// With no thumb the reply carries an empty thumbnail string rather than lacking the key. The
// rename test relies on this.
Json album(int id, const char* name, const char* thumb = "")
{
    return Json{{"id", id}, {"name", name}, {"thumbnail", thumb}};
}
// Puts the keywords in the reply twice: as plain strings under "keywords" and as objects under
// "keyword_list". For image(5, "", {"旧", "词"}) the second list is [{"name":"旧"},{"name":"词"}].
Json image(int id, const char* path = "", Json keywords = Json::array())
{
    Json list = Json::array();
    for (const Json& k : keywords)
        list.push_back({{"name", k}});
    return Json{{"id", id}, {"path", path}, {"keywords", keywords}, {"keyword_list", list}};
}
// Ids run upwards from the first argument, and total is independent of count, so a reply can
// announce more images than it holds. imagePage(100, 20, 25) gives ids 100 to 119 and a total of
// 25; a count of 0 gives an empty list.
Json imagePage(int from, int count, int total)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(image(from + i));
    return imagePagesOk({{"image_list", list}, {"total", total}});
}
// Accepts a null widget so that it can be polled with sheet() inside QTRY_VERIFY while no dialog
// is up yet; the result is then null and the wait goes on.
template <typename T> T* in(QWidget* w, const char* name)
{
    return w ? w->findChild<T*>(name) : nullptr;
}
// Finds a descendant by its dynamic "role" property instead of its object name. The first match
// wins, so pass a single tile rather than the page when several tiles carry the same role.
QWidget* imagePagesByRole(QWidget* w, const char* role)
{
    for (QWidget* c : w->findChildren<QWidget*>())
        if (c->property("role").toString() == role)
            return c;
    return nullptr;
}
void clickWidget(QWidget* w)
{
    // Hits the horizontal middle, 3 pixels above the bottom edge: a 100 by 60 widget is clicked at
    // (50, 57).
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() - 3));
}
// Reads the names in display order, so comparing the list checks both content and position. The
// cast is unchecked and holds for pages whose tiles are GroupTile.
QStringList tileNames(GroupGridPage* p)
{
    QStringList out;
    for (QWidget* t : p->tiles())
        out << static_cast<GroupTile*>(t)->nameView()->text();
    return out;
}
// The fields a request carried, as text.
QStringList values(const TestBackend::Request& r, const char* name)
{
    // A field sent several times yields one entry per occurrence in the order returned, and an
    // absent field yields an empty list. Tests use the empty list to prove that a filter was not
    // sent.
    QStringList out;
    for (const QByteArray& v : r.values(name))
        out << QString::fromUtf8(v);
    return out;
}
// The content is just the text "png", which is enough because the upload replies are scripted. The
// QTemporaryDir deletes the file when it is destroyed, so it has to outlive the import that reads
// the path.
QString tempImage(const QTemporaryDir& dir)
{
    QFile file(dir.filePath("x.png"));
    if (file.open(QIODevice::WriteOnly))
        file.write("png");
    return file.fileName();
}
// Uses the maximum as it stands at the moment of the call. If the layout has not yet grown to hold
// the loaded tiles, the bar stops short of the real end.
void scrollToEnd(ImageListPage* p)
{
    QScrollBar* bar = p->cards()->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
}
// Walks the log backwards so that the newest request for the method is found; null means that none
// was made. The pointer leads into b.requests, so read it at once instead of keeping it across
// further requests.
const TestBackend::Request* imagePagesLast(const TestBackend& b, const char* method)
{
    for (auto it = b.requests.crbegin(); it != b.requests.crend(); ++it)
        if (it->method() == method)
            return &*it;
    return nullptr;
}

} // namespace

// The tests share f, which holds the signed-in window and the scripted backend. Dialogs and
// replies are handled by the event loop, so a test waits with a QTRY macro for a state before it
// fetches a pointer from it or checks what must not have happened.
class ImagePagesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<signin::SignedIn> f;
    // Looked up afresh on each call because the top sheet changes as dialogs open and close; null
    // when none is open. Wait for the old sheet to go before opening another of the same type, or
    // the cast may find the old one.
    DialogSheet* sheet() const { return f->window->topSheet(); }
    void dropFiles(ImageDropZone* zone, const QList<QUrl>& urls)
    {
        // The drag events keep just a pointer to the mime data, so it has to live through both of
        // them. sendEvent delivers synchronously, which is why it can be deleted right after the
        // drop.
        auto* mime = new QMimeData;
        mime->setUrls(urls);
        const QPointF at(zone->width() / 2.0, zone->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(zone, &enter);
        QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(zone, &drop);
        delete mime;
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    // Qt Test runs init and cleanup around each test function and also around each data row, so
    // scripted replies and logged requests do not carry over from one row to the next.
    void init() { f = std::make_unique<signin::SignedIn>(); }
    void cleanup() { f.reset(); }

    void albumTilesAndCovers();
    void albumDialogCreatesRenamesDeletes();
    void albumDialogRefusals();
    void coverFromTheLastImport();
    void searchOpensImagesOfAllAlbums();
    void imagesLoadInPagesWithTheirFilter();
    void reloadFromPageOneDropsStaleReplies();
    void keywordTextSplits_data();
    void keywordTextSplits();
    void keywordsRoundTrip();
    void deleteKeepsTheTotal();
    void importOfDroppedFiles();
    void importSkippedOrCancelled();
    void importNamesEveryFailedFile();
    void badReplies_data();
    void badReplies();
};

void ImagePagesTest::albumTilesAndCovers()
{
    f->backend.script("image.album.search", imagePagesOk({{"album_list", Json::array({album(1, "风景"), album(2, "人物", "/files/a.png")})}}));
    auto* p = f->open<ImageAlbumPage>("/image");
    QVERIFY(p);
    QTRY_COMPARE(tileNames(p), QStringList({"风景", "人物"}));
    auto* t0 = static_cast<GroupTile*>(p->tiles()[0]);
    auto* t1 = static_cast<GroupTile*>(p->tiles()[1]);
    // Album 1 was given no thumbnail, so its cover path stays empty; album 2's server-relative
    // path is resolved against the backend's base address in the next check.
    QTRY_COMPARE(t0->cover()->path(), QString());
    QTRY_COMPARE(BackendPicture::addressFor(t1->cover()->path()), AppGlobals::backendBaseUrl + "/files/a.png");
    QTRY_VERIFY(p->findChild<EmptyPlaceholder*>("emptyPlaceholder")->isHidden()
            || !p->findChild<EmptyPlaceholder*>("emptyPlaceholder")->isVisible());
}

void ImagePagesTest::albumDialogCreatesRenamesDeletes()
{
    f->backend.script("image.album.search", imagePagesOk({{"album_list", Json::array({album(1, "风景", "/files/a.png")})}}));
    auto* p = f->open<ImageAlbumPage>("/image");
    QVERIFY(p);
    // Create: the new album is the first tile at once.
    f->backend.script("image.album.save", imagePagesOk({{"album", album(7, "新相册")}}));
    clickWidget(p->findChild<QWidget*>("createButton"));
    // The dialog appears through the event loop after the click, so it is waited for first and the
    // pointer is taken afterwards.
    QTRY_VERIFY(qobject_cast<GroupNameDialog*>(sheet()));
    auto* d = qobject_cast<GroupNameDialog*>(sheet());
    QCOMPARE(d->title(), QString("创建相册"));
    QCOMPARE(d->secondaryButton()->text(), QString("取消"));
    type(d->nameField(), "新相册");
    d->submitButton()->click();
    // The search reply scripted above still holds just 风景, so the new first tile has to come from
    // the save and not from a reloaded list.
    QTRY_COMPARE(tileNames(p), QStringList({"新相册", "风景"}));
    const auto* save = imagePagesLast(f->backend, "image.album.save");
    QVERIFY(save);
    QCOMPARE(save->field("name"), QByteArray("新相册"));
    // Album id 0 marks a creation. The rename further down goes through the same method and sends
    // the album's own id, 1.
    QCOMPARE(save->field("album_id"), QByteArray("0"));
    QTRY_VERIFY(!isOverlayShowing());

    // Rename keeps the place and the cover.
    f->backend.resetScript();
    QTRY_VERIFY(!sheet());
    f->backend.script("image.album.save", imagePagesOk({{"album", album(1, "山水")}}));
    // Index 1, because the album created above was put in front and moved 风景 to second place.
    static_cast<GroupTile*>(p->tiles()[1])->editButton()->click();
    QTRY_VERIFY(qobject_cast<GroupNameDialog*>(sheet()));
    d = qobject_cast<GroupNameDialog*>(sheet());
    QCOMPARE(d->title(), QString("修改相册"));
    QCOMPARE(d->nameField()->text(), QString("风景"));
    type(d->nameField(), "山水");
    d->submitButton()->click();
    QTRY_COMPARE(tileNames(p), QStringList({"新相册", "山水"}));
    // The save reply has an empty thumbnail, yet the tile has to keep /files/a.png: a rename takes
    // the name from the exchange and leaves the cover alone.
    QTRY_COMPARE(static_cast<GroupTile*>(p->tiles()[1])->cover()->path(), QString("/files/a.png"));
    QCOMPARE(imagePagesLast(f->backend, "image.album.save")->field("album_id"), QByteArray("1"));
    QTRY_VERIFY(!isOverlayShowing());

    // Delete through the typed confirmation removes exactly that tile.
    QTRY_VERIFY(!sheet());
    f->backend.script("image.album.delete", imagePagesOk());
    static_cast<GroupTile*>(p->tiles()[0])->editButton()->click();
    QTRY_VERIFY(qobject_cast<GroupNameDialog*>(sheet()));
    d = qobject_cast<GroupNameDialog*>(sheet());
    // The second button depends on the mode: 取消 when creating, 删除 when an existing album is
    // edited.
    QCOMPARE(d->secondaryButton()->text(), QString("删除"));
    d->secondaryButton()->click();
    QTRY_VERIFY(in<FormTextField>(sheet(), "deleteConfirmField"));
    QVERIFY(in<QWidget>(sheet(), "deleteQuestion"));
    // The confirmation text is typed before the delete button is pressed, as this dialog asks for
    // more than a click.
    type(in<FormTextField>(sheet(), "deleteConfirmField"), "确认删除");
    in<QPushButton>(sheet(), "deleteButton")->click();
    QTRY_COMPARE(tileNames(p), QStringList({"山水"}));
    // Id 7 came from the save reply, so this also shows that the freshly created tile took over
    // the id the backend gave it.
    QCOMPARE(imagePagesLast(f->backend, "image.album.delete")->field("album_id"), QByteArray("7"));
}

void ImagePagesTest::albumDialogRefusals()
{
    f->backend.script("image.album.search", imagePagesOk({{"album_list", Json::array({album(1, "风景")})}}));
    auto* p = f->open<ImageAlbumPage>("/image");
    QVERIFY(p);
    clickWidget(p->findChild<QWidget*>("createButton"));
    QTRY_VERIFY(qobject_cast<GroupNameDialog*>(sheet()));
    auto* d = qobject_cast<GroupNameDialog*>(sheet());
    // An empty name sends nothing.
    d->submitButton()->click();
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请输入相册名称"));
    // The message alone would not show that the check is made before sending; the request count
    // does.
    QCOMPARE(f->backend.count("image.album.save"), 0);
    QVERIFY(uitest::dismissOverlay());
    // A refused save leaves the dialog open; closing it changes nothing.
    f->backend.script("image.album.save", failure(3, "名称重复"));
    type(d->nameField(), "风景");
    d->submitButton()->click();
    QTRY_COMPARE(OverlayLayer::currentText(), QString("名称重复"));
    QVERIFY(!d->isFinished());
    QVERIFY(uitest::dismissOverlay());
    d->closeButton()->click();
    QTRY_VERIFY(!sheet());
    QVERIFY(uitest::settle());
    QCOMPARE(tileNames(p), QStringList({"风景"}));
}

void ImagePagesTest::coverFromTheLastImport()
{
    f->backend.script("image.album.search", imagePagesOk({{"album_list", Json::array({album(1, "风景", "/files/old.png")})}}));
    // Both visits to the album find it empty, so a changed cover cannot come from the image list.
    f->backend.script("image.search", imagePage(1, 0, 0));
    auto* p = f->open<ImageAlbumPage>("/image");
    QVERIFY(p);
    clickWidget(p->tiles()[0]);
    QTRY_VERIFY(qobject_cast<ImageListPage*>(f->window->top()));
    auto* list = qobject_cast<ImageListPage*>(f->window->top());
    QTRY_COMPARE(list->title(), QString("风景"));
    // The import button is there because the page was opened from an album; the search over all
    // albums checks that it is missing.
    QTRY_VERIFY(list->findChild<QWidget*>("importButton"));
    QTRY_VERIFY(!isOverlayShowing());
    // Back without an import: the cover stays.
    list->scaffold()->goBack();
    // The cast gives both sides of the comparison the same pointer type, which QCOMPARE needs.
    QTRY_COMPARE(f->window->top(), static_cast<Page*>(p));
    QTRY_COMPARE(static_cast<GroupTile*>(p->tiles()[0])->cover()->path(), QString("/files/old.png"));

    clickWidget(p->tiles()[0]);
    QTRY_VERIFY(qobject_cast<ImageListPage*>(f->window->top()));
    // Fetched again, since the earlier pointer belongs to the visit that goBack ended.
    list = qobject_cast<ImageListPage*>(f->window->top());
    QTRY_VERIFY(!isOverlayShowing());
    f->backend.script("image.upload", imagePagesOk({{"image", image(9, "/files/new.png")}}));
    QTemporaryDir dir;
    const QString file = tempImage(dir);
    // launch starts the import and lets the test carry on, so that it can answer the keyword
    // dialog the import waits for.
    launch(list->importFiles({file}));
    QTRY_VERIFY(qobject_cast<ImageKeywordDialog*>(sheet()));
    qobject_cast<ImageKeywordDialog*>(sheet())->secondaryButton()->click(); // 跳过
    QTRY_COMPARE(list->statusText(), QString("已导入1张图片"));
    // The page result is how the cover travels back: it has to hold the uploaded image before
    // goBack, and the album page then takes the path /files/new.png from it.
    QTRY_COMPARE(textOf(list->pageResult(), "path"), std::string("/files/new.png"));
    QTRY_VERIFY(!isOverlayShowing());
    list->scaffold()->goBack();
    QTRY_COMPARE(f->window->top(), static_cast<Page*>(p));
    QTRY_COMPARE(static_cast<GroupTile*>(p->tiles()[0])->cover()->path(), QString("/files/new.png"));
}

void ImagePagesTest::searchOpensImagesOfAllAlbums()
{
    f->backend.script("image.album.search", imagePagesOk({{"album_list", Json::array()}}));
    f->backend.script("image.search", imagePage(1, 0, 0));
    auto* p = f->open<ImageAlbumPage>("/image");
    QVERIFY(p);
    // The empty album list also has to bring up the placeholder, the counterpart to the check with
    // two albums.
    QTRY_VERIFY(p->findChild<EmptyPlaceholder*>("emptyPlaceholder")->isVisible());
    p->findChild<QAbstractButton*>("searchButton")->click();
    QTRY_VERIFY(qobject_cast<ImageListPage*>(f->window->top()));
    auto* list = qobject_cast<ImageListPage*>(f->window->top());
    // Without an album the page has no title and no import button, and its request leaves out
    // album_id, so the search is not bound to one album.
    QCOMPARE(list->title(), QString());
    QVERIFY(!list->findChild<QWidget*>("importButton"));
    QTRY_VERIFY(imagePagesLast(f->backend, "image.search"));
    QVERIFY(values(*imagePagesLast(f->backend, "image.search"), "album_id").isEmpty());
    QVERIFY(values(*imagePagesLast(f->backend, "image.search"), "keywords").isEmpty());
}

void ImagePagesTest::imagesLoadInPagesWithTheirFilter()
{
    // Returning nullopt declines a request, so that methods other than the image search are not
    // answered here.
    f->backend.handler = [](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
        if (r.method() != "image.search")
            return std::nullopt;
        const int page = r.field("page").toInt();
        // Page 1 gives ids 100 to 119 and page 2 gives 200 to 204. Together they make the 25 that
        // both replies announce as the total.
        return TestBackend::json(imagePage(page * 100, page == 1 ? 20 : 5, 25));
    };
    auto* p = f->open<ImageListPage>("/article/image/list", Json{{"album", album(3, "风景")}, {"keyword", "山 水"}});
    QVERIFY(p);
    // The end cell scrolled into view asks for page 2; then everything is loaded.
    QTRY_COMPARE(int(p->images().size()), 20);
    // Gives the layout time to take in the 20 tiles, since scrollToEnd reads the scroll range
    // once.
    QTest::qWait(50);
    scrollToEnd(p);
    QTRY_COMPARE(int(p->images().size()), 25);
    // The counter moves past the last loaded page even though nothing is left to fetch.
    QTRY_COMPARE(p->nextPage(), 3);
    // A check for something that must not happen: the wait has to run out its 300 ms without a
    // third search, because 25 of 25 images are loaded.
    QVERIFY(!QTest::qWaitFor([&] { return f->backend.count("image.search") > 2; }, 300));
    // The second request from the end is the one for page 1, provided the two searches are the
    // last entries in the log. A request added after them would shift this index.
    const auto& first = f->backend.requests[f->backend.requests.size() - 2];
    QCOMPARE(values(first, "album_id"), QStringList({"3"}));
    // The keyword handed to the page splits at the space into two fields. The keyword dialog's
    // text does not split there; see keywordTextSplits_data.
    QCOMPARE(values(first, "keywords"), QStringList({"山", "水"}));
    QTRY_VERIFY(p->cards()->loadingCell()->isHidden());
    QTRY_COMPARE(p->cards()->countLine()->text(), QString("共发现 25 张图片 "));
    // Scrolled down the count line goes; back at the top it returns.
    p->cards()->scrollArea()->verticalScrollBar()->setValue(10);
    // setValue clamps to the scroll range, so where the content is too short to reach 10 the check
    // is skipped. Otherwise it pins the limit: the band is hidden at 10 and shown again at 9.
    if (p->cards()->scrollArea()->verticalScrollBar()->value() == 10) {
        QTRY_VERIFY(p->cards()->band()->isHidden());
        p->cards()->scrollArea()->verticalScrollBar()->setValue(9);
        QTRY_VERIFY(!p->cards()->band()->isHidden());
    }
}

void ImagePagesTest::reloadFromPageOneDropsStaleReplies()
{
    // Page 2 of the old search is slow; a new search goes out at once and the old reply is dropped.
    f->backend.handler = [](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
        if (r.method() != "image.search")
            return std::nullopt;
        const int page = r.field("page").toInt();
        // The keyword tells the two searches apart, since both ask for page 1 first.
        const bool fresh = r.values("keywords").contains("新");
        if (fresh)
            return TestBackend::json(imagePage(900, 2, 2));
        // Page 1 answers at once and page 2 after 600 ms, leaving time to start the new search in
        // between. The total of 60 keeps the old search from being complete after 20 images.
        return TestBackend::json(imagePage(page * 100, page == 1 ? 20 : 20, 60), page == 1 ? 0 : 600);
    };
    auto* p = f->open<ImageListPage>("/article/image/list", Json{{"album", album(3, "风景")}, {"keyword", "旧"}});
    QVERIFY(p);
    QTRY_COMPARE(int(p->images().size()), 20);
    QTest::qWait(50);
    scrollToEnd(p);
    // The new search must not start before page 2 has been requested, or there would be no late
    // reply to drop.
    QTRY_COMPARE(f->backend.count("image.search"), 2); // page 2 in flight
    type(p->searchField(), "新");
    p->findChild<QAbstractButton*>("searchButton")->click();
    QTRY_COMPARE(int(p->images().size()), 2);
    // 800 ms outlasts the 600 ms delay. If the late page were appended after all, the count would
    // be 22 instead of 2.
    QTest::qWait(800); // the old page 2 has answered by now
    QCOMPARE(int(p->images().size()), 2);
    QTRY_COMPARE(intOf(p->images()[0], "id"), 900);
    QTRY_COMPARE(p->total(), 2);
    // Counted from the new search, whose page 1 has arrived; going on from the old one would give
    // 3.
    QTRY_COMPARE(p->nextPage(), 2);
}

void ImagePagesTest::keywordTextSplits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("keywords");
    QTest::newRow("empty") << "" << QStringList();
    // Blank text gives no keywords at all, not one empty keyword.
    QTest::newRow("blank") << "   " << QStringList();
    // The outer spaces are removed and both comma forms separate, which gives three keywords.
    QTest::newRow("full-width and plain comma") << " 山，水,云 " << QStringList({"山", "水", "云"});
    // Trimming applies to the text as a whole and not to the pieces, so the spaces beside the
    // comma stay in "a " and " b".
    QTest::newRow("inner spaces stay") << "a , b" << QStringList({"a ", " b"});
}

void ImagePagesTest::keywordTextSplits()
{
    QFETCH(QString, text);
    QFETCH(QStringList, keywords);
    QStringList got;
    for (const Json& k : splitKeywordText(text))
        got << json::q(k.get<std::string>());
    QCOMPARE(got, keywords);
}

void ImagePagesTest::keywordsRoundTrip()
{
    f->backend.script("image.search", imagePagesOk({{"image_list", Json::array({image(5, "", Json::array({"旧", "词"}))})}, {"total", 1}}));
    auto* p = f->open<ImageListPage>("/article/image/list", Json{{"album", album(3, "风景")}});
    QVERIFY(p);
    QTRY_COMPARE(p->tiles().size(), 1);
    // The tile joins the keywords with a plain comma, and the dialog opens with the same text, so
    // submitting it unchanged sends the same keywords again.
    QTRY_COMPARE(in<TextView>(p->tiles()[0], "keywordLine")->text(), QString("旧,词"));
    f->backend.script("image.keyword.set", imagePagesOk({{"image", image(5, "", Json::array({"山", "水"}))}}));
    static_cast<QAbstractButton*>(imagePagesByRole(p->tiles()[0], "tagImage"))->click();
    QTRY_VERIFY(qobject_cast<ImageKeywordDialog*>(sheet()));
    auto* d = qobject_cast<ImageKeywordDialog*>(sheet());
    QCOMPARE(d->field()->text(), QString("旧,词"));
    QCOMPARE(d->secondaryButton()->text(), QString("取消"));
    // Typed with the full-width comma, yet sent as two separate fields and shown again with a
    // plain comma.
    type(d->field(), "山，水");
    d->submitButton()->click();
    QTRY_VERIFY(imagePagesLast(f->backend, "image.keyword.set"));
    QCOMPARE(imagePagesLast(f->backend, "image.keyword.set")->field("image_id"), QByteArray("5"));
    QCOMPARE(values(*imagePagesLast(f->backend, "image.keyword.set"), "keywords"), QStringList({"山", "水"}));
    QTRY_COMPARE(in<TextView>(p->tiles()[0], "keywordLine")->text(), QString("山,水"));
    QTRY_VERIFY(!isOverlayShowing());
    // A refusal leaves the tile as it was.
    QTRY_VERIFY(!sheet());
    f->backend.resetScript();
    f->backend.script("image.keyword.set", failure(2, "保存失败"));
    static_cast<QAbstractButton*>(imagePagesByRole(p->tiles()[0], "tagImage"))->click();
    QTRY_VERIFY(qobject_cast<ImageKeywordDialog*>(sheet()));
    qobject_cast<ImageKeywordDialog*>(sheet())->submitButton()->click();
    QTRY_COMPARE(OverlayLayer::currentText(), QString("保存失败"));
    // Checked without waiting: the refusal is already on screen, so a wrong change to the tile
    // would have been made by now.
    QCOMPARE(in<TextView>(p->tiles()[0], "keywordLine")->text(), QString("山,水"));
}

void ImagePagesTest::deleteKeepsTheTotal()
{
    f->backend.script("image.search", imagePagesOk({{"image_list", Json::array({image(5), image(6)})}, {"total", 2}}));
    auto* p = f->open<ImageListPage>("/article/image/list", Json{{"album", album(3, "风景")}});
    QVERIFY(p);
    QTRY_COMPARE(p->tiles().size(), 2);
    f->backend.script("image.delete", failure(4, "删除失败"));
    // The first attempt is refused so that the retry can be made from the same confirmation
    // dialog.
    static_cast<QAbstractButton*>(imagePagesByRole(p->tiles()[0], "deleteImage"))->click();
    QTRY_VERIFY(in<QPushButton>(sheet(), "confirmButton"));
    QCOMPARE(in<TextView>(sheet(), "confirmMessage")->text(), QString("确认删除当前图片？"));
    in<QPushButton>(sheet(), "confirmButton")->click();
    QTRY_COMPARE(OverlayLayer::currentText(), QString("删除失败"));
    QVERIFY(sheet()); // the confirmation stays
    QVERIFY(uitest::dismissOverlay());
    f->backend.resetScript();
    f->backend.script("image.delete", imagePagesOk());
    in<QPushButton>(sheet(), "confirmButton")->click();
    QTRY_COMPARE(p->tiles().size(), 1);
    QTRY_VERIFY(!sheet());
    QCOMPARE(imagePagesLast(f->backend, "image.delete")->field("image_id"), QByteArray("5"));
    // One tile is left, but the total stays at the 2 reported by the search; deleting does not
    // lower it.
    QTRY_COMPARE(p->total(), 2);
    // Compares just the beginning, because status text may follow the count on the same line.
    QTRY_VERIFY(p->cards()->countLine()->text().startsWith("共发现 2 张图片"));
}

void ImagePagesTest::importOfDroppedFiles()
{
    // The album starts empty, so the images and the total checked at the end come from the import
    // alone.
    f->backend.script("image.search", imagePage(1, 0, 0));
    auto* p = f->open<ImageListPage>("/article/image/list", Json{{"album", album(3, "风景")}});
    QVERIFY(p);
    QTRY_VERIFY(!isOverlayShowing());
    QTemporaryDir dir;
    QStringList files;
    for (const char* n : {"a.png", "b.png", "c.png"}) {
        QFile file(dir.filePath(n));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("png");
        files << file.fileName();
    }
    // Upload 2 of 3 fails; keywords go to the others.
    f->backend.script("image.upload", imagePagesOk({{"image", image(11, "/files/a.png")}}));
    f->backend.script("image.upload", failure(1, "请选择图片文件"));
    f->backend.script("image.upload", imagePagesOk({{"image", image(13, "/files/c.png")}}));
    int keywordCalls = 0;
    f->backend.handler = [&](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
        // Uploads are declined here and so get the three scripted replies in order, one per file.
        if (r.method() != "image.keyword.set")
            return std::nullopt;
        ++keywordCalls;
        // Answers with the image that was asked about: id 11 is a.png and id 13 is c.png. The
        // refused b.png has no id and must not turn up here.
        const int id = r.field("image_id").toInt();
        return TestBackend::json(imagePagesOk({{"image", image(id, id == 11 ? "/files/a.png" : "/files/c.png", Json::array({"山"}))}}));
    };
    launch(p->importImages());
    QTRY_VERIFY(qobject_cast<ImageDropDialog*>(sheet()));
    auto* zone = qobject_cast<ImageDropDialog*>(sheet())->zone();
    // The web address goes first, so that skipping it must not stop the local files behind it from
    // being taken. The dialog then speaks of 3 images although 4 addresses were dropped.
    QList<QUrl> urls{QUrl("https://example.org/x.png")};
    for (const QString& file : files)
        urls << QUrl::fromLocalFile(file);
    dropFiles(zone, urls);
    QTRY_VERIFY(qobject_cast<ImageKeywordDialog*>(sheet()));
    auto* d = qobject_cast<ImageKeywordDialog*>(sheet());
    QCOMPARE(d->secondaryButton()->text(), QString("跳过"));
    QCOMPARE(d->field()->textEdit()->placeholderText(),
             QString("已选择3张图片，是否为其标记关键词，多个关键词请用,隔开"));
    type(d->field(), "山");
    d->submitButton()->click();
    QTRY_COMPARE(p->statusText(), QString("已导入2张图片"));
    // The web address was not taken; files went in order as file parts.
    QTRY_COMPARE(f->backend.count("image.upload"), 3);
    // One keyword request per successful upload: 3 files less 1 refusal makes 2.
    QTRY_COMPARE(keywordCalls, 2);
    QList<QByteArray> names;
    // Collects the names from the file parts of the uploads in the order they were sent. They are
    // bare file names without the directory.
    for (const auto& r : f->backend.requests)
        if (r.method() == "image.upload" && r.part("file"))
            names << r.part("file")->filename;
    QCOMPARE(names, QList<QByteArray>({"a.png", "b.png", "c.png"}));
    QTRY_COMPARE(p->total(), 2);
    QTRY_COMPARE(int(p->images().size()), 2);
    // Imported images are put in front, so the last one, id 13, comes first. It is also the last
    // import and the page result that supplies the album cover.
    QTRY_COMPARE(intOf(p->images()[0], "id"), 13);
    QTRY_COMPARE(intOf(p->lastImported(), "id"), 13);
    QTRY_COMPARE(intOf(p->pageResult(), "id"), 13);
    // The failure's message stays up and names its file.
    QTRY_COMPARE(OverlayLayer::currentText(), QString("b.png：请选择图片文件"));
    // The line joins the count and the import status: "共发现 2 张图片 " followed by "已导入2张图片".
    QTRY_COMPARE(p->cards()->countLine()->text(), QString("共发现 2 张图片 已导入2张图片"));
}

void ImagePagesTest::importNamesEveryFailedFile()
{
    f->backend.script("image.search", imagePage(1, 0, 0));
    auto* p = f->open<ImageListPage>("/article/image/list", Json{{"album", album(3, "风景")}});
    QVERIFY(p);
    QTRY_VERIFY(!isOverlayShowing());
    QTemporaryDir dir;
    QStringList files;
    for (const char* n : {"空.png", "好.png", "词.png", "大.png"}) {
        QFile file(dir.filePath(QString::fromUtf8(n)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("png");
        files << file.fileName();
    }
    // The first and the last upload are refused, the third image's keywords are refused.
    f->backend.script("image.upload", failure(1, "请选择图片文件"));
    f->backend.script("image.upload", imagePagesOk({{"image", image(12, "/files/b.png")}}));
    f->backend.script("image.upload", imagePagesOk({{"image", image(13, "/files/c.png")}}));
    // A backend naming the file itself is not echoed: the name shows once.
    f->backend.script("image.upload", failure(1, "大.png：文件过大（最多16MB）"));
    f->backend.handler = [](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
        if (r.method() != "image.keyword.set")
            return std::nullopt;
        // Image 13 is the upload of 词.png: its file was accepted, but its keywords are refused.
        if (r.field("image_id") == "13")
            return TestBackend::json(failure(1, "关键词过长"));
        return TestBackend::json(imagePagesOk({{"image", image(12, "/files/b.png", Json::array({"山"}))}}));
    };
    launch(p->importFiles(files));
    QTRY_VERIFY(qobject_cast<ImageKeywordDialog*>(sheet()));
    auto* d = qobject_cast<ImageKeywordDialog*>(sheet());
    type(d->field(), "山");
    d->submitButton()->click();
    // Of 4 files, 2 uploads and 1 keyword request are refused, so 1 counts as imported. An image
    // whose keywords fail is treated as failed although its upload went through.
    QTRY_COMPARE(p->statusText(), QString("已导入1张图片"));
    // The message left up names each failed file with its reason.
    QTRY_COMPARE(OverlayLayer::currentText(),
                 QString("3张图片导入失败：\n空.png：请选择图片文件\n词.png：关键词过长\n大.png：文件过大（最多16MB）"));
    // The list follows the order of the files and uses local names: 词.png appears there although
    // the backend stored it as /files/c.png.
    QCOMPARE(OverlayLayer::currentForm(), QString("error"));
    // The total follows the same count and leaves out the image whose keywords were refused.
    QTRY_COMPARE(p->total(), 1);
}

void ImagePagesTest::importSkippedOrCancelled()
{
    f->backend.script("image.search", imagePage(1, 0, 0));
    auto* p = f->open<ImageListPage>("/article/image/list", Json{{"album", album(3, "风景")}});
    QVERIFY(p);
    QTRY_VERIFY(!isOverlayShowing());
    // Closing the keyword dialog uploads nothing.
    QTemporaryDir dir;
    const QString file = tempImage(dir);
    launch(p->importFiles({file}));
    QTRY_VERIFY(qobject_cast<ImageKeywordDialog*>(sheet()));
    qobject_cast<ImageKeywordDialog*>(sheet())->closeButton()->click();
    QTRY_COMPARE(OverlayLayer::currentText(), QString("已取消图片上传"));
    QCOMPARE(f->backend.count("image.upload"), 0);
    QVERIFY(uitest::dismissOverlay());
    // "跳过" uploads without a keyword request; a drop of web addresses only is not taken.
    f->backend.script("image.upload", imagePagesOk({{"image", image(11, "/files/a.png")}}));
    // The cancelled dialog has to be gone first, or the next wait for a keyword dialog could be
    // met by the old one.
    QTRY_VERIFY(!sheet());
    launch(p->importFiles({file}));
    QTRY_VERIFY(qobject_cast<ImageKeywordDialog*>(sheet()));
    qobject_cast<ImageKeywordDialog*>(sheet())->secondaryButton()->click();
    QTRY_COMPARE(p->statusText(), QString("已导入1张图片"));
    QCOMPARE(f->backend.count("image.keyword.set"), 0);
    QTRY_VERIFY(!isOverlayShowing());
    QTRY_VERIFY(!sheet());
    launch(p->importImages());
    QTRY_VERIFY(qobject_cast<ImageDropDialog*>(sheet()));
    dropFiles(qobject_cast<ImageDropDialog*>(sheet())->zone(), {QUrl("http://example.org/x.png")});
    // The drop was delivered synchronously, so a dialog that had accepted it could already have
    // moved on. It is still open and has to be finished by hand.
    QVERIFY(qobject_cast<ImageDropDialog*>(sheet()));
    sheet()->finish();
    QTRY_VERIFY(!sheet());
    // The one upload is from the skipped-keywords run; neither the cancelled import nor the web
    // address added another.
    QCOMPARE(f->backend.count("image.upload"), 1);
}

void ImagePagesTest::badReplies_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("delay");
    const QByteArray albums = "image.album.search", images = "image.search";
    // Runs the same six bad replies against both pages, 12 rows in all. The method name in front
    // keeps the row names distinct.
    for (const auto& [m, route] : {std::pair{albums, QString("/image")}, std::pair{images, QString("/article/image/list")}}) {
        const QByteArray tag = m + " ";
        QTest::newRow(tag + "not JSON") << m << route << 200 << QByteArray("<html>") << 0;
        // The body reports success, so the HTTP status alone marks this reply as a failure.
        QTest::newRow(tag + "status 500") << m << route << 500 << QByteArray(R"({"code":0})") << 0;
        // One body serves both pages: the album list is an object instead of an array, the image
        // list mixes numbers, text and an object with wrongly typed fields, and the total is text.
        QTest::newRow(tag + "wrong types") << m << route << 200
            << QByteArray(R"({"code":0,"album_list":{"a":1},"image_list":[1,"x",{"id":"q","path":5,"keyword_list":7}],"total":"many"})") << 0;
        QTest::newRow(tag + "missing keys") << m << route << 200 << QByteArray(R"({"code":0})") << 0;
        QTest::newRow(tag + "code 17") << m << route << 200 << QByteArray(R"({"code":17,"msg":"授权已过期"})") << 0;
        QTest::newRow(tag + "slow while the page closes") << m << route << 200 << QByteArray(R"({"code":0})") << 800;
    }
}

void ImagePagesTest::badReplies()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, route);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, delay);
    auto a = TestBackend::raw(body, "application/json", status);
    a.delayMs = delay;
    f->backend.script(method, a);
    // The other search gets a plain success reply, so any trouble seen comes from the reply under
    // test.
    f->backend.script(method == "image.search" ? "image.album.search" : "image.search", imagePagesOk());
    Json args = route == "/image" ? Json() : Json{{"album", album(3, "风景")}};
    if (delay) {
        f->window->nav->pushAndClear(route, args);
        // The request has to be on its way before the page is left, or no reply would arrive after
        // the page closed.
        QTRY_COMPARE(f->backend.count(method), 1);
        f->window->nav->pushAndClear("/");
        // Waits 800 + 200 ms, so the reply comes in while the page is no longer shown. What counts
        // is that this does no harm and that no loading overlay is left behind.
        QTest::qWait(delay + 200);
        QTRY_VERIFY(OverlayLayer::currentForm() != "loading");
        return;
    }
    Page* p = f->open(route, route == "/image" ? std::nullopt : std::optional<Json>(args));
    QVERIFY(p);
    QTRY_VERIFY(OverlayLayer::currentForm() != "loading");
    // True for the rows with wrong types and with missing keys, which need not show a message.
    // Non-JSON, status 500 and code 17 make it false, and then some message has to be on screen.
    const bool okReply = body.contains(R"("code":0)") && status == 200;
    if (!okReply)
        QTRY_VERIFY(!OverlayLayer::currentText().isEmpty());
    if (auto* list = qobject_cast<ImageListPage*>(p)) {
        for (QWidget* t : list->tiles())
            QVERIFY(t);
    }
}

// The class with Q_OBJECT is defined in this .cpp file, so its moc output has to be included after
// it.
TV_TEST_MAIN(ImagePagesTest)
#include "test_image_pages.moc"
