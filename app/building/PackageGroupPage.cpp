/*
 * Keeps a choice of package groups together with the number of packages it covers, and passes both
 * on to the install page. Changes go into state_ and are followed by render(), which syncs the
 * grid and then writes names, counts and ticks into the tiles. Taps come back through callbacks
 * that look up the group's current entry by id. The id 0 stands for all local packages and
 * excludes the real groups. The total is adjusted step by step rather than summed anew, so
 * whatever changes a chosen group must correct it too.
 */
#include "building/PackageGroupPage.h"

#include "building/PackageGroupDialog.h"
#include "building/PackageRecords.h"
#include "building/PackageTiles.h"
#include "core/PackageRpc.h"
#include "shell/Navigator.h"
#include "ui/FormCheckbox.h"
#include "ui/Guard.h"
#include "ui/LoadingReply.h"
#include "ui/IconCatalog.h"
#include "ui/Overlay.h"
#include "ui/PageBottomBar.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"
#include "ui/TapBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kPackageGroupTileMax = 300;
constexpr double kPackageGroupTileRatio = 3.0;
constexpr int kBarGap = 15;
constexpr int kEditButton = 18;
constexpr QMargins kCellInsets{10, 8, 10, 6};

QCoro::Task<Json> sendGroupGet(std::int64_t id)
{
    Json args = Json::object();
    args["id"] = id;
    return rpcAppGroupGet(std::move(args));
}

// One cell of the grid: a card with a checkbox and bold label, a count in the bottom-right corner and an
// optional edit button in the top-right corner.
class GroupCell : public FramedBox {
public:
    // The count stays blank until set() is called. An empty onEdit means no edit button, as in the
    // cell for all packages.
    GroupCell(const QString& name, std::function<void(bool)> onToggle, std::function<void()> onEdit)
        : FramedBox(new QWidget)
    {
        setObjectName(QStringLiteral("groupCell"));
        auto* lay = new QVBoxLayout(child());
        lay->setContentsMargins(kCellInsets);
        FormCheckboxOptions o;
        name_ = buildBoldText(name, {.maxLines = 1});
        name_->setObjectName(QStringLiteral("groupName"));
        o.label = name_;
        o.onChange = std::move(onToggle);
        check_ = new FormCheckbox(o);
        check_->setProperty("role", QStringLiteral("groupCheck"));
        lay->addWidget(check_);
        lay->addStretch(1);
        count_ = buildPlainText({}, {.color = st::grey, .maxLines = 1});
        count_->setPixelSize(st::textSmall);
        count_->setObjectName(QStringLiteral("groupCount"));
        lay->addWidget(count_, 0, Qt::AlignRight);
        if (onEdit) {
            edit_ = buildIconButton(icon::edit, std::move(onEdit),
                                    {.iconSize = 12, .size = kEditButton, .tooltip = QStringLiteral("修改分组"),
                                     .color = st::white});
            // The button is a direct child of the cell and not part of the layout, so it has to be
            // raised above the content and placed by resizeEvent().
            edit_->setParent(this);
            edit_->setProperty("role", QStringLiteral("editGroup"));
            edit_->setProperty("badge", QStringLiteral("dark"));
            edit_->raise();
        }
    }
    // render() calls this for new and kept tiles alike, because a kept tile doesn't run through
    // the constructor again when its group gets another name or total.
    void set(const QString& name, std::int64_t count, bool ticked)
    {
        name_->setText(name);
        count_->setText(QString::number(count) + QStringLiteral("个站包"));
        check_->setValue(ticked);
    }
    FormCheckbox* check() const { return check_; }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        FramedBox::resizeEvent(e);
        // Keeps 3 pixels to the right edge: in a cell 300 wide the button starts at x = 279.
        if (edit_)
            edit_->move(width() - kEditButton - 3, 3);
    }

