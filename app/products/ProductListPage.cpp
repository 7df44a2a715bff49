/*
 * Shows the products of a filter as a grid of cards that grows page by page, with a bottom bar for
 * deleting or publishing the chosen ones. Rows, paging, selection and scroll offset sit in state_;
 * handlers change them and then call render(), which brings the cards, the count line and the
 * buttons in line. open() loads the first page, and loadMoreWhenEndInView() fetches further ones
 * as the end of the cards nears the view. The bulk actions turn the selection into a
 * ProductChoice, and a successful delete clears the selection and reloads from page 1. Tapping a
 * category or tag name pushes the "/product" route with that filter in its arguments.
 */
#include "products/ProductListPage.h"

#include "core/ProductRpc.h"
#include "core/Rpc.h"
#include "products/ProductChoice.h"
#include "products/ProductImportDialog.h"
#include "products/ProductPublishDialog.h"
#include "shell/Navigator.h"
#include "ui/ConfirmDialogs.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FormCheckbox.h"
#include "ui/FramedBox.h"
#include "ui/Guard.h"
#include "ui/ImageCache.h"
#include "ui/KeyedRows.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kProductListCardMaxWidth = 800;
constexpr int kProductListCardHeight = 130;
constexpr int kProductListCardGap = 10;
constexpr int kPicture = 100;
constexpr int kTickStrip = 40;
constexpr int kCountLineLimit = 10; // the count line shows only this close to the top
constexpr int kNameLineHeight = 20;
const QMargins kProductListCardPadding{0, 0, 10, 0};  // the tick strip takes the card's left edge
const QMargins kTextPadding{0, 10, 0, 10}; // the title, information and name lines
const QMargins kProductListListPadding{10, 0, 10, 0};
constexpr int kCountGap = 5;               // the count line over the cards
constexpr int kLoadingMoreHeight = 50;
constexpr int kBarLineHeight = 1;          // the rule along the bottom bar's top


// Gives one price when both ends are equal, else a range: currency "USD" with 5 and 5 gives "USD
// 5", with 5 and 8 "USD 5~8". The ends are compared as text, so "5" and "5.0" count as different.
QString priceText(const Json& p)
{
    const QString cur = qtextOf(p, "currency"), lo = qtextOf(p, "min_price"), hi = qtextOf(p, "max_price");
    return lo == hi ? cur + ' ' + lo : cur + ' ' + lo + '~' + hi;
}

// A run of tappable names after a label ("分类：", "标签："), one line high, clipping what does not fit.
class NameLine : public QWidget {
public:
    NameLine(const QString& label, const char* filterKey)
        : label_(label)
        , key_(filterKey)
    {
        QHBoxLayout* lay = lay::row(this, st::gapRow);
        lay->addWidget(buildPlainText(label, {.color = st::black45, .maxLines = 1}));
        // The stretch stays the last item; setNames inserts the chips before it, so they keep to
        // the left.
        lay->addStretch(1);
        setFixedHeight(kNameLineHeight);
    }
    void setNames(const Json& list)
    {
        // An update with the same list keeps the chips, so they are not deleted and rebuilt for
        // nothing.
        if (list == shown_)
            return;
        shown_ = list;
        auto* lay = static_cast<QHBoxLayout*>(layout());
        // Deleting a widget also takes it out of the layout, which leaves the label and the
        // stretch.
        for (QWidget* w : chips_)
            delete w;
        chips_.clear();
        for (const Json& entry : json::asList(list)) {
            const QString name = qtextOf(entry, "name");
            const std::int64_t id = intOf(entry, "id");
            // The label goes into the opened page's title: a category named "A" gives "分类：A".
            const QString title = label_ + name;
            // The tap works on copies and not on this line. Copying the bare pointer is enough,
            // because the card passes string literals as filter keys and those live as long as the
            // program.
            const char* key = key_;
            TextView* chip = buildPlainText(name, {.color = st::indigo, .onTap = [title, key, id] {
                openFilteredProducts(title, key, id);
            }, .maxLines = 1});
            chip->setProperty("role", QString::fromLatin1(key_));
            lay->insertWidget(lay->count() - 1, chip);
            chips_ << chip;
        }
    }
    const QList<QWidget*>& chips() const { return chips_; }

private:
    QString label_;
    const char* key_;
    Json shown_;
    QList<QWidget*> chips_;
};

