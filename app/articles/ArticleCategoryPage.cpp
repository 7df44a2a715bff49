/*
 * Shows the categories as a tree next to a panel of actions for the selected one. Everything
 * visible is drawn from state_: a handler changes the state and render() then rebuilds the tree
 * and the panel. A reload fills the records and nodes from the backend, a click picks the selected
 * record, and the dialog's result moves the selection before the next reload. Tree items carry
 * only the "uni_key" of their category, which is the link back to the records.
 */
#include "articles/ArticleCategoryPage.h"

#include "articles/ArticleCategoryEditDialog.h"
#include "core/ArticleRpc.h"
#include "shell/Navigator.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kNamePx = 18;
constexpr QMargins kArticleCategoryBodyInsets{20, 10, 20, 20};
constexpr QMargins kPanelInsets{20, 20, 20, 20};

QWidget* panelLink(const char* name, std::uint32_t code, const QString& text, std::function<void()> action)
{
    TextView* label = buildBoldText(text);
    QWidget* w = buildIconLabelButton(icons::label(code, 18, st::black), std::move(action), label,
                                      {.padding = QMargins(0, 4, 8, 4), .gap = 6});
    w->setObjectName(QLatin1String(name));
    return w;
}

// Only the outermost call passes a null parent, which puts its nodes at the top level. Each deeper
// call gets the item just made, so the items nest as the nodes do. The key goes into the user
// role, where the click handler and findItem() read it.
void addItems(QTreeWidgetItem* parent, QTreeWidget* tree, const QList<CategoryNode>& nodes)
{
    for (const CategoryNode& n : nodes) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, n.label);
        item->setData(0, Qt::UserRole, n.key);
        addItems(item, tree, n.children);
    }
}

// Searches the item itself, then its branch depth first; null when the key is not there.
QTreeWidgetItem* findItem(QTreeWidgetItem* item, const QString& key)
{
    if (!item)
        return nullptr;
    if (item->data(0, Qt::UserRole).toString() == key)
        return item;
    for (int i = 0; i < item->childCount(); ++i)
        if (QTreeWidgetItem* hit = findItem(item->child(i), key))
            return hit;
    return nullptr;
}

// The last six characters are a category's own part of the key and the rest is its parent's key:
// "000001000002" gives "000001". A key of six characters or fewer belongs to the top level and
// gives an empty text.
QString parentKeyOf(const QString& key) { return key.size() > 6 ? key.left(key.size() - 6) : QString(); }

// The tree shows no current node while no category is chosen: Qt makes the first one current when the tree
// takes the focus, and its frame then looked like a choice the panel does not have.
class CategoryTree : public QTreeWidget {
public:
    std::function<bool()> hasChoice;

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        // The base handler has to run first, as it is what makes an item current; clearing before
        // it would be undone.
        QTreeWidget::focusInEvent(event);
        if (hasChoice && !hasChoice())
            selectionModel()->clearCurrentIndex();
    }
};

} // namespace

