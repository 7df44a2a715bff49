/*
 * Supplies the widgets and load helpers that library pages share. LibraryCardGrid turns a width
 * into columns and places equal-height cards plus an optional end cell. PagedCards scrolls such a
 * grid under a count line, uses a loading cell as that end cell and emits endInView while more
 * rows remain. A page can answer the signal with loadLibraryPage(), which appends records to the
 * page's own rows, then call setMoreRemain() and checkEnd() to keep the cycle going. The tiles,
 * pictures and button builders do not depend on that cycle.
 */
#include "libraries/LibraryWidgets.h"

#include "core/AppGlobals.h"
#include "ui/IconCatalog.h"
#include "ui/Overlay.h"
#include "ui/ScrollEnd.h"
#include "ui/ImageCache.h"
#include "ui/Style.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FramedBox.h"
#include "ui/SharedText.h"
#include "ui/FormTextField.h"
#include "ui/Layouts.h"
#include "ui/SharedButtons.h"
#include <QLabel>

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kGap = 5;          // between cards and around the grid
constexpr int kCornerSize = 18;
constexpr int kCornerIcon = 13;
constexpr int kCornerRadius = 4;
constexpr int kLibraryWidgetsCornerInset = 6;
constexpr double kCoverAspect = 1.5;
const QMargins kBandPadding{10, 4, 10, 4}; // around the count line
} // namespace

LibraryCardGrid::LibraryCardGrid(int maxWidth, Height height, Make make, Update update, QWidget* parent)
    : KeyedRows(std::move(make), std::move(update), parent)
    , maxWidth_(maxWidth)
    , height_(std::move(height))
{
}

// The grid becomes the parent of the cell it is given. Null drops the end cell from the layout.
void LibraryCardGrid::setEndCell(QWidget* cell)
{
    end_ = cell;
    if (cell)
        cell->setParent(this);
    placeRows();
}

int LibraryCardGrid::columnsFor(int w) const
{
    // Rounds up, so no cell is wider than maxWidth_: with 800, an inner width of 800 gives 1
    // column and 801 gives 2. The result is at least 1 because callers divide by it.
    return qMax(1, (w + maxWidth_ - 1) / maxWidth_);
}

int LibraryCardGrid::heightFor(int w) const
{
    const int inner = qMax(1, w - kGap);
    const int cols = columnsFor(inner);
    const int cardW = inner / cols;
    // isHidden() is about the cell itself; isVisible() would also be false while a parent is not
    // shown yet, and the cell would lose its place.
    const int cells = count() + (end_ && !end_->isHidden() ? 1 : 0);
    // Rounds up to whole rows. Five cells in two columns make (5 + 1) / 2 = 3 rows, and at card
    // height 40 the grid is 5 + 3 * 45 = 140 high.
    const int rowCount = (cells + cols - 1) / cols;
    return kGap + rowCount * (height_(cardW - kGap) + kGap);
}

void LibraryCardGrid::placeRows()
{
    // The cards made so far; the rest come as they near the view.
    const QList<QWidget*>& cards = madeRows();
    const int inner = qMax(1, width() - kGap);
    const int cols = columnsFor(inner);
    const double cellW = double(inner) / cols;
    // int(cellW) equals the integer division in heightFor(), so both ask for the same card height.
    const int cardH = height_(int(cellW) - kGap);
    auto place = [&](QWidget* w, int i) {
        const int c = i % cols, r = i / cols;
        // Both edges come from the fractional cell width, so spare pixels are spread over the
        // columns and the right margin stays at kGap. An inner width of 1000 in 3 columns puts
        // cards at x 5, 338 and 671, with widths 328, 328 and 329.
        const int x = kGap + int(c * cellW);
        w->setGeometry(x, kGap + r * (cardH + kGap), kGap + int((c + 1) * cellW) - x - kGap, cardH);
    };
    for (int i = 0; i < cards.size(); ++i) {
        place(cards[i], i);
        cards[i]->show();
    }
    if (end_ && !end_->isHidden())
        place(end_, int(cards.size()));
    // A resizable scroll area respects the minimum height; without it, cards below the viewport
    // could not be scrolled to.
    setMinimumHeight(heightFor(width()));
    updateGeometry();
}