// The picture of a product: rounded square of the network image, or "(>_<)" without one.
class ProductPicture : public QWidget {
public:
    ProductPicture() { setFixedSize(kPicture, kPicture); }
    void setAddress(const QString& address)
    {
        if (address == address_)
            return;
        address_ = address;
        // The old picture is dropped at once, so it is not shown for the new address while that
        // one loads.
        picture_ = QPixmap();
        update();
        if (address.isEmpty())
            return;
        // The address is compared again when the picture arrives: the card may show another
        // product by then, and a late picture of the old one must not replace the new.
        QPointer<ProductPicture> self(this);
        ImageCache::instance().fetch(address, this, [self, address](const QPixmap& pm) {
            if (self && self->address_ == address) {
                self->picture_ = pm;
                self->update();
            }
        });
    }
    bool hasPicture() const { return !picture_.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(rect(), 2, 2);
        p.setClipPath(clip);
        if (!picture_.isNull()) {
            p.drawPixmap(rect(), picture_.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
            return;
        }
        // Without a picture there is a plain panel while an address is set; the text below is
        // drawn only when the product has no address.
        p.fillRect(rect(), st::panelBg);
        if (!address_.isEmpty())
            return;
        QFont f = font();
        f.setPixelSize(st::textLarge);
        p.setFont(f);
        p.setPen(st::grey);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("(>_<)"));
    }

private:
    QString address_;
    QPixmap picture_;
};

// One product: a tick strip, the picture and the text lines. The strip and the checkbox report the
// wanted state through onTick_; the page owns the selection and writes the outcome back with
// setTicked().
class ProductCard : public FramedBox {
public:
    ProductCard(const Json& record, std::function<void(const Json&, bool)> onTick)
        : FramedBox(new QWidget)
        , onTick_(std::move(onTick))
    {
        setObjectName(QStringLiteral("productCard"));
        auto* row = new QHBoxLayout(child());
        row->setContentsMargins(kProductListCardPadding);
        row->setSpacing(st::gap);
        strip_ = new QWidget;
        strip_->setFixedWidth(kTickStrip);
        strip_->setCursor(Qt::PointingHandCursor);
        // The filter makes the whole 40 px strip a tick target, not just the checkbox in its
        // middle.
        strip_->installEventFilter(this);
        auto* stripLay = new QVBoxLayout(strip_);
        stripLay->setContentsMargins(QMargins());
        tick_ = new FormCheckbox({.onChange = [this](bool v) {
            if (onTick_)
                onTick_(record_, v);
        }});
        tick_->setObjectName(QStringLiteral("productTick"));
        stripLay->addWidget(tick_, 0, Qt::AlignCenter);
        row->addWidget(strip_);
        picture_ = new ProductPicture;
        row->addWidget(picture_, 0, Qt::AlignVCenter);
        auto* col = new QVBoxLayout;
        col->setSpacing(st::gapIcon);
        col->setContentsMargins(kTextPadding);
        title_ = buildBoldText(QString());
        title_->setObjectName(QStringLiteral("productTitle"));
        info_ = buildPlainText(QString(), {.color = st::black87, .maxLines = 1});
        info_->setObjectName(QStringLiteral("productInfo"));
        cates_ = new NameLine(QStringLiteral("分类："), "cate_id");
        tags_ = new NameLine(QStringLiteral("标签："), "tag_id");
        col->addWidget(title_);
        col->addWidget(info_);
        col->addWidget(cates_);
        col->addWidget(tags_);
        col->addStretch(1);
        row->addLayout(col, 1);
        setRecord(record);
    }
    // Fills a new card and refills an existing one, so it sets every line afresh, including those
    // for which the new record has no value.
    void setRecord(const Json& record)
    {
        record_ = record;
        title_->setText(qtextOf(record, "title"));
        info_->setText(priceText(record) + QStringLiteral("    库存：") + qtextOf(record, "stock_quantity")
                       + QStringLiteral("    SKU：") + qtextOf(record, "sku"));
        cates_->setNames(listOf(record, "cate_list"));
        tags_->setNames(listOf(record, "tag_list"));
        picture_->setAddress(qtextOf(record, "image"));
    }
    void setTicked(bool ticked) { tick_->setValue(ticked); }
    const Json& record() const { return record_; }
    bool isTicked() const { return tick_->value(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == strip_ && event->type() == QEvent::MouseButtonRelease) {
            auto* e = static_cast<QMouseEvent*>(event);
            // A press on the strip that is released outside it does not count, as with a button.
            // The strip asks for the opposite of the present tick, so a ticked card reports false.
            if (e->button() == Qt::LeftButton && strip_->rect().contains(e->position().toPoint()) && onTick_)
                onTick_(record_, !tick_->value());
            // The release is consumed for every mouse button, not only for the left one that
            // ticks.
            return true;
        }
        return FramedBox::eventFilter(watched, event);
    }

private:
    std::function<void(const Json&, bool)> onTick_;
    Json record_;
    QWidget* strip_ = nullptr;
    FormCheckbox* tick_ = nullptr;
    ProductPicture* picture_ = nullptr;
    TextView* title_ = nullptr;
    TextView* info_ = nullptr;
    NameLine* cates_ = nullptr;
    NameLine* tags_ = nullptr;
};

