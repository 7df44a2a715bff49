/*
 * Shows images page by page, for one album or for a search, and lets the user tag, delete and
 * import them. The rows, paging, search text and status line live in state_; the coroutines change
 * it after a backend reply and call render(), which brings the widgets in line. Tiles hand their
 * record back through callbacks, and since rows can move during a wait, results are matched by
 * image id. The last imported image is also the page's result for whoever opened it.
 */
#include "libraries/ImageListPage.h"

#include "core/LibraryRpc.h"
#include "libraries/ImageDropDialog.h"
#include "libraries/ImageKeywordDialog.h"
#include "libraries/LibraryWidgets.h"
#include "ui/ConfirmDialogs.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FormTextField.h"
#include "ui/FramedBox.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
constexpr int kImageListCellMaxWidth = 400;
constexpr int kImageListCellHeight = 120;
constexpr double kPictureAspect = 1.5;
constexpr int kImageListHeaderIcon = 20;
constexpr int kImageListCornerGap = 10;
constexpr int kFailuresNamed = 10;           // failed files named in the closing message of an import
constexpr int kImageListCornerInset = 6;             // the corner icons' distance from the tile's top and right edges
const QMargins kTextInsets{0, 25, 15, 0};   // the keyword lines beside the picture

QString keywordLine(const Json& image)
{
    QStringList names;
    for (const Json& k : listOf(image, "keyword_list"))
        names << qtextOf(k, "name");
    return names.join(QLatin1Char(','));
}

// One image: the picture at the left, its keywords beside it, delete and tag in the top-right corner.
class ImageTile : public QWidget {
public:
    using Action = std::function<void(const Json&)>;
    // The buttons pass record_ as it is at the click, not the constructor's record, because the
    // grid reuses a tile for other records through setRecord().
    ImageTile(const Json& record, Action remove, Action tag)
    {
        setObjectName(QStringLiteral("imageTile"));
        auto* inner = new QWidget;
        QHBoxLayout* row = lay::row(inner, st::gap);
        picture_ = new BackendPicture;
        picture_->setObjectName(QStringLiteral("picture"));
        row->addWidget(picture_);
        auto* text = new QWidget;
        auto* tc = new QVBoxLayout(text);
        tc->setContentsMargins(kTextInsets);
        keywords_ = buildWrapAnywhereText(QString(), {.maxLines = 4});
        keywords_->setObjectName(QStringLiteral("keywordLine"));
        untagged_ = buildPlainText(QStringLiteral("未标记关键词"), {.maxLines = 1});
        untagged_->setObjectName(QStringLiteral("untagged"));
        tc->addWidget(keywords_);
        tc->addWidget(untagged_);
        tc->addStretch(1);
        row->addWidget(text, 1);
        frame_ = new FramedBox(inner, {}, this);
        remove_ = new CornerButton(icon::deleteIcon, QStringLiteral("删除图片"), [this, remove] { remove(record_); }, this);
        remove_->setProperty("role", QStringLiteral("deleteImage"));
        tag_ = new CornerButton(icon::edit, QStringLiteral("标记关键词"), [this, tag] { tag(record_); }, this);
        tag_->setProperty("role", QStringLiteral("tagImage"));
        // Comes last, since it writes to the picture and both labels.
        setRecord(record);
    }
    void setRecord(const Json& record)
    {
        record_ = record;
        picture_->setPath(qtextOf(record, "path"));
        const QString line = keywordLine(record);
        keywords_->setText(line);
        // Exactly one of the two labels shows, depending on whether the image has keyword entries.
        keywords_->setVisible(!listOf(record, "keyword_list").empty());
        untagged_->setVisible(listOf(record, "keyword_list").empty());
    }

protected:
    // The frame and the corner buttons are in no layout, so their places are worked out here on
    // each resize.
    void resizeEvent(QResizeEvent*) override
    {
        frame_->setGeometry(rect());
        // A tile 120 high gets a picture 180 wide.
        picture_->setFixedWidth(int(height() * kPictureAspect));
        tag_->move(width() - tag_->width() - kImageListCornerInset, kImageListCornerInset);
        // Placed from the tag button leftwards, so that one moves first. In a tile 400 wide with
        // buttons 20 wide, tag sits at 400 - 20 - 6 = 374 and delete at 374 - 10 - 20 = 344.
        remove_->move(tag_->x() - kImageListCornerGap - remove_->width(), kImageListCornerInset);
        // The frame covers the whole tile; raising the buttons keeps them above it and clickable.
        tag_->raise();
        remove_->raise();
    }

private:
    Json record_;
    FramedBox* frame_ = nullptr;
    BackendPicture* picture_ = nullptr;
    TextView* keywords_ = nullptr;
    TextView* untagged_ = nullptr;
    CornerButton* remove_ = nullptr;
    CornerButton* tag_ = nullptr;
};