private:
    TextView* name_ = nullptr;
    TextView* count_ = nullptr;
    FormCheckbox* check_ = nullptr;
    IconButton* edit_ = nullptr;
};

// The trailing "添加分组" cell.
class AddCell : public TapBox {
public:
    explicit AddCell(std::function<void()> onTap)
        : TapBox(buildAddTileContent(QStringLiteral("添加分组"), 20), std::move(onTap))
    {
        setObjectName(QStringLiteral("addGroupCell"));
    }
};

} // namespace

PackageGroupPage::PackageGroupPage(QWidget* parent)
    : Page(parent)
{
    // The callbacks below can outlive the page, so they hold this pointer and test it before they
    // touch a member.
    QPointer<PackageGroupPage> self(this);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    // The back button floats over the page's top left: the heading starts below it.
    col->setContentsMargins(st::pageSideInset, backButtonClearance, st::pageSideInset, st::pageSideInset);
    col->addWidget(buildSectionHeading(QStringLiteral("站包分组")));
    grid_ = new PackageTileGrid(kPackageGroupTileMax, kPackageGroupTileRatio, [self](const Json& cell) -> QWidget* {
        const std::string kind = textOf(cell, "kind");
        if (kind == "add")
            return new AddCell([self] {
                if (self)
                    launch(self->openPackageGroupEditor(std::nullopt));
            });
        if (kind == "all")
            return new GroupCell(QStringLiteral("全部站包"), [self](bool v) {
                if (self)
                    self->toggleAllPackages(v);
            }, {});
        const std::int64_t id = intOf(cell, "id");
        // Looks the entry up at the time of the tap instead of keeping the one from creation: an
        // edit may have changed the group's total, and the count needs the current one. Gives a
        // copy, or nothing if the group is no longer in the list.
        auto entryOf = [self, id]() -> std::optional<Json> {
            if (self)
                for (const Json& g : self->state_.groups)
                    if (intOf(g, "id") == id)
                        return g;
            return std::nullopt;
        };
        return new GroupCell(qtextOf(cell, "name"), [self, entryOf](bool v) {
            if (auto e = entryOf())
                self->togglePackageGroup(*e, v);
        }, [self, entryOf] {
            if (auto e = entryOf())
                launch(self->openPackageGroupEditor(*e));
        });
    });
    grid_->setKey("_key");
    grid_->setGap(10);
    grid_->setObjectName(QStringLiteral("groupGrid"));
    col->addWidget(grid_);
    col->addStretch(1);
    scroll->setWidget(content);

    auto* bar = new PageBottomBar;
    bar->setObjectName(QStringLiteral("groupBar"));
    bar->setFixedHeight(st::bottomBarHeight);
    auto* barLay = new QHBoxLayout(bar);
    barLay->setContentsMargins(st::pageSideInset, 0, st::pageSideInset, 0);
    barLay->setSpacing(kBarGap);
    QPushButton* next = buildPrimaryButton(QStringLiteral("下一步"), [self] {
        if (self)
            self->startRandomInstall();
    });
    next->setObjectName(QStringLiteral("nextButton"));
    barLay->addWidget(next);
    totalText_ = buildPlainText({}, {.color = st::grey, .maxLines = 1});
    totalText_->setObjectName(QStringLiteral("chosenTotal"));
    barLay->addWidget(totalText_, 1, Qt::AlignVCenter); // on the button's middle line

    PageScaffoldOptions o;
    o.bottomBar = bar;
    frame(scroll, o);
    // render() writes to the grid and the total text, so both must exist by now. The lists are
    // still empty, which leaves the cells for all packages and for adding a group until init() has
    // loaded the data.
    render();
    launch(init());
}

QString PackageGroupPage::title() const
{
    return QStringLiteral("站包分组");
}