CornerButton::CornerButton(std::uint32_t icon, const QString& tooltip, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , pixmap_(icons::pixmap(icon, kCornerIcon, Qt::white))
{
    setFixedSize(kCornerSize, kCornerSize);
    setCursor(Qt::PointingHandCursor);
    // Qt may read a tooltip as rich text, so the label is escaped there, while the accessible name
    // takes it plain.
    setToolTip(tooltip.toHtmlEscaped());
    setAccessibleName(tooltip);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [a = std::move(action)] { a(); });
}

void CornerButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, underMouse() ? 0xDD : 0x8A));
    p.drawRoundedRect(rect(), kCornerRadius, kCornerRadius);
    const qreal dpr = pixmap_.devicePixelRatio();
    // The pixmap's size is in device pixels and the painter works in logical ones. A pixmap 26
    // wide at ratio 2 counts as 13, which leaves 2.5 on each side of the 18 wide button.
    const QSizeF s = QSizeF(pixmap_.size()) / dpr;
    p.drawPixmap(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), pixmap_);
}

BackendPicture::BackendPicture(QWidget* parent)
    : QWidget(parent)
{
    // Clicks pass through to the widget behind the picture.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString BackendPicture::addressFor(const QString& path)
{
    // Only paths under the backend's own address: a reply never names another host.
    return path.isEmpty() ? QString() : AppGlobals::backendBaseUrl + path;
}

void BackendPicture::setPath(const QString& path)
{
    if (path == path_)
        return;
    path_ = path;
    // Dropped at once, so the old picture does not stand under the new path while a fetch runs.
    picture_ = QPixmap();
    const QString address = addressFor(path);
    if (!address.isEmpty()) {
        if (auto cached = ImageCache::instance().cached(address)) {
            picture_ = *cached;
        } else {
            QPointer<BackendPicture> self(this);
            ImageCache::instance().fetch(address, this, [self, path](const QPixmap& pm) {
                // By now the widget may be gone or have moved on to another path; a late picture
                // for the old path is ignored.
                if (self && self->path_ == path) {
                    self->picture_ = pm;
                    self->update();
                }
            });
        }
    }
    update();
}

void BackendPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!picture_.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Stretched to fill the widget, whatever the picture's own proportions.
        p.drawPixmap(rect(), picture_);
        return;
    }
    p.fillRect(rect(), QColor(0xF5, 0xF5, 0xF5));
    // The face appears only without a path; a path whose picture has not arrived shows plain grey.
    if (path_.isEmpty()) {
        p.setPen(st::grey);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("(>_<)"));
    }
}

GroupTile::GroupTile(const Json& record, bool withCover, Action open, Action edit, QWidget* parent)
    : QWidget(parent)
    , open_(std::move(open))
{
    setObjectName(QStringLiteral("groupTile"));
    setCursor(Qt::PointingHandCursor);
    auto* inner = new QWidget;
    // The content takes no mouse events, so they are left to the tile's own press and release
    // handlers.
    inner->setAttribute(Qt::WA_TransparentForMouseEvents);
    QVBoxLayout* col = lay::column(inner);
    if (withCover) {
        cover_ = new BackendPicture;
        cover_->setObjectName(QStringLiteral("cover"));
        col->addWidget(cover_, 1);
    }
    name_ = buildBoldText(QString(), {.maxLines = 2});
    name_->setObjectName(QStringLiteral("groupName"));
    name_->setPadding(QMargins(8, 6, 8, 6));
    // With a cover the picture gets the spare height; without one the name gets it and is centred.
    col->addWidget(name_, withCover ? 0 : 1, withCover ? Qt::Alignment() : Qt::AlignCenter);
    if (!withCover)
        col->setAlignment(name_, Qt::AlignCenter);
    frame_ = new FramedBox(inner, {}, this);
    edit_ = new CornerButton(icon::edit, QString(), {}, this);
    edit_->setProperty("role", QStringLiteral("editGroup"));
    connect(edit_, &QAbstractButton::clicked, this, [this, e = std::move(edit)] {
        // Passes record_ as it is at the click, so a tile updated through setRecord() edits its
        // new record.
        if (e)
            e(record_);
    });
    setRecord(record);
}