// "album_id" is a list: one id for an opened album, empty when the album has none.
Json imageListSearchArgs(std::int64_t page, const Json& album, const QString& text)
{
    Json ids = Json::array();
    if (json::has(album, "id"))
        ids.push_back(intOf(album, "id"));
    return Json{{"page", page}, {"album_id", ids}, {"keywords", json::s(text)}};
}

} // namespace

// A null or other non-object album becomes {}, which marks a page opened without an album.
ImageListPage::ImageListPage(Json album, QString keyword, QWidget* parent)
    : Page(parent)
    , album_(album.is_object() ? std::move(album) : Json::object())
{
    state_.searchText = keyword;
    QPointer<ImageListPage> self(this);

    searchField_ = buildLibrarySearchField(QStringLiteral("关键词搜索图片..."), keyword, [self](const QString& t) {
        if (self)
            self->state_.searchText = t;
    });
    IconButton* searchButton = buildIconButton(icon::search, [self] {
        if (self)
            launch(self->searchImages());
    }, {.iconSize = kImageListHeaderIcon, .tooltip = QStringLiteral("搜索")});
    searchButton->setObjectName(QStringLiteral("searchButton"));
    QList<QWidget*> actions{searchField_, searchButton};
    // Imported images need an album to go into, so the button is missing without one.
    if (!album_.empty()) {
        QWidget* import = buildHeaderAction(icon::addPhoto, QStringLiteral("导入图片"), QStringLiteral("导入图片"), [self] {
            if (self)
                launch(self->importImages());
        });
        import->setObjectName(QStringLiteral("importButton"));
        actions << import;
    }

    stack_ = new QStackedWidget;
    empty_ = new EmptyPlaceholder(QStringLiteral("暂无图片，点击右上角导入图片。"));
    empty_->setObjectName(QStringLiteral("emptyPlaceholder"));
    // The placeholder has to be added first: render() picks it by index 0 and the cards by index
    // 1.
    stack_->addWidget(empty_);
    auto* grid = new LibraryCardGrid(kImageListCellMaxWidth, [](int) { return kImageListCellHeight; },
        [self](const Json& record) -> QWidget* {
            return new ImageTile(record,
                [self](const Json& r) {
                    if (self)
                        launch(self->deleteImage(r));
                },
                [self](const Json& r) {
                    if (self)
                        launch(self->tagImageKeywords(r));
                });
        },
        [](QWidget* row, const Json& record) { static_cast<ImageTile*>(row)->setRecord(record); });
    // The cast in the row updater above relies on the rows being made by the builder beside it,
    // which returns an ImageTile.
    cards_ = new PagedCards(grid);
    connect(cards_, &PagedCards::endInView, this, [self] {
        if (self)
            launch(self->loadNextPage());
    });
    stack_->addWidget(cards_);

    PageScaffoldOptions o;
    o.title = title();
    o.actions = actions;
    o.popResult = state_.lastImported;
    setPageResult(state_.lastImported);
    frame(stack_, o);
    // Started last, because loading ends in render(), which needs cards_ and stack_ in place.
    launch(open());
}

QString ImageListPage::title() const
{
    return qtextOf(album_, "name");
}

QList<QWidget*> ImageListPage::tiles() const
{
    return cards_->grid()->rows();
}

QCoro::Task<> ImageListPage::open()
{
    std::function<QCoro::Task<bool>()> load = [this] { return loadImagePage(true); };
    QCoro::Task<bool> loading = loadUnderOverlay(this, std::move(load));
    // After a failed first load nothing is drawn from here, and the page stays as built.
    if (!co_await loading)
        co_return;
    render();
}