QCoro::Task<> PackageGroupPage::init()
{
    QPointer<PackageGroupPage> self(this);
    showLoadingOverlay();
    // Both requests start before the first wait and so run side by side. Their replies are handled
    // separately: if one fails, the other list is still shown.
    QCoro::Task<Json> groupsTask = rpcAppGroupSearch();
    QCoro::Task<Json> packsTask = rpcAppPackSearch();
    const Json groups = co_await groupsTask;
    const Json packs = co_await packsTask;
    // The page may have been destroyed during the waits, and its members must not be touched then.
    if (!self)
        co_return;
    if (isOk(groups))
        state_.groups = listOf(groups, "group_list");
    else
        showErrorToast(qtextOf(groups, "msg"));
    if (isOk(packs))
        state_.localPacks = listOf(packs, "app_pack_list");
    else
        showErrorToast(qtextOf(packs, "msg"));
    render();
    // Only the loading form goes; a failure message stays.
    closeLoadingOverlay();
}

// An element that can't be read as a number counts as -1, so it is never mistaken for 0, the
// choice of all packages.
bool PackageGroupPage::isChosen(std::int64_t id) const
{
    for (const Json& v : state_.chosenIds)
        if (json::toInt(v).value_or(-1) == id)
            return true;
    return false;
}

// Keeps the ticking order of the remaining ids. It leaves runningTotal alone, so the caller has to
// correct that.
void PackageGroupPage::unchoose(std::int64_t id)
{
    Json next = Json::array();
    for (const Json& v : state_.chosenIds)
        if (json::toInt(v).value_or(-1) != id)
            next.push_back(v);
    state_.chosenIds = next;
}

// Replaces the whole choice in both directions, so ticked groups are dropped as well. With 12
// local packages, ticking gives [0] and a total of 12, and clearing gives [] and 0.
void PackageGroupPage::toggleAllPackages(bool ticked)
{
    state_.chosenIds = Json::array();
    if (ticked) {
        state_.chosenIds.push_back(0);
        state_.runningTotal = std::int64_t(state_.localPacks.size());
    } else {
        state_.runningTotal = 0;
    }
    render();
}

void PackageGroupPage::togglePackageGroup(const Json& entry, bool ticked)
{
    // All packages and single groups exclude each other. With all 12 packages chosen, ticking a
    // group of 5 first removes the 0 together with its 12 and then leaves that group alone with a
    // total of 5.
    if (isChosen(0)) {
        unchoose(0);
        state_.runningTotal = 0;
    }
    const std::int64_t id = intOf(entry, "id");
    const bool was = isChosen(id);
    // A repeated report of the same state must not count the group twice.
    if (ticked && !was) {
        state_.chosenIds.push_back(id);
        state_.runningTotal += intOf(entry, "total");
    } else if (!ticked && was) {
        unchoose(id);
        state_.runningTotal -= intOf(entry, "total");
    }
    render();
}

void PackageGroupPage::startRandomInstall()
{
    // Tests the total and not the choice: a ticked group with a total of 0, or all packages while
    // there are no local ones, also ends in the message.
    if (state_.runningTotal < 1) {
        showInfoToast(QStringLiteral("请先勾选站包分组"));
        return;
    }
    if (Navigator* nav = Navigator::current())
        nav->push(QStringLiteral("/install"), randomPackageRecord(state_.runningTotal, state_.chosenIds));
}

// The entry is held by value because it is still needed after the waits for the group's record and
// for the dialog. A new group skips the request and starts from the empty record.
QCoro::Task<> PackageGroupPage::openPackageGroupEditor(std::optional<Json> entry)
{
    QPointer<PackageGroupPage> self(this);
    Json record = Json::object();
    record["id"] = 0;
    record["name"] = "";
    record["md5s"] = Json::array();
    if (entry) {
        LoadingStep step;
        step.failAsInfo = true;
        // The list entry serves only for its id here; the members to be ticked come from the full
        // record. If it can't be read, the dialog doesn't open.
        QCoro::Task<std::optional<Json>> reading = requestBehindLoading(this, sendGroupGet(intOf(*entry, "id")), step);
        const std::optional<Json> reply = co_await reading;
        if (!reply)
            co_return;
        record = mapOf(*reply, "group");
        // The dialog takes an id of 0 for a new group. A reply without an id therefore gets the
        // one from the list, or the dialog would offer to create a group instead of changing this
        // one.
        if (intOf(record, "id") <= 0)
            record["id"] = intOf(*entry, "id");
    }
    const Json packs = state_.localPacks;
    const std::optional<Json> result = co_await showPackageGroupDialog(this, record, packs);
    if (!self || !result || !result->is_object())
        co_return;
    applyEditorResult(entry, *result);
    render();
}