// With ten products a page, 25 products take three requests. Both filter ids are sent with each
// page, so later pages belong to the same list as the first.
Json pageArgs(int page, std::int64_t cateId, std::int64_t tagId)
{
    Json a = Json::object();
    a["page"] = page;
    a["limit"] = 10;
    a["cate_id"] = cateId;
    a["tag_id"] = tagId;
    return a;
}

QCoro::Task<Json> searchProducts(int page, std::int64_t cateId, std::int64_t tagId)
{
    return rpcProductSearch(pageArgs(page, cateId, tagId));
}

// An empty choice never reaches the backend: the caller gets a ready-made failure reply and
// handles it like any other. This is no coroutine, so choice is read in full before the call
// returns and need not outlive it.
QCoro::Task<Json> deleteProducts(const ProductChoice& choice)
{
    Json args = Json::object();
    if (!choice.addTo(args))
        return rpc::ready(emptyProductChoiceReply());
    return rpcProductDelete(std::move(args));
}

// Takes route and args by value, since a coroutine keeps its own copies while it waits and the
// caller's are gone by then. Without a current navigator nothing happens.
QCoro::Task<> pushRoute(QString route, Json args)
{
    if (Navigator* nav = Navigator::current())
        co_await nav->push(route, std::move(args));
}

} // namespace

// Cards at most 800 px wide and 130 px high in as many columns as the width needs, filling it like the other
// lists; one card per product id.
class ProductGrid : public KeyedRows {
public:
    using KeyedRows::KeyedRows;
    // The height depends on the width, because a wider grid has more columns and so fewer rows;
    // the layout has to ask for it through heightForWidth.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return heightFor(w); }
    QSize sizeHint() const override { return QSize(kProductListCardMaxWidth, heightFor(kProductListCardMaxWidth)); }
    // The width plus one gap, divided by 810 and rounded up, so that no card gets wider than 800
    // px. At 800 px, 1619 / 810 gives 1 column; at 801 px, 1620 / 810 gives 2.
    static int columnsFor(int width) { return qMax(1, (width + kProductListCardGap + kProductListCardMaxWidth + kProductListCardGap - 1) / (kProductListCardMaxWidth + kProductListCardGap)); }

protected:
    void resizeEvent(QResizeEvent*) override { placeRows(); }
    void placeRows() override
    {
        // At 1000 px there are 2 columns of (1000 - 10) / 2 = 495 px, and the card at index 3 goes
        // to column 1 of row 1, at x = 505 and y = 140.
        const int columns = columnsFor(width());
        const int w = qMax(0, (width() - (columns - 1) * kProductListCardGap) / columns);
        const QList<QWidget*>& cards = rows();
        for (int i = 0; i < cards.size(); ++i) {
            cards[i]->setGeometry((i % columns) * (w + kProductListCardGap), (i / columns) * (kProductListCardHeight + kProductListCardGap), w,
                                  kProductListCardHeight);
            cards[i]->show();
        }
        // The height the rows need becomes the minimum, so that the scroll area scrolls instead of
        // squeezing them.
        setMinimumHeight(heightFor(width()));
    }

private:
    int heightFor(int width) const
    {
        // Rounds the rows up and counts a gap after the last one too: 5 cards in 2 columns are 3
        // rows, 3 * 140 = 420 px. No cards give 0.
        const int columns = columnsFor(width);
        return (count() + columns - 1) / columns * (kProductListCardHeight + kProductListCardGap);
    }
};