QCoro::Task<bool> ImageListPage::loadImagePage(bool reset)
{
    // The request carries its own copies, so typing in the search field during a load does not
    // change what is asked for.
    const Json album = album_;
    const QString text = state_.searchText;
    // A reply without "total" keeps the known one.
    LibraryPageRequest what{[album, text](std::int64_t page) { return rpcImageSearch(imageListSearchArgs(page, album, text)); },
                            "image_list", true};
    QCoro::Task<LibraryPageLoad> loading = loadLibraryPage(this, state_.paging, state_.images, reset, std::move(what));
    const LibraryPageLoad load = co_await loading;
    if (load.reply) {
        // An empty page ends the paging whatever the total says.
        state_.exhausted = listOf(*load.reply, "image_list").empty();
        render();
    }
    // Follows the failure flag, not the reply: a load that brings neither a reply nor a failure
    // counts as true and draws nothing here.
    co_return !load.failed;
}

QCoro::Task<> ImageListPage::loadNextPage()
{
    QPointer<ImageListPage> self(this);
    co_await loadImagePage();
}

QCoro::Task<> ImageListPage::searchImages()
{
    QPointer<ImageListPage> self(this);
    // An empty search text does nothing and keeps the present list.
    if (state_.searchText.isEmpty())
        co_return;
    // Old hits are cleared and redrawn before the request, so they do not stand under the new
    // search text while it runs.
    state_.images = Json::array();
    render();
    co_await loadImagePage(true);
}

// Positions are valid only until the list changes, so callers look the id up again after a wait;
// -1 means the image is no longer listed.
int ImageListPage::indexOf(std::int64_t id) const
{
    for (size_t i = 0; i < state_.images.size(); ++i)
        if (intOf(state_.images[i], "id") == id)
            return int(i);
    return -1;
}

QCoro::Task<> ImageListPage::tagImageKeywords(Json image)
{
    QPointer<ImageListPage> self(this);
    // Count 0 selects the single-image form with its cancel button. The field starts from
    // "keywords", while the tile draws the names in "keyword_list".
    std::optional<Json> keywords = co_await showImageKeywordDialog(this, listOf(image, "keywords"), 0);
    // A cancel stops here; an empty list is a real answer and is sent on.
    if (!self || !keywords)
        co_return;
    Json args = Json{{"image_id", intOf(image, "id")}, {"keywords", *keywords}};
    QCoro::Task<Json> call = rpcImageKeywordSet(std::move(args));
    QCoro::Task<std::optional<Json>> step =
        requestBehindLoading(this, std::move(call), LoadingStep{.loadingText = QStringLiteral("正在保存")});
    const std::optional<Json> reply = co_await step;
    if (!reply)
        co_return;
    const Json saved = mapOf(*reply, "image");
    const int at = indexOf(intOf(image, "id"));
    // The row is replaced only if it is still listed and the reply holds the same image, so a
    // reply without a record cannot blank a tile.
    if (at >= 0 && intOf(saved, "id") == intOf(image, "id")) {
        state_.images[at] = saved;
        render();
    }
}

QCoro::Task<> ImageListPage::deleteImage(Json image)
{
    QPointer<ImageListPage> self(this);
    const std::int64_t id = intOf(image, "id");
    ConfirmDialogOptions o;
    o.title = QStringLiteral("删除图片");
    o.message = QStringLiteral("确认删除当前图片？");
    // The dialog's button starts the deletion as its own task; the sheet is passed along so that
    // confirmDelete() can close it after success.
    DialogAction confirm = [self, id](DialogSheet* dialog) {
        if (self)
            launch(self->confirmDelete(dialog, id));
    };
    co_await showConfirmDialog(this, confirm, o);
}

// The sheet is held by QPointer because it may be closed and destroyed while the request runs.
QCoro::Task<> ImageListPage::confirmDelete(QPointer<DialogSheet> sheet, std::int64_t id)
{
    QPointer<ImageListPage> self(this);
    Json args = Json{{"image_id", id}};
    QCoro::Task<Json> call = rpcImageDelete(std::move(args));
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(this, std::move(call));
    // Without a reply the row stays and the sheet is not closed from here.
    if (!co_await step)
        co_return;
    const int at = indexOf(id);
    // The image may have left the list meanwhile, for example through a new search; then there is
    // no row to remove.
    if (at >= 0)
        state_.images.erase(state_.images.begin() + at);
    render();
    if (sheet && !sheet->isFinished())
        sheet->finish(Json(true));
}

QCoro::Task<> ImageListPage::importImages()
{
    QPointer<ImageListPage> self(this);
    QStringList files = co_await showImageDropDialog(this);
    if (!self || files.isEmpty())
        co_return;
    co_await importFiles(std::move(files));
}