void GroupTile::setRecord(const Json& record)
{
    record_ = record;
    name_->setText(qtextOf(record, "name"));
    if (cover_)
        cover_->setPath(qtextOf(record, "thumbnail"));
}

void GroupTile::resizeEvent(QResizeEvent*)
{
    frame_->setGeometry(rect());
    if (cover_) // the cover keeps its 1.5 aspect, the name takes the rest
        cover_->setFixedHeight(qMax(1, qMin(int(width() / kCoverAspect), height() - 30)));
    edit_->move(width() - edit_->width() - kLibraryWidgetsCornerInset, kLibraryWidgetsCornerInset);
    // The frame is a sibling that fills the whole tile, so the button has to lie above it to be
    // seen and clicked.
    edit_->raise();
}

void GroupTile::mousePressEvent(QMouseEvent* e)
{
    // Accepted so that the matching release is delivered here and can open the group.
    e->accept();
}

void GroupTile::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && open_)
        open_(record_);
}

PagedCards::PagedCards(LibraryCardGrid* grid, QWidget* parent)
    : QWidget(parent)
    , grid_(grid)
{
    grid_->makeWholePages();
    QVBoxLayout* col = lay::column(this);
    band_ = new QWidget;
    band_->setObjectName(QStringLiteral("countBand"));
    band_->setAutoFillBackground(true);
    QPalette pal = band_->palette();
    pal.setColor(QPalette::Window, QColor(0xF5, 0xF5, 0xF5));
    band_->setPalette(pal);
    auto* bandLay = new QHBoxLayout(band_);
    bandLay->setContentsMargins(kBandPadding);
    count_ = buildWrapAnywhereText(QString());
    count_->setObjectName(QStringLiteral("countLine"));
    bandLay->addWidget(count_, 1);
    col->addWidget(band_);

    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("cardScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidget(grid_);
    col->addWidget(scroll_, 1);

    TextView* text = buildPlainText(QStringLiteral("正在努力加载中..."), {.maxLines = 1});
    auto* holder = new QWidget;
    auto* hl = new QVBoxLayout(holder);
    hl->addWidget(text, 0, Qt::AlignCenter);
    loading_ = new FramedBox(holder);
    loading_->setObjectName(QStringLiteral("loadingCell"));
    loading_->hide();
    // The loading cell serves twice: the grid lays it out after the cards, and the watcher below
    // takes it as the mark for the end of the list.
    grid_->setEndCell(loading_);

    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateBand(); });
    endWatch_ = new ScrollEndWatch(scroll_, [this] {
        // Without this test, reaching the end of a fully loaded list would ask for yet another
        // page.
        if (more_)
            emit endInView();
    }, this);
    endWatch_->setEndMarker(loading_);
    updateBand();
}

void PagedCards::setCountText(const QString& text)
{
    count_->setText(text);
}

void PagedCards::setMoreRemain(bool more)
{
    more_ = more;
    loading_->setVisible(more);
    // The grid reserves a place for the end cell only while it is not hidden, so the layout is
    // redone after the visibility changes.
    grid_->relayout();
}

int PagedCards::scrollOffset() const
{
    return scroll_->verticalScrollBar()->value();
}

void PagedCards::updateBand()
{
    // A band set to hide on scrolling still shows while the offset is under 10 pixels.
    band_->setVisible(bandWanted_ && (!bandHidesOnScroll_ || scrollOffset() < 10));
}

void PagedCards::checkEnd()
{
    endWatch_->check();
}

TileGridBody buildTileGridBody(const QString& emptyTitle, QWidget* grid)
{
    TileGridBody b;
    b.stack = new QStackedWidget;
    b.empty = new EmptyPlaceholder(emptyTitle);
    b.empty->setObjectName(QStringLiteral("emptyPlaceholder"));
    // Added first, so the stack shows the placeholder until the caller switches to the grid.
    b.stack->addWidget(b.empty);
    b.scroll = new QScrollArea;
    b.scroll->setFrameShape(QFrame::NoFrame);
    b.scroll->setWidgetResizable(true);
    b.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the grid.
    b.scroll->setWidget(grid);
    b.stack->addWidget(b.scroll);
    return b;
}