// key is the name of the filter argument, so one function serves both lines: category 7 gives
// "cate_id": 7 beside the title. The push is launched, since a tap handler cannot wait for it.
void openFilteredProducts(const QString& title, const char* key, std::int64_t id)
{
    Json args = Json::object();
    args["title"] = json::s(title);
    args[key] = id;
    launch(pushRoute(QStringLiteral("/product"), std::move(args)));
}

// Builds the page, draws its empty state and then launches the first load. Arguments that are not
// an object are replaced by an empty one, so the later lookups have an object to read.
ProductListPage::ProductListPage(Json args, QWidget* parent)
    : Page(parent)
    , args_(args.is_object() ? std::move(args) : Json::object())
{
    QPointer<ProductListPage> self(this);

    QPushButton* import = buildSecondaryButton(QStringLiteral("导入"), [self] {
        if (self)
            launch(self->importProducts());
    });
    import->setToolTip(QStringLiteral("导入商品"));
    import->setProperty("role", QStringLiteral("import"));

    auto* body = new QWidget;
    QVBoxLayout* col = lay::column(body);
    empty_ = new EmptyPlaceholder(QStringLiteral("暂无商品，点击右上角按钮导入商品。"));
    empty_->setObjectName(QStringLiteral("emptyProducts"));
    col->addWidget(empty_, 1);

    list_ = new QWidget;
    QVBoxLayout* listLay = lay::column(list_, kCountGap);
    listLay->setContentsMargins(kProductListListPadding);
    count_ = buildPlainText(QString(), {.maxLines = 1});
    count_->setObjectName(QStringLiteral("productCount"));
    listLay->addWidget(count_);
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("productScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    QVBoxLayout* innerLay = lay::column(inner);
    // The first function makes a card, the second refills one already there. The casts here and in
    // render() hold because the grid's rows are made by this first function alone.
    grid_ = new ProductGrid(
        [self](const Json& record) -> QWidget* {
            return new ProductCard(record, [self](const Json& row, bool ticked) {
                if (self)
                    self->setProductTicked(row, ticked);
            });
        },
        [](QWidget* row, const Json& record) { static_cast<ProductCard*>(row)->setRecord(record); });
    grid_->setObjectName(QStringLiteral("productGrid"));
    innerLay->addWidget(grid_);
    auto* moreText = buildPlainText(QStringLiteral("正在努力加载中..."), {.maxLines = 1});
    auto* moreBox = new QWidget;
    auto* moreLay = new QHBoxLayout(moreBox);
    moreLay->addWidget(moreText, 0, Qt::AlignCenter);
    more_ = new FramedBox(moreBox);
    more_->setObjectName(QStringLiteral("loadingMore"));
    more_->setFixedHeight(kLoadingMoreHeight);
    innerLay->addWidget(more_);
    innerLay->addStretch(1);
    scroll_->setWidget(inner);
    listLay->addWidget(scroll_, 1);
    col->addWidget(list_, 1);

    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        // Stored before render(), which decides from it whether the count line shows.
        state_.scrollOffset = v;
        render();
        loadMoreWhenEndInView();
    });
    // The range changes with the height of the view or of the cards, which can bring the end into
    // view without any scrolling.
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { loadMoreWhenEndInView(); });

    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("productBar"));
    bar->setFixedHeight(st::bottomBarHeight);
    bar->setAutoFillBackground(true);
    QVBoxLayout* barCol = lay::column(bar);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(kBarLineHeight);
    barCol->addWidget(line);
    auto* barRow = new QHBoxLayout;
    barRow->setContentsMargins(st::barSideInset, 0, st::barSideInset, 0);
    barRow->setSpacing(st::gapWide);
    selectAll_ = new FormCheckbox({.label = buildPlainText(QStringLiteral("全选"), {.color = st::black87, .maxLines = 1}),
                                   .onChange = [self](bool v) {
                                       if (self)
                                           self->setProductSelectAll(v);
                                   }});
    selectAll_->setObjectName(QStringLiteral("selectAll"));
    barRow->addWidget(selectAll_);
    QPushButton* publish = buildSmallTextButton(QStringLiteral("发布到网站"), [self] {
        if (self)
            launch(self->publishSelectedProducts());
    });
    publish->setObjectName(QStringLiteral("publishButton"));
    barRow->addWidget(publish);
    QPushButton* del = buildSecondaryButton(QStringLiteral("删除"), [self] {
        if (self)
            launch(self->confirmDelete());
    }, st::red);
    del->setObjectName(QStringLiteral("deleteButton"));
    delete_ = del;
    barRow->addWidget(del);
    barRow->addStretch(1);
    barCol->addLayout(barRow, 1);

    PageScaffoldOptions o;
    o.title = title();
    o.actions = QList<QWidget*>{import};
    o.bottomBar = bar;
    o.hideBackButton = boolOf(args_, "hide_back_button");
    frame(body, o);

    // The widget members exist from here on, which render() needs. The load launched next goes on
    // after the constructor has returned.
    render();
    launch(open());
}

