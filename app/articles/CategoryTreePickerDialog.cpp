/*
 * Searches the categories, nests the flat reply by key prefix and shows it as a tree that stays
 * open; a click ends the dialog with the clicked record. Opening and the search button share one
 * path: reload() sends the search text, fills state_.categories, builds state_.nodes from them and
 * renders. Tree items carry only the key, and pick() looks the full record up in
 * state_.categories, so the records and the nodes have to come from the same reply.
 */
#include "articles/CategoryTreePickerDialog.h"

#include "articles/AccountChoice.h"
#include "core/ArticleRpc.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kKeyStep = 6;
constexpr int kBoxWidth = 320;
constexpr int kBoxHeight = 400;
constexpr int kSearchGap = 6;     // the search field and its button
constexpr int kSearchBelow = 10;  // the search row and the tree
constexpr std::uint32_t kBranchIcon = 0xF13D;
constexpr std::uint32_t kLeafIcon = 0xE516;

Json categoryTreePickerSearchArgs(const QString& text)
{
    return Json{{"keywords", json::s(text)}};
}

// Passing the parent or the tree to the item's constructor both inserts the item and gives it its
// owner. The icon follows the children found in the records, so a category whose children are not
// among them gets the leaf icon.
void categoryTreePickerAddItems(QTreeWidgetItem* parent, QTreeWidget* tree, const QList<CategoryNode>& nodes)
{
    for (const CategoryNode& n : nodes) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, n.label);
        item->setData(0, Qt::UserRole, n.key);
        item->setIcon(0, icons::qicon(n.isParent() ? kBranchIcon : kLeafIcon, 18, st::greyDark));
        categoryTreePickerAddItems(item, tree, n.children);
    }
}

// The tree is always open and a tap picks: a parent's own icon marks it, so the view draws no expand marks.
class OpenTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}
};

} // namespace

// Each call scans all the records for direct children of parentKey and then calls itself for each
// one found. A record whose parent key is not among the records is never reached from the top
// level, so it does not appear in the tree.
QList<CategoryNode> buildCategoryTree(const Json& records, const QString& parentKey)
{
    QList<CategoryNode> out;
    if (!records.is_array())
        return out;
    for (const Json& r : records) {
        const QString key = qtextOf(r, "uni_key");
        if (key.size() < kKeyStep)
            continue;
        // A key of 12 characters has its first 6 as parent. One of 8 would need a parent of 2
        // characters, which the length check above rules out as a record, so it is not reached
        // from the top level either.
        const QString parent = key.size() == kKeyStep ? QString() : key.left(key.size() - kKeyStep);
        if (parent != parentKey)
            continue;
        // Children are strictly longer, so the recursion always ends.
        out.append(CategoryNode{key, qtextOf(r, "name"), buildCategoryTree(records, key)});
    }
    return out;
}

CategoryTreePickerDialog::CategoryTreePickerDialog(QWidget* parent)
    : SimpleDialog(QStringLiteral("选择文章分类"), parent)
{
    setObjectName(QStringLiteral("categoryTreePicker"));
    styleDialogSheet(this);
    QPointer<CategoryTreePickerDialog> self(this);

    FormTextFieldOptions o = dialogField(QStringLiteral("搜索分类..."));
    o.fontSize = 13;
    o.padding = st::fieldPadding;
    // Typing only stores the text; the request waits for the search button.
    o.onChange = [self](const QString& t) {
        if (self)
            self->state_.search = t;
    };
    searchField_ = new FormTextField(o);
    searchField_->setObjectName(QStringLiteral("searchField"));
    IconButton* go = buildIconButton(icon::search, [self] {
        if (self)
            launch(self->reload());
    }, {.iconSize = 18, .tooltip = QStringLiteral("搜索"), .color = st::greyDark});
    go->setObjectName(QStringLiteral("searchButton"));
    searchButton_ = go;
    auto* searchRow = new QWidget;
    searchRow->setFixedWidth(kBoxWidth);
    QHBoxLayout* sl = lay::row(searchRow, kSearchGap);
    sl->addWidget(searchField_, 1);
    sl->addWidget(go);
    contentLayout()->addWidget(searchRow);
    contentLayout()->addSpacing(kSearchBelow);

    auto* box = new QWidget;
    box->setFixedSize(kBoxWidth, kBoxHeight);
    auto* bl = new QVBoxLayout(box);
    lay::flush(bl);
    tree_ = new OpenTree;
    tree_->setObjectName(QStringLiteral("categoryTree"));
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    tree_->setFrameShape(QFrame::NoFrame);
    // Both ways to collapse a branch are off, because with no expand marks drawn a closed branch
    // would give no sign that it has children.
    tree_->setExpandsOnDoubleClick(false);
    tree_->setItemsExpandable(false);
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (item)
            pick(item->data(0, Qt::UserRole).toString());
    });
    bl->addWidget(tree_);
    empty_ = new EmptyPlaceholder(QStringLiteral("暂无分类"));
    empty_->setObjectName(QStringLiteral("noCategories"));
    bl->addWidget(empty_);
    contentLayout()->addWidget(box);
    // Drawn once before the first reply, so that the placeholder shows and the tree is hidden
    // while the search runs; otherwise both would share the box.
    render();
    launch(reload());
}

QCoro::Task<bool> CategoryTreePickerDialog::loadCategoryTree()
{
    const Json args = categoryTreePickerSearchArgs(state_.search);
    QCoro::Task<Json> searching = rpcArticleCateSearch(args);
    QCoro::Task<std::optional<Json>> step = aichoice::behindLoading(this, std::move(searching));
    const std::optional<Json> reply = co_await step;
    // With no reply the categories and nodes stay as they were, so the tree of the search before
    // remains usable.
    if (!reply)
        co_return false;
    state_.categories = Json::array();
    // Entries that are not objects are dropped here, so the tree builder and pick() can read
    // fields from each record without checking.
    for (const Json& c : listOf(*reply, "cate_list"))
        if (c.is_object())
            state_.categories.push_back(c);
    state_.nodes = buildCategoryTree(state_.categories);
    co_return true;
}

QCoro::Task<> CategoryTreePickerDialog::reload()
{
    // The dialog can be deleted while the search is awaited, so the guard is tested before
    // render() touches its widgets. The result of the load is not needed: without a reply,
    // render() rebuilds the same tree.
    QPointer<CategoryTreePickerDialog> self(this);
    co_await loadCategoryTree();
    if (!self)
        co_return;
    render();
}

void CategoryTreePickerDialog::render()
{
    tree_->clear();
    categoryTreePickerAddItems(nullptr, tree_, state_.nodes);
    // New items start collapsed, so this has to follow every rebuild.
    tree_->expandAll();
    // One category is a tree too: it must be pickable.
    const bool any = !state_.nodes.isEmpty();
    tree_->setVisible(any);
    empty_->setVisible(!any);
}

void CategoryTreePickerDialog::pick(const QString& key)
{
    // A further click after the dialog has finished is ignored, so it cannot finish twice. The
    // first record with the key is the result; a key that matches none leaves the dialog open.
    if (isFinished())
        return;
    for (const Json& c : state_.categories)
        if (qtextOf(c, "uni_key") == key) {
            finish(c);
            return;
        }
}

QCoro::Task<std::optional<Json>> showCategoryTreePicker(QWidget* owner)
{
    co_return co_await dialogs::showSheet(new CategoryTreePickerDialog, owner);
}
