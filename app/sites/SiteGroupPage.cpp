/*
 * Shows the site groups as a grid of cards, drawn from the records in state_.groups. The
 * constructor builds the grid and starts open(), which reads the list; applySiteGroupList() checks
 * the reply and stores it. Adding, renaming and deleting each ask through a dialog, send one
 * request, change state_.groups locally and end in render(), which syncs the cards. A tap on a
 * card opens the site list with the group's id and name. The page can be closed while a dialog
 * waits, so a QPointer is tested before the work goes on.
 */
#include "sites/SiteGroupPage.h"

#include "core/SiteRpc.h"
#include "shell/Navigator.h"
#include "sites/CardGrid.h"
#include "ui/FramedBox.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/KeyedRows.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
#include "ui/NameEditDialog.h"
#include "ui/Overlay.h"
#include "ui/AddButton.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>

namespace {

// Given to the grid as maxWidth, so an upper limit, while cardHeight goes in as fixedHeight.
constexpr int cardWidth = 220;
constexpr int cardHeight = 90;
constexpr int cardGap = 12;
constexpr QMargins kSiteGroupGridInsets{15, 15, 15, 15};

// One group: name, site count and, for groups above the default one, "编辑"; a tap elsewhere opens its sites.
class GroupCard : public FramedBox {
public:
    // Both callbacks get the record held at the time of the tap, not the one passed here, so a
    // card given another group through setRecord() acts on that group. The labels start empty;
    // setRecord() fills them and therefore runs last, when all three exist.
    GroupCard(const Json& group, std::function<void(const Json&)> open, std::function<void(const Json&)> edit)
        : FramedBox(new QWidget, {.padding = QMargins(15, 10, 10, 10)})
        , open_(std::move(open))
    {
        setObjectName(QStringLiteral("groupCard"));
        setCursor(Qt::PointingHandCursor);
        QVBoxLayout* col = lay::column(child(), st::gapRow);
        auto* top = new QHBoxLayout;
        name_ = buildBoldText({});
        name_->setObjectName(QStringLiteral("groupName"));
        top->addWidget(name_, 1);
        edit_ = buildPlainText(QStringLiteral("编辑"), {.color = st::indigo, .maxLines = 1});
        edit_->setObjectName(QStringLiteral("editGroup"));
        edit_->setToolTip(QStringLiteral("修改分组名称"));
        // Copies edit, because the parameter ends with the constructor; record_ is read through
        // this when the tap comes.
        edit_->setTapAction([this, edit] {
            if (edit)
                edit(record_);
        });
        top->addWidget(edit_, 0, Qt::AlignTop);
        col->addLayout(top);
        count_ = buildPlainText({}, {.maxLines = 1});
        count_->setObjectName(QStringLiteral("groupCount"));
        col->addWidget(count_);
        col->addStretch(1);
        setRecord(group);
    }
    // Also the update callback of the grid, so it must set whatever depends on the record,
    // including the visibility of the edit link, which the former record may have hidden.
    void setRecord(const Json& group)
    {
        record_ = group;
        name_->setText(qtextOf(group, "name"));
        name_->setToolTip(name_->text()); // a long name is cut on the card
        count_->setText(QStringLiteral("站点数： ") + QString::number(intOf(group, "total_web")));
        // Id 1 hides the link, id 2 shows it. editSiteGroup() refuses the same ids with gid <= 1,
        // so the two limits have to change together.
        edit_->setVisible(intOf(group, "id") > 1);
    }

protected:
    // Accepting the press makes the card the receiver of the matching release; an ignored press
    // would pass on to the parent widget and the release with it.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // The release counts only inside the card, so pressing, dragging off and letting go opens
        // nothing.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && open_)
            open_(record_);
    }

private:
    Json record_;
    std::function<void(const Json&)> open_;
    TextView* name_ = nullptr;
    TextView* count_ = nullptr;
    TextView* edit_ = nullptr;
};

