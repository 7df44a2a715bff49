/*
 * Shows groups as tiles, lets a dialog create, rename or delete them, and opens one on another
 * route. The groups are loaded once into state_.groups; later changes are applied to that list
 * from the results of the dialog or the opened page, without a new load. render() then brings the
 * tiles in line. Because the dialog and the opened page suspend the method, the group is found by
 * id only after they return.
 */
#include "libraries/GroupGridPage.h"

#include "shell/Navigator.h"

#include <QLabel>
#include "ui/EmptyPlaceholder.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>

namespace {
constexpr int kGroupGridHeaderIcon = 20;
} // namespace

GroupGridPage::GroupGridPage(Config config, QWidget* parent)
    : Page(parent)
    , config_(std::move(config))
{
    // The callbacks made here can be called later than the page lives, so they test this pointer
    // before using it.
    QPointer<GroupGridPage> self(this);

    searchField_ = buildLibrarySearchField(config_.searchHint, QString(), [self](const QString& t) {
        if (self)
            self->state_.searchText = t;
    });
    IconButton* searchButton = buildIconButton(icon::search, [self] {
        if (self)
            launch(self->searchInGroups());
    }, {.iconSize = kGroupGridHeaderIcon, .tooltip = QStringLiteral("搜索")});
    searchButton->setObjectName(QStringLiteral("searchButton"));
    QWidget* create = buildHeaderAction(icon::add, QStringLiteral("创建"), config_.createTooltip, [self] {
        if (self)
            launch(self->editGroup(std::nullopt));
    });
    create->setObjectName(QStringLiteral("createButton"));

    // Copied so that the tile builder does not have to reach into the page for it.
    const bool covers = config_.covers;
    grid_ = new LibraryCardGrid(config_.tileMaxWidth, config_.tileHeight,
        [self, covers](const Json& record) -> QWidget* {
            return new GroupTile(record, covers,
                [self](const Json& r) {
                    if (self)
                        launch(self->openGroup(r));
                },
                [self](const Json& r) {
                    if (self)
                        launch(self->editGroup(r));
                });
        },
        [](QWidget* row, const Json& record) { static_cast<GroupTile*>(row)->setRecord(record); });
    const TileGridBody body = buildTileGridBody(config_.emptyTitle, grid_);
    body.scroll->setObjectName(QStringLiteral("groupGrid"));
    stack_ = body.stack;
    empty_ = body.empty;

    PageScaffoldOptions o;
    o.title = config_.title;
    o.actions = QList<QWidget*>{searchField_, searchButton, create};
    frame(stack_, o);
    launch(open());
}

QList<QWidget*> GroupGridPage::tiles() const
{
    return grid_->rows();
}

// The groups appear only after a successful load, since loadGroups() fills the list without
// drawing it.
QCoro::Task<> GroupGridPage::open()
{
    std::function<QCoro::Task<bool>()> load = [this] { return loadGroups(); };
    QCoro::Task<bool> loading = loadUnderOverlay(this, std::move(load));
    if (!co_await loading)
        co_return;
    render();
}

// On a failed reply the message is shown and the previous groups are kept; the list is replaced in
// one step at the end.
QCoro::Task<bool> GroupGridPage::loadGroups()
{
    QPointer<GroupGridPage> self(this);
    Json reply = co_await config_.search();
    if (!self)
        co_return false;
    if (!isOk(reply)) {
        showErrorToast(qtextOf(reply, "msg"));
        co_return false;
    }
    Json groups = Json::array();
    // Items that are not objects are left out, as the id lookup and the renaming work on fields.
    for (const Json& g : listOf(reply, config_.listKey))
        if (g.is_object())
            groups.push_back(g);
    state_.groups = std::move(groups);
    co_return true;
}

// Gives -1 for an id that is not in the list. The position is valid only until the list changes,
// so do not keep it across a co_await.
int GroupGridPage::indexOf(std::int64_t id) const
{
    for (size_t i = 0; i < state_.groups.size(); ++i)
        if (intOf(state_.groups[i], "id") == id)
            return int(i);
    return -1;
}

// Without a record it creates a group: the dialog starts from id 0 and an empty name. A dialog
// closed without an object as its result changes nothing.
QCoro::Task<> GroupGridPage::editGroup(std::optional<Json> record)
{
    QPointer<GroupGridPage> self(this);
    Json edited = record ? *record : Json{{"id", 0}, {"name", ""}};
    const std::int64_t id = intOf(edited, "id");
    std::optional<Json> result = co_await showGroupNameDialog(this, config_.dialogKind(), edited);
    if (!self || !result || !result->is_object())
        co_return;
    // The id from before the dialog decides the case. With id 0 the result goes to the front as a
    // new group; id 7 found at position 2 is renamed or erased there; id 7 no longer in the list
    // matches no case and is not added again.
    const int at = id ? indexOf(id) : -1;
    if (boolOf(*result, "is_del")) {
        if (at >= 0)
            state_.groups.erase(state_.groups.begin() + at);
    } else if (at >= 0) {
        // Renamed in place; what the list knows beyond the name (the cover) stays.
        state_.groups[at]["name"] = textOf(*result, "name");
    } else if (!id) {
        state_.groups.insert(state_.groups.begin(), *result);
    }
    render();
}

// The record is taken by value, so it stays valid while the opened page is up and its id can be
// used afterwards.
QCoro::Task<> GroupGridPage::openGroup(Json record)
{
    QPointer<GroupGridPage> self(this);
    Navigator* nav = Navigator::current();
    if (!nav)
        co_return;
    Json args = Json::object();
    args[config_.routeKey] = record;
    Json result = co_await nav->push(config_.route, std::move(args));
    if (!self)
        co_return;
    const int at = indexOf(intOf(record, "id"));
    // takeOpenedResult() works directly on the stored group, and its return value decides whether
    // the tiles are redrawn.
    if (at >= 0 && takeOpenedResult(state_.groups[at], result))
        render();
}

// Uses the same route as opening a group but passes just a keyword and no group. The text is not
// checked, so an empty keyword is passed on too. No result is taken back.
QCoro::Task<> GroupGridPage::searchInGroups()
{
    QPointer<GroupGridPage> self(this);
    Navigator* nav = Navigator::current();
    if (!nav)
        co_return;
    Json args = Json{{"keyword", json::s(state_.searchText)}};
    co_await nav->push(config_.route, std::move(args));
}

// Call it after each change to state_.groups. Index 0 is the placeholder, shown when no group is
// left; index 1 is the grid.
void GroupGridPage::render()
{
    grid_->sync(state_.groups);
    stack_->setCurrentIndex(state_.groups.empty() ? 0 : 1);
}