// Merges the dialog's result into the list and corrects runningTotal if the group is chosen; the
// caller renders afterwards.
void PackageGroupPage::applyEditorResult(const std::optional<Json>& entry, const Json& result)
{
    if (boolOf(result, "is_del")) {
        const std::int64_t id = entry ? intOf(*entry, "id") : intOf(result, "id");
        Json next = Json::array();
        for (const Json& g : state_.groups) {
            if (intOf(g, "id") == id)
                continue;
            next.push_back(g);
        }
        // A deleted group leaves the choice, with its packages.
        if (isChosen(id)) {
            // With 8 packages chosen, deleting a ticked group of 3 leaves 5. While all packages
            // are chosen, no group id is in the choice and the total stays.
            unchoose(id);
            state_.runningTotal -= entry ? intOf(*entry, "total") : 0;
        }
        state_.groups = next;
        return;
    }
    if (!entry) {
        // A new group is added unticked, so the choice and the total don't change.
        state_.groups.push_back(result);
        return;
    }
    const std::int64_t id = intOf(result, "id");
    for (Json& g : state_.groups) {
        if (intOf(g, "id") != id)
            continue;
        // Must run before the entry is overwritten, as it needs the old total: a chosen group that
        // grows from 5 to 8 packages adds 3.
        if (isChosen(id))
            state_.runningTotal += intOf(result, "total") - intOf(g, "total");
        g = result;
        break;
    }
}

// Works in two passes: sync() first brings the tiles in line with the cells, then the counts and
// ticks, which the cells don't contain, are set on the tiles directly.
void PackageGroupPage::render()
{
    Json cells = Json::array();
    cells.push_back(Json{{"_key", "all"}, {"kind", "all"}});
    for (const Json& g : state_.groups) {
        if (!g.is_object())
            continue;
        Json c = Json::object();
        // Built from the id and not the name, so group 7 keeps the key "g:7" when it is renamed.
        c["_key"] = "g:" + std::to_string(intOf(g, "id"));
        c["kind"] = "group";
        c["id"] = intOf(g, "id");
        c["name"] = textOf(g, "name");
        cells.push_back(c);
    }
    cells.push_back(Json{{"_key", "add"}, {"kind", "add"}});
    grid_->sync(cells);

    const QList<QWidget*>& tiles = grid_->rows();
    if (!tiles.isEmpty())
        if (auto* all = dynamic_cast<GroupCell*>(tiles.first()))
            all->set(QStringLiteral("全部站包"), std::int64_t(state_.localPacks.size()), isChosen(0));
    // The first tile stands for all packages, so groups start at 1. Entries that are no objects
    // are skipped without raising i, just as in the loop above, which keeps tiles and groups
    // paired.
    int i = 1;
    for (const Json& g : state_.groups) {
        if (!g.is_object())
            continue;
        if (i < tiles.size())
            if (auto* cell = dynamic_cast<GroupCell*>(tiles[i]))
                cell->set(qtextOf(g, "name"), intOf(g, "total"), isChosen(intOf(g, "id")));
        ++i;
    }
    totalText_->setText(QStringLiteral("(已选中 ") + QString::number(state_.runningTotal) + QStringLiteral(" 个站包)"));
}