// Serves adding and renaming alike: with gid 0 the key is left out, with gid 5 the request also
// holds "gid": 5. That key is the only difference between the two requests.
Json siteGroupNameRequest(const QString& name, qint64 gid)
{
    Json a = Json::object();
    a["name"] = name.toStdString();
    if (gid > 0)
        a["gid"] = gid;
    return a;
}

Json gidRequest(qint64 gid)
{
    Json a = Json::object();
    a["gid"] = gid;
    return a;
}

// Drops entries that are not objects, so the cards and the lookups by id can treat each stored
// group as a record. [{"id": 1}, null] becomes [{"id": 1}].
Json groupsOf(const Json& list)
{
    Json out = Json::array();
    for (const Json& g : list)
        if (g.is_object())
            out.push_back(g);
    return out;
}

// The site list above this page; what it hands back is not used.
QCoro::Task<> siteGroupPushRoute(QString route, Json args)
{
    if (Navigator* nav = Navigator::current()) {
        auto shown = nav->push(route, args);
        co_await shown;
    }
}

} // namespace

SiteGroupPage::SiteGroupPage(QWidget* parent)
    : Page(parent)
{
    // Captured by value in the card and button callbacks, which do nothing once the page is
    // destroyed.
    QPointer<SiteGroupPage> self(this);
    cards_ = new CardGrid(
        [self](const Json& g) -> QWidget* {
            return new GroupCard(
                g,
                [self](const Json& rec) {
                    if (self)
                        self->openGroupSites(rec);
                },
                [self](const Json& rec) {
                    // editSiteGroup() takes its record by value, so the coroutine owns a copy; rec
                    // refers to the card's own record, which a later sync may replace.
                    if (self)
                        launch(self->editSiteGroup(rec));
                });
        },
        [](QWidget* w, const Json& g) { static_cast<GroupCard*>(w)->setRecord(g); },
        CardGrid::Shape{.maxWidth = cardWidth, .fixedHeight = cardHeight, .gap = cardGap});
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("groupGrid"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget;
    QVBoxLayout* grid = lay::column(holder);
    grid->setContentsMargins(kSiteGroupGridInsets);
    grid->addWidget(cards_);
    grid->addStretch(1);
    scroll->setWidget(holder);

    QWidget* add = buildAddButton(QStringLiteral("新增"), QStringLiteral("新增分组"), [self] {
        if (self)
            launch(self->addSiteGroup());
    });
    add->setProperty("role", QStringLiteral("addGroup"));

    PageScaffoldOptions o;
    o.title = title();
    o.actions = QList<QWidget*>{add};
    frame(scroll, o);
    // Started last, because open() ends in render(), which needs cards_.
    launch(open());
}

QString SiteGroupPage::title() const
{
    return QStringLiteral("网站分组");
}

QCoro::Task<> SiteGroupPage::open()
{
    QPointer<SiteGroupPage> self(this);
    QCoro::Task<Json> call = rpcWebGroupSearch();
    // Open on success until the list is found good.
    LoadingStep step;
    step.failText = QStringLiteral("分组读取失败");
    step.keepOpen = true;
    QCoro::Task<std::optional<Json>> reading = requestBehindLoading(this, std::move(call), step);
    const std::optional<Json> reply = co_await reading;
    if (!reply) {
        // The reply can also be missing because the page has gone, so render() waits for this
        // check.
        if (self)
            render();
        co_return;
    }
    // keepOpen left the overlay up, and a good list closes it here. On a bad list
    // applySiteGroupList() has shown its error toast instead.
    if (applySiteGroupList(*reply))
        closeLoadingOverlay();
    render();
}

// Fails when the reply is refused, or when group_list is missing or no array. A refused reply
// shows its own msg, with the fixed text as fallback; the other cases show the fixed text. On
// failure state_.groups is untouched, so the cards keep their last good list.
bool SiteGroupPage::applySiteGroupList(const Json& reply)
{
    const Json* list = json::find(reply, "group_list");
    if (!isOk(reply) || !list || !list->is_array()) {
        showErrorToast(isOk(reply) ? QStringLiteral("分组读取失败") : qtextOf(reply, "msg", QStringLiteral("分组读取失败")));
        return false;
    }
    state_.groups = groupsOf(*list);
    return true;
}

// The cards change only through this call, so each change of state_.groups has to be followed by
// it.
void SiteGroupPage::render()
{
    cards_->sync(state_.groups);
}

// The gid ends up in the site list's args_, from which its filterArgs() copies it into the search
// and bulk requests.
void SiteGroupPage::openGroupSites(const Json& group)
{
    Json args = Json::object();
    args["gid"] = intOf(group, "id");
    args["title"] = textOf(group, "name");
    launch(siteGroupPushRoute(QStringLiteral("/site/web"), args));
}

// The new card comes from the group in the reply and goes to the end of the list, which is not
// read again.
QCoro::Task<> SiteGroupPage::addSiteGroup()
{
    QPointer<SiteGroupPage> self(this);
    auto ask = showNameEditDialog(this, QStringLiteral("分组"));
    std::optional<Json> result = co_await ask;
    // Only a returned name creates a group.
    if (!self || !result || !json::find(*result, "value"))
        co_return;
    const Json request = siteGroupNameRequest(qtextOf(*result, "value"), 0);
    QCoro::Task<Json> call = rpcWebGroupAddOrUpdate(request);
    QCoro::Task<std::optional<Json>> adding = requestBehindLoading(this, std::move(call), QStringLiteral("新增分组失败"));
    const std::optional<Json> reply = co_await adding;
    if (!reply)
        co_return;
    const Json group = mapOf(*reply, "group");
    if (!group.empty())
        state_.groups.push_back(group);
    render();
}

// One dialog with two outcomes: "value" renames and "is_del" deletes; with neither, nothing is
// sent. "value" is tested first, so a result holding both counts as a rename.
QCoro::Task<> SiteGroupPage::editSiteGroup(Json group)
{
    QPointer<SiteGroupPage> self(this);
    const qint64 gid = intOf(group, "id");
    if (gid <= 1)
        co_return;
    auto ask = showNameEditDialog(this, QStringLiteral("分组"), qtextOf(group, "name"));
    std::optional<Json> result = co_await ask;
    if (!self || !result)
        co_return;
    if (json::find(*result, "value")) {
        const Json request = siteGroupNameRequest(qtextOf(*result, "value"), gid);
        QCoro::Task<Json> call = rpcWebGroupAddOrUpdate(request);
        QCoro::Task<std::optional<Json>> saving =
            requestBehindLoading(this, std::move(call), QStringLiteral("修改分组失败"));
        const std::optional<Json> reply = co_await saving;
        if (!reply)
            co_return;
        const Json saved = mapOf(*reply, "group");
        // The card keeps its place; found by id, as the list may have changed while the dialog was open.
        for (Json& g : state_.groups)
            if (intOf(g, "id") == gid && !saved.empty())
                g = saved;
    } else if (boolOf(*result, "is_del")) {
        const Json request = gidRequest(gid);
        QCoro::Task<Json> call = rpcWebGroupDelete(request);
        QCoro::Task<std::optional<Json>> deleting =
            requestBehindLoading(this, std::move(call), QStringLiteral("删除分组失败"));
        const std::optional<Json> reply = co_await deleting;
        if (!reply)
            co_return;
        // Filters by id rather than erasing at an index, since the list may have changed during
        // the waits. If the group has already gone, the result equals the old list.
        Json kept = Json::array();
        for (const Json& g : state_.groups)
            if (intOf(g, "id") != gid)
                kept.push_back(g);
        state_.groups = kept;
    } else {
        co_return;
    }
    render();
}