ArticleCategoryPage::ArticleCategoryPage(QWidget* parent) : Page(parent)
{
    setObjectName(QStringLiteral("articleCategoryPage"));
    QPointer<ArticleCategoryPage> self(this);

    auto* body = new QWidget;
    QHBoxLayout* row = lay::row(body, st::gapSection);
    row->setContentsMargins(kArticleCategoryBodyInsets);

    auto* left = new QWidget;
    auto* ll = new QVBoxLayout(left);
    lay::flush(ll);
    auto* tree = new CategoryTree;
    // Asked at each focus, so the tree needs no notice when the selection changes.
    tree->hasChoice = [self] { return self && !self->state_.selected.empty(); };
    tree_ = tree;
    tree_->setObjectName(QStringLiteral("categoryTree"));
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    tree_->setFrameShape(QFrame::NoFrame);
    tree_->setExpandsOnDoubleClick(false);
    // A click emits this signal, but setCurrentItem() in render() does not, so redrawing never
    // selects again. The key is read into a text of its own before the call, because render()
    // clears the tree and deletes the clicked item.
    connect(tree_, &QTreeWidget::itemClicked, this, [self](QTreeWidgetItem* item) {
        if (self && item)
            self->selectArticleCategoryNode(item->data(0, Qt::UserRole).toString());
    });
    ll->addWidget(tree_);
    empty_ = new EmptyPlaceholder(QStringLiteral("暂无分类"));
    ll->addWidget(empty_);
    row->addWidget(left, 2);

    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("categoryPanel"));
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, st::panelBg);
    panel->setPalette(pal);
    QVBoxLayout* pl = lay::column(panel);
    pl->setContentsMargins(kPanelInsets);
    name_ = buildBoldText(QString(), {.color = st::black, .maxLines = 2});
    name_->setPixelSize(kNamePx);
    name_->setObjectName(QStringLiteral("selectedName"));
    pl->addWidget(name_);
    pl->addSpacing(st::gapSection);
    articles_ = panelLink("articlesLink", icon::article, QStringLiteral("所有文章"), [self] {
        if (self)
            self->openCategoryArticles();
    });
    pl->addWidget(articles_, 0, Qt::AlignLeft);
    pl->addSpacing(st::gapWide);
    // Passing the selected record opens the dialog for changing it; the create link below passes
    // none.
    edit_ = panelLink("editLink", icon::edit, QStringLiteral("编辑删除"), [self] {
        if (self)
            launch(self->showArticleCategoryDialog(self->state_.selected));
    });
    pl->addWidget(edit_, 0, Qt::AlignLeft);
    editGap_ = new QWidget;
    editGap_->setFixedHeight(st::gapWide);
    pl->addWidget(editGap_);
    create_ = panelLink("createLink", icon::add, QStringLiteral("创建分类"), [self] {
        if (self)
            launch(self->showArticleCategoryDialog());
    });
    pl->addWidget(create_, 0, Qt::AlignLeft);
    pl->addStretch(1);
    row->addWidget(panel, 1);

    frame(body, {.title = title()});
    // No records are loaded yet, so this shows the placeholder and the panel without its edit link
    // until the request started next has answered.
    render();
    launch(open());
}

QString ArticleCategoryPage::title() const
{
    return QStringLiteral("文章分类");
}

QCoro::Task<> ArticleCategoryPage::open()
{
    QPointer<ArticleCategoryPage> self(this);
    co_await reloadArticleCategories();
}

QCoro::Task<bool> ArticleCategoryPage::reloadArticleCategories()
{
    QCoro::Task<Json> searching = rpcArticleCateSearch();
    QCoro::Task<std::optional<Json>> step =
        requestBehindLoading(this, std::move(searching), QStringLiteral("分类读取失败"));
    const std::optional<Json> reply = co_await step;
    // A failed request leaves the state and the tree as they were.
    if (!reply)
        co_return false;
    state_.categories = Json::array();
    for (const Json& r : listOf(*reply, "cate_list"))
        if (r.is_object())
            state_.categories.push_back(r);
    // The nodes are built from the filtered records, so the tree and the lookups by key work on
    // the same set.
    state_.nodes = buildCategoryTree(state_.categories);
    // The selected record as the backend now has it (a rename shows at once).
    for (const Json& r : state_.categories)
        if (!state_.selected.empty() && qtextOf(r, "uni_key") == state_.selectedKey)
            state_.selected = r;
    render();
    co_return true;
}

void ArticleCategoryPage::selectArticleCategoryNode(const QString& key)
{
    // The key marks the item again in render(), while the record supplies the name, the id and the
    // values for the dialog. The item holds only the key, so the record is looked up in the last
    // reply.
    state_.selectedKey = key;
    for (const Json& r : state_.categories)
        if (qtextOf(r, "uni_key") == key) {
            state_.selected = r;
            break;
        }
    render();
}

