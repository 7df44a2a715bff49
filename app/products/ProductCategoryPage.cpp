/*
 * Shows top-level product categories as rows that expand to chips for their sub-categories. Both
 * levels come through loadProductCategories(), which files a reply under roots or under its
 * parent's key in children, then redraws. The presence of a key in children is what makes a row
 * expanded, so toggling adds or erases that entry. Rows are made in batches, so showChildren()
 * runs both from render() and whenever growing_ reports new rows. A single busy flag covers both
 * levels, which means one request at a time for the whole page.
 */
#include "products/ProductCategoryPage.h"

#include "core/ProductRpc.h"
#include "products/ProductChoice.h"
#include "products/ProductChipFlow.h"
#include "products/ProductListPage.h"
#include "products/ProductPageBody.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FramedBox.h"
#include "ui/GrowingRows.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/KeyedRows.h"
#include "ui/Overlay.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr std::size_t kRowsPerTurn = 10;
const QMargins kProductCategoryListInsets{15, 5, 15, 15};

Json parentArgs(const QString& key)
{
    Json a = Json::object();
    a["parent_key"] = json::s(key);
    return a;
}
QCoro::Task<Json> searchCategories(const QString& key) { return rpcProductCateSearch(parentArgs(key)); }

// One top-level category: its name and indicator; a tap anywhere on the head toggles it; chips below while
// expanded.
class CategoryRow : public FramedBox {
public:
    // Builds the row collapsed, with empty chips. Children are not part of the record: they arrive
    // through setChildren(), which the page calls for each made row.
    CategoryRow(const Json& record, std::function<void(const Json&)> onToggle)
        : FramedBox(new QWidget, {.padding = QMargins(15, 10, 15, 10)})
        , onToggle_(std::move(onToggle))
    {
        setObjectName(QStringLiteral("categoryRow"));
        auto* col = new QVBoxLayout(child());
        col->setContentsMargins(QMargins());
        col->setSpacing(st::gap);
        head_ = new QWidget;
        head_->setCursor(Qt::PointingHandCursor);
        // The head is a plain widget, so its clicks are caught by this filter. Name and indicator
        // let the mouse through, otherwise a click on them would not reach the head directly.
        head_->installEventFilter(this);
        auto* headRow = new QHBoxLayout(head_);
        headRow->setContentsMargins(QMargins());
        name_ = buildBoldText(QString());
        name_->setAttribute(Qt::WA_TransparentForMouseEvents);
        headRow->addWidget(name_, 1);
        indicator_ = icons::label(icon::arrowDropDown, 20, st::greyDark);
        indicator_->setAttribute(Qt::WA_TransparentForMouseEvents);
        headRow->addWidget(indicator_);
        col->addWidget(head_);
        chips_ = new ProductChipFlow;
        chips_->setObjectName(QStringLiteral("subCategories"));
        col->addWidget(chips_);
        chips_->hide();
        setRecord(record);
    }
    void setRecord(const Json& record)
    {
        record_ = record;
        name_->setText(qtextOf(record, "name"));
    }
    // A null pointer means collapsed; a list, even an empty one, means expanded. An expanded row
    // without sub-categories therefore turns its mark up but shows no chips.
    void setChildren(const Json* children)
    {
        const bool expanded = children != nullptr;
        // Both marks from one family: the filled triangle down when collapsed, up when open.
        const std::uint32_t mark = expanded ? icon::arrowDropUp : icon::arrowDropDown;
        indicator_->setPixmap(icons::pixmap(mark, 20, st::greyDark));
        indicator_->setObjectName(icons::objectNameFor(mark));
        const Json list = expanded ? firstRecords(*children, ProductCategoryPage::kMaxCategories) : Json::array();
        // This runs for each made row at every redraw, so the chips are rebuilt only if the
        // records differ from those last shown. Collapsing sets an empty list, which also drops
        // the row's chips.
        if (list != shown_) {
            shown_ = list;
            QList<std::pair<QString, std::function<void()>>> items;
            for (const Json& c : json::asList(list)) {
                const QString title = QStringLiteral("分类：") + qtextOf(c, "name");
                // Title and id are copied into the action, because the record it is built from is
                // gone by the time a chip is tapped.
                const std::int64_t id = intOf(c, "id");
                items.append({ProductCategoryPage::chipLabel(c), [title, id] { openFilteredProducts(title, "cate_id", id); }});
            }
            chips_->setChips(items);
        }
        chips_->setVisible(expanded && chips_->hasChips());
        // Compares the full list, not the shortened one: 200 children show no note, 201 show 200
        // chips and the note.
        const bool past = expanded && children->is_array() && children->size() > ProductCategoryPage::kMaxCategories;
        // The note is created the first time a row needs it and from then on only shown or hidden.
        if (past && !more_) {
            TextView* more = buildPlainText(QStringLiteral("只显示前%1个子分类").arg(ProductCategoryPage::kMaxCategories),
                                            {.color = st::greyDark, .maxLines = 1});
            more->setObjectName(QStringLiteral("subCategoryBound"));
            // In a box of its own, so that the row's first text is still its name.
            more_ = new QWidget;
            auto* moreLay = new QVBoxLayout(more_);
            moreLay->setContentsMargins(QMargins());
            moreLay->addWidget(more);
            child()->layout()->addWidget(more_);
        }
        if (more_)
            more_->setVisible(past);
    }
    ProductChipFlow* chips() const { return chips_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Reacts to the release of the left button; releases of other buttons on the head are
        // swallowed without toggling.
        if (watched == head_ && event->type() == QEvent::MouseButtonRelease) {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton && onToggle_)
                onToggle_(record_);
            return true;
        }
        return FramedBox::eventFilter(watched, event);
    }