QString ProductListPage::title() const
{
    return qtextOf(args_, "title", QStringLiteral("全部商品"));
}

QList<QWidget*> ProductListPage::cards() const
{
    return grid_->rows();
}

QCoro::Task<> ProductListPage::open()
{
    QPointer<ProductListPage> self(this);
    showLoadingOverlay();
    const bool loaded = co_await loadProductPage();
    if (!self) {
        releaseLoadingOverlay();
        co_return;
    }
    if (loaded)
        closeLoadingOverlay();
    // Draws after a failed load as well, when loadProductPage has not drawn.
    render();
    loadMoreWhenEndInView();
}

// Asks the paging for a page, starting over when restart is set, and appends its products to
// state_.rows. The result is false only when a request that was sent did not load; one that was
// not sent counts as no failure.
QCoro::Task<bool> ProductListPage::loadProductPage(bool restart)
{
    state_.paging.retry(); // a failed page is asked again the next time the end comes into view
    PagedList::Request request{.restart = restart, .failText = requestFailedText()};
    request.send = [this](std::int64_t page) { return searchProducts(int(page), cateId(), tagId()); };
    request.take = [this](const Json& reply, const PagedList::Ticket&) -> std::optional<Json> {
        for (const Json& r : listOf(reply, "product_list"))
            if (r.is_object())
                state_.rows.push_back(r);
        // The rows are the page's own: the list only counts.
        return Json::array();
    };
    const PagedList::Outcome o = co_await state_.paging.load(this, std::move(request));
    if (o.kind == PagedList::Outcome::NotSent)
        co_return true;
    if (!o.loaded())
        co_return false;
    render();
    // Waits for the event loop, so that the new cards can be laid out before the end is looked for
    // again. If they do not fill the view the next page follows, until the view is full or the
    // total is reached. With the page as context, the call is dropped if the page dies first.
    QTimer::singleShot(0, this, [this] { loadMoreWhenEndInView(); });
    co_return true;
}

// Empties the list and loads it from the start. The selection is left alone; a caller whose
// selection no longer fits clears it first.
QCoro::Task<> ProductListPage::reload()
{
    QPointer<ProductListPage> self(this);
    state_.rows = Json::array();
    state_.paging.setTotal(0, state_.paging.stamp()); // before the reload's own ticket, so its reply's total counts
    QCoro::Task<bool> loading = loadProductPage(true);
    co_await loading;
    // Needed after a failed load, which draws nothing itself: the rows are already gone, and the
    // old cards have to go too.
    if (self)
        render();
}

// Does nothing while a page is on its way, when all rows are in, or when there are none. An empty
// list is therefore not loaded from here; open() and reload() do that.
void ProductListPage::loadMoreWhenEndInView()
{
    if (state_.paging.busy() || std::int64_t(state_.rows.size()) >= state_.paging.total() || state_.rows.empty())
        return;
    QScrollBar* bar = scroll_->verticalScrollBar();
    // The height the cards need, not the scrolled widget's: right after new cards are added it has not grown yet.
    QWidget* inner = scroll_->widget();
    // For 1450 px of content in a 600 px viewport the next load starts at offset 720, as 720 + 600
    // + 130 = 1450.
    const int contentHeight = qMax(inner->height(), inner->hasHeightForWidth()
            ? inner->heightForWidth(scroll_->viewport()->width()) : inner->sizeHint().height());
    // The end cell is within view: the list ends less than one card below the visible part.
    if (bar->value() + scroll_->viewport()->height() + kProductListCardHeight >= contentHeight)
        launch(loadNextPage());
}

// Drops the result of the load, for which the scroll handlers have no use.
QCoro::Task<> ProductListPage::loadNextPage()
{
    co_await loadProductPage();
}