void ArticleCategoryPage::openCategoryArticles()
{
    const bool any = !state_.selected.empty();
    Json args{{"title", json::s(QStringLiteral("分类：") +
                                (any ? qtextOf(state_.selected, "name") : QStringLiteral("全部")))}};
    // Without a selection "cate_id" is left out and the title reads "分类：全部".
    if (any)
        args["cate_id"] = intOf(state_.selected, "id");
    if (Navigator* nav = Navigator::current())
        nav->push(QStringLiteral("/article"), args);
}

// Covers three cases: a given record is edited, no record with a selection creates a child of that
// selection, and neither creates a category at the top level.
QCoro::Task<> ArticleCategoryPage::showArticleCategoryDialog(std::optional<Json> record)
{
    QPointer<ArticleCategoryPage> self(this);
    const bool given = record && record->is_object() && !record->empty();
    const bool selected = !state_.selected.empty();
    Json edit{{"id", 0}, {"name", ""}, {"parent_id", "0"}, {"uni_key", ""}};
    if (given)
        edit = *record;
    else if (selected)
        edit = state_.selected;
    // The parent is found through the key and its id handed over as text, the form the dropdown's
    // choices have. With "uni_key" "000001000002" and a record of id 3 under "000001", "parent_id"
    // becomes "3".
    const QString parentKey = parentKeyOf(qtextOf(edit, "uni_key"));
    bool parentFound = false;
    if (!parentKey.isEmpty())
        for (const Json& r : state_.categories)
            if (qtextOf(r, "uni_key") == parentKey) {
                edit["parent_id"] = std::to_string(intOf(r, "id"));
                parentFound = true;
                break;
            }
    // For a top-level key or a parent not among the records, the record's own "parent_id" is kept,
    // turned into text, with "0" as the default.
    if (!parentFound)
        edit["parent_id"] = json::s(qtextOf(edit, "parent_id", QStringLiteral("0")));
    // Has to come after the lookup above, which found the parent of the selection and not the
    // selection itself. With a selected id of 7 the new category gets parent "7".
    if (!given && selected) {
        // "创建分类" with a selection makes a child of it.
        edit["parent_id"] = std::to_string(intOf(state_.selected, "id"));
        // Id 0 and an empty key make this a new category, and they also keep parentChoices() from
        // hiding the selection and its branch.
        edit["id"] = 0;
        edit["name"] = "";
        edit["uni_key"] = "";
    }
    std::optional<Json> result =
        co_await showArticleCategoryEditDialog(this, edit, state_.categories, state_.selected, given);
    // No result means the dialog was closed without a change, so nothing is reloaded.
    if (!self || !result)
        co_return;
    // A saved category becomes the selection, so the reload below marks it in the tree and swaps
    // in the record from the list.
    if (const Json* cate = json::find(*result, "cate"); cate && cate->is_object()) {
        state_.selected = *cate;
        state_.selectedKey = qtextOf(*cate, "uni_key");
    }
    // The deleted category must not stay selected; "0" matches no item, so the panel falls back to
    // the top level.
    if (boolOf(*result, "is_delete")) {
        state_.selected = Json::object();
        state_.selectedKey = QStringLiteral("0");
    }
    co_await reloadArticleCategories();
}

void ArticleCategoryPage::render()
{
    // Clearing deletes every item and with them the current one, so the tree is filled and
    // expanded again and the selected key looked up anew.
    tree_->clear();
    addItems(nullptr, tree_, state_.nodes);
    tree_->expandAll();
    for (int i = 0; i < tree_->topLevelItemCount(); ++i)
        if (QTreeWidgetItem* hit = findItem(tree_->topLevelItem(i), state_.selectedKey)) {
            tree_->setCurrentItem(hit);
            break;
        }
    // One category is a tree too: it must stay reachable for editing.
    const bool any = !state_.nodes.isEmpty();
    tree_->setVisible(any);
    empty_->setVisible(!any);
    const bool selected = !state_.selected.empty();
    name_->setText(selected ? qtextOf(state_.selected, "name") : QStringLiteral("顶级分类"));
    edit_->setVisible(selected);
    // The gap is hidden along with the edit link, or its height would remain as a hole above the
    // create link.
    editGap_->setVisible(selected);
}