// Asks once for keywords that apply to the whole batch, then uploads the files one after another.
// A failed file is noted and the loop goes on with the next.
QCoro::Task<> ImageListPage::importFiles(QStringList files)
{
    QPointer<ImageListPage> self(this);
    const int n = int(files.size());
    std::optional<Json> keywords = co_await showImageKeywordDialog(this, Json::array(), n);
    if (!self)
        co_return;
    // No value cancels the import before the first upload; an empty list, from skipping, uploads
    // without tagging.
    if (!keywords) {
        showInfoToast(QStringLiteral("已取消图片上传"));
        co_return;
    }
    showLoadingOverlay(QStringLiteral("正在导入图片"));
    const std::int64_t albumId = intOf(album_, "id");
    int imported = 0;
    // Each failure names its file; the last message lists them all, so none of a large drop goes unnoticed.
    QStringList failures;
    auto fail = [&failures](const QString& file, const Json& reply) {
        // A backend that names the file in its message already is not echoed.
        const QString name = QFileInfo(file).fileName();
        const QString msg = qtextOf(reply, "msg", QStringLiteral("导入失败"));
        // For a.png the line reads "a.png：" plus the message, unless the message already starts
        // with a.png.
        failures << (msg.startsWith(name) ? msg : name + QStringLiteral("：") + msg);
        showErrorToast(failures.last());
    };
    // Counts from 1 because i also appears in the progress text, so the file index is i - 1.
    for (int i = 1; i <= n; ++i) {
        Json args = Json{{"album_id", albumId}, {"file", json::s(files[i - 1])}};
        Json reply = co_await rpcImageUpload(std::move(args));
        // The page can be destroyed during the upload; the overlay was opened here and must be
        // closed before leaving.
        if (!self) {
            closeLoadingOverlay();
            co_return;
        }
        if (!isOk(reply)) {
            fail(files[i - 1], reply);
            continue;
        }
        Json image = mapOf(reply, "image");
        // Tagging is a second request, needing the id the upload returned; with no keywords it is
        // left out.
        if (!keywords->empty()) {
            Json kargs = Json{{"image_id", intOf(image, "id")}, {"keywords", *keywords}};
            Json kreply = co_await rpcImageKeywordSet(std::move(kargs));
            if (!self) {
                closeLoadingOverlay();
                co_return;
            }
            if (!isOk(kreply)) {
                fail(files[i - 1], kreply);
                continue;
            }
            // The upload's record was made before tagging; this newer one lets the tile show its
            // keywords.
            image = mapOf(kreply, "image");
        }
        // The total grows with the list, so the comparison in render() still holds: 20 of 50
        // becomes 21 of 51. The stamp is passed back unchanged.
        state_.paging.setTotal(state_.paging.total() + 1, state_.paging.stamp());
        state_.images.insert(state_.images.begin(), image);
        // Updated after each success, so leaving halfway still hands back the latest image; an
        // album page takes its path as the cover.
        state_.lastImported = image;
        setPageResult(image);
        if (scaffold())
            scaffold()->setPopResult(image);
        state_.statusText = QStringLiteral("导入图片 ") + QString::number(i) + QLatin1Char('/') + QString::number(n);
        ++imported;
        render();
    }
    if (failures.isEmpty()) {
        closeLoadingOverlay();
    } else if (failures.size() > 1) {
        QStringList shown = failures.mid(0, kFailuresNamed);
        if (failures.size() > kFailuresNamed)
            shown << QStringLiteral("……");
        showErrorToast(QString::number(failures.size()) + QStringLiteral("张图片导入失败：\n") + shown.join(QLatin1Char('\n')));
    }
    // Replaces the running "i/n" text with the number that succeeded.
    state_.statusText = QStringLiteral("已导入") + QString::number(imported) + QStringLiteral("张图片");
    render();
}

void ImageListPage::render()
{
    cards_->grid()->sync(state_.images);
    cards_->setCountText(QStringLiteral("共发现 ") + QString::number(state_.paging.total()) + QStringLiteral(" 张图片 ")
                         + state_.statusText);
    // With 20 images of 45 more remain; an empty page sets exhausted and ends this even if the
    // total was never reached.
    cards_->setMoreRemain(!state_.exhausted && std::int64_t(state_.images.size()) < state_.paging.total());
    stack_->setCurrentIndex(state_.images.empty() ? 0 : 1);
    // Comes after the rows and the remaining flag are set, so the check sees the new state.
    cards_->checkEnd();
}