// Draws everything from state_ and changes none of it, so handlers can call it after any change.
// With no rows the placeholder takes the place of the whole list, count line included.
void ProductListPage::render()
{
    const bool none = state_.rows.empty();
    empty_->setVisible(none);
    list_->setVisible(!none);
    grid_->sync(state_.rows);
    // Ticks are set after sync, when there is a card for each row. They come from the selection
    // and not from the cards, so cards loaded after "select all" appear ticked at once.
    for (QWidget* w : grid_->rows()) {
        auto* card = static_cast<ProductCard*>(w);
        card->setTicked(state_.selection.isSelected(card->record()));
    }
    // Offsets 0 to 9 show the line; 10 hides it.
    count_->setVisible(state_.scrollOffset < kCountLineLimit);
    count_->setText(QStringLiteral("共发现 %1/%2 个商品").arg(state_.rows.size()).arg(state_.paging.total()));
    // With 10 of 25 products loaded the loading box shows under the cards; at 25 of 25 it goes.
    more_->setVisible(std::int64_t(state_.rows.size()) < state_.paging.total());
    const Selection& s = state_.selection;
    // Unticking one product while the whole list is chosen clears this box, although the other
    // products stay chosen.
    selectAll_->setValue(s.checkAll() && s.uncheckIds().empty());
    delete_->setVisible(!s.isEmpty());
}

void ProductListPage::setProductTicked(const Json& row, bool ticked)
{
    Selection& s = state_.selection;
    // toggle() flips, so it is called only when the product is not yet in the wanted state; a
    // repeated report leaves the selection as it is.
    if (s.isSelected(row) != ticked)
        s.toggle(row);
    render();
}

void ProductListPage::setProductSelectAll(bool value)
{
    // Clearing first drops single ticks and unticked ids and gives toggleAll() a known state to
    // flip from. Choosing all also covers products not loaded yet, since the request then goes by
    // the filter and not by ids.
    state_.selection.clear();
    if (value)
        state_.selection.toggleAll();
    render();
}

// The page can go away while the question is open, so it is checked before it is used again. The
// selection is read by deleteSelectedProducts after the answer, not before the question.
QCoro::Task<> ProductListPage::confirmDelete()
{
    QPointer<ProductListPage> self(this);
    ConfirmDialogOptions o;
    o.title = QStringLiteral("删除商品");
    o.message = QStringLiteral("此操作无法撤销，是否确认删除选中商品？");
    const bool yes = co_await askConfirmation(this, o);
    if (!self || !yes)
        co_return;
    co_await deleteSelectedProducts();
}

// Sends the chosen products for deletion and then reloads the list. When the step brings no reply,
// the selection and the rows stay as they are.
QCoro::Task<> ProductListPage::deleteSelectedProducts()
{
    QPointer<ProductListPage> self(this);
    const ProductChoice choice = ProductChoice::from(state_.selection, cateId(), tagId());
    if (choice.isEmpty()) {
        showErrorToast(QStringLiteral("请选择商品"));
        co_return;
    }
    QCoro::Task<Json> call = deleteProducts(choice);
    // The loading form stays up over the reload that follows.
    LoadingStep deleting{.failText = requestFailedText(), .keepOpen = true};
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(this, std::move(call), std::move(deleting));
    if (!co_await step)
        co_return;
    // The chosen products are gone: nothing of the selection names a product the user still sees, and the
    // pages behind the loaded ones have moved up, so the list starts again from page 1.
    state_.selection.clear();
    co_await reload();
    if (!self)
        co_return;
    // keepOpen left the form up after the request, so it has to be closed here by hand once the
    // reload is over.
    closeLoadingOverlay();
}

// The publish button stays visible without a selection, unlike the delete button, so an empty
// choice can occur here and is refused before the dialog opens. choice lives in this coroutine's
// frame until the dialog is done with it.
QCoro::Task<> ProductListPage::publishSelectedProducts()
{
    QPointer<ProductListPage> self(this);
    const ProductChoice choice = ProductChoice::from(state_.selection, cateId(), tagId());
    if (choice.isEmpty()) {
        showErrorToast(QStringLiteral("请选择商品"));
        co_return;
    }
    co_await showProductPublishDialog(this, choice);
}

QCoro::Task<> ProductListPage::importProducts()
{
    // The sheet shows its own results and errors, so what it returns is not used here.
    co_await showProductImportDialog(this);
}