private:
    std::function<void(const Json&)> onToggle_;
    Json record_;
    Json shown_;
    QWidget* head_ = nullptr;
    TextView* name_ = nullptr;
    QLabel* indicator_ = nullptr;
    ProductChipFlow* chips_ = nullptr;
    QWidget* more_ = nullptr;
};

} // namespace

// A path of "A" and "B" with the name "C" gives "A > B > C". A path entry that has no text still
// takes its place, as an empty step.
QString ProductCategoryPage::chipLabel(const Json& category)
{
    const QString name = qtextOf(category, "name");
    const Json* path = json::find(category, "path");
    if (!path || !path->is_array())
        return name;
    QStringList trail;
    for (const Json& p : *path)
        trail << QString::fromStdString(json::toText(p).value_or(""));
    return trail.join(QStringLiteral(" > ")) + QStringLiteral(" > ") + name;
}

ProductCategoryPage::ProductCategoryPage(QWidget* parent)
    : Page(parent)
{
    QPointer<ProductCategoryPage> self(this);
    const ProductPageBody page =
        ProductPageBody::build(QStringLiteral("暂无分类"), QStringLiteral("emptyCategories"), kProductCategoryListInsets);
    empty_ = page.empty;
    scroll_ = page.scroll;
    list_ = new KeyedRows(
        [self](const Json& r) -> QWidget* {
            return new CategoryRow(r, [self](const Json& tapped) {
                if (self)
                    launch(self->toggleProductCategory(tapped));
            });
        },
        [](QWidget* w, const Json& r) { static_cast<CategoryRow*>(w)->setRecord(r); });
    // Rows are matched to records by the same field that keys state_.children.
    list_->setKey("uni_key");
    list_->setSpacing(st::gap);
    // The callback gives newly made rows their children; without it a row made after the last
    // render() would not show its expanded state.
    growing_ = new GrowingRows(list_, kMaxCategories, kRowsPerTurn, [self] {
        if (self)
            self->showChildren();
    });
    bound_ = buildPlainText(QStringLiteral("只显示前%1个分类").arg(kMaxCategories), {.color = st::greyDark, .maxLines = 1});
    bound_->setObjectName(QStringLiteral("categoryBound"));
    bound_->hide();
    page.list->addWidget(list_);
    page.list->addWidget(bound_, 0, Qt::AlignHCenter);
    page.list->addStretch(1);

    PageScaffoldOptions o;
    o.title = title();
    frame(page.body, o);
    render();
    // Started last, since loading ends in render(), which uses the widgets created above.
    launch(open());
}