FormTextField* buildLibrarySearchField(const QString& hint, const QString& initial,
                                       std::function<void(const QString&)> onChange)
{
    FormTextFieldOptions so;
    so.hint = hint;
    so.initialText = initial;
    so.keepOwnText = true;
    so.width = 220;
    so.padding = QMargins(10, 6, 10, 6);
    so.onChange = std::move(onChange);
    auto* field = new FormTextField(so);
    field->setObjectName(QStringLiteral("searchField"));
    return field;
}

QWidget* buildHeaderAction(std::uint32_t code, const QString& label, const QString& tooltip, std::function<void()> action)
{
    return buildIconLabelButton(icons::label(code, 20, st::black87), std::move(action),
                                buildPlainText(label, {.color = st::black87, .maxLines = 1}),
                                {.padding = QMargins(8, 4, 8, 4), .tooltip = tooltip, .gap = 4});
}

// Missing and null values give an empty string, and a string comes back without quotes. Objects
// and arrays become JSON text, so a list of 1 and 2 arrives as a bracketed string; other values go
// through textOf().
std::string settingText(const Json& map, std::string_view key)
{
    const Json* v = json::find(map, key);
    if (!v || v->is_null())
        return {};
    if (v->is_string())
        return v->get<std::string>();
    return v->is_object() || v->is_array() ? json::dump(*v) : textOf(map, key);
}

IconButton* buildLibrarySearchButton(std::function<void()> action, int iconSize)
{
    IconButton* b = buildIconButton(icon::search, std::move(action), {.iconSize = iconSize, .tooltip = QStringLiteral("搜索")});
    b->setObjectName(QStringLiteral("searchButton"));
    return b;
}

// The result has three forms: a reply, a failure, or neither when the load was stale or not sent.
// paging and rows are used by reference across the await, so they must outlive the load.
QCoro::Task<LibraryPageLoad> loadLibraryPage(QObject* owner, PagedList& paging, Json& rows, bool restart,
                                             LibraryPageRequest what)
{
    paging.retry(); // the kit waits for a scroll after a failed next page; these lists ask again at once
    PagedList::Request request{.restart = restart};
    request.send = std::move(what.request);
    // The rows are the page's own: the list only counts.
    request.take = [&rows, key = what.listKey](const Json& reply, const PagedList::Ticket&) -> std::optional<Json> {
        // Records are appended, so a caller that restarts has to empty rows first. Entries that
        // are not objects are skipped.
        for (const Json& r : listOf(reply, key))
            if (r.is_object())
                rows.push_back(r);
        return Json::array();
    };
    // On request, a reply without a total falls back to the one already known.
    if (what.keepKnownTotal)
        request.total = [&paging](const Json& reply) { return intOf(reply, "total", paging.total()); };
    PagedList::Outcome o = co_await paging.load(owner, std::move(request));
    // Stale: a reload from page 1 has started since, and this reply belongs to the old list.
    if (o.kind == PagedList::Outcome::NotSent || o.kind == PagedList::Outcome::Stale)
        co_return LibraryPageLoad{};
    if (!o.loaded())
        co_return LibraryPageLoad{.failed = true};
    co_return LibraryPageLoad{.reply = std::move(o.reply)};
}

// load is taken by value because a coroutine lambda reads its captures from the function object,
// which therefore has to stay alive in this frame during the await.
QCoro::Task<bool> loadUnderOverlay(QObject* owner, std::function<QCoro::Task<bool>()> load)
{
    QPointer<QObject> self(owner);
    showLoadingOverlay();
    const bool loaded = co_await load();
    // The owner was destroyed during the load. The overlay still has to go, and false tells the
    // caller not to touch the owner.
    if (!self) {
        closeLoadingOverlay(); // the load this owner showed
        co_return false;
    }
    // The overlay is closed here only after a successful load, but the result is true either way:
    // it says that the owner still exists, not that the load worked.
    if (loaded)
        closeLoadingOverlay();
    co_return true;
}