QString ProductCategoryPage::title() const
{
    return QStringLiteral("商品分类");
}

QList<QWidget*> ProductCategoryPage::rows() const
{
    return list_->madeRows();
}

bool ProductCategoryPage::fillingRows() const { return growing_->growing(); }
// isHidden() reports the line's own hidden flag, so the answer is right even while the page itself
// is not on screen.
QString ProductCategoryPage::boundLine() const { return bound_->isHidden() ? QString() : bound_->text(); }

QCoro::Task<> ProductCategoryPage::open()
{
    QPointer<ProductCategoryPage> self(this);
    showLoadingOverlay();
    const bool ok = co_await loadProductCategories(QString());
    // The page can be gone after the wait, and then none of its members may be touched. The
    // overlay raised above still has to be given up.
    if (!self) {
        releaseLoadingOverlay();
        co_return;
    }
    if (ok)
        closeLoadingOverlay();
    render();
}

// An empty parentKey loads the top level. The result is false after a failure or if the page is
// gone; a call while another request runs returns true without loading anything.
QCoro::Task<bool> ProductCategoryPage::loadProductCategories(QString parentKey)
{
    QPointer<ProductCategoryPage> self(this);
    if (state_.busy)
        co_return true;
    state_.busy = true;
    Json reply = co_await searchCategories(parentKey);
    if (!self)
        co_return false;
    state_.busy = false;
    // A failure shows its message and leaves roots and children as they were, so the rows on
    // screen stay.
    if (!isOk(reply)) {
        showErrorToast(replyMessage(reply));
        co_return false;
    }
    Json list = Json::array();
    for (const Json& c : listOf(reply, "cate_list"))
        if (c.is_object())
            list.push_back(c);
    if (parentKey.isEmpty())
        state_.roots = std::move(list);
    else
        state_.children[json::s(parentKey)] = std::move(list);
    render();
    co_return true;
}

// The category is taken by value, since the row that passed it may be refilled or deleted while
// the request runs. A category without a key is ignored, as its children could not be filed.
QCoro::Task<> ProductCategoryPage::toggleProductCategory(Json category)
{
    QPointer<ProductCategoryPage> self(this);
    const std::string key = textOf(category, "uni_key");
    if (key.empty())
        co_return;
    // Collapsing forgets the children, so expanding the row again makes a new request.
    if (state_.children.contains(key)) {
        state_.children.erase(key);
        render();
        co_return;
    }
    showLoadingOverlay();
    const bool ok = co_await loadProductCategories(json::q(key));
    if (!self) {
        releaseLoadingOverlay();
        co_return;
    }
    // No redraw is needed here, because loadProductCategories() has already rendered the new
    // children.
    if (ok)
        closeLoadingOverlay();
}

void ProductCategoryPage::render()
{
    empty_->setVisible(state_.roots.empty());
    scroll_->setVisible(!state_.roots.empty());
    growing_->sync(state_.roots);
    // Read after sync(), so that the number left out belongs to the current roots.
    bound_->setVisible(growing_->leftOut() > 0);
    showChildren();
}

void ProductCategoryPage::showChildren()
{
    // The rows made so far, in the roots' order; later ones are given theirs as they are made.
    const QList<QWidget*>& rows = list_->madeRows();
    // Rows and roots are paired by index, and the loop stops at the shorter of the two because
    // rows may lag behind. A root without an entry in children yields null, which collapses its
    // row.
    for (qsizetype i = 0; i < rows.size() && size_t(i) < state_.roots.size(); ++i)
        static_cast<CategoryRow*>(rows[i])->setChildren(json::find(state_.children, textOf(state_.roots[size_t(i)], "uni_key")));
}
