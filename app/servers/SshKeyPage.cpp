/*
 * Keeps the key pairs in state_.keyPairs and shows them as a grid of tiles, or a placeholder while
 * there are none. Adding, editing and deleting take one path: a coroutine awaits a dialog or a
 * request, changes the list and calls render(), which syncs the grid with it. A tile's closures
 * carry just the record's id, and the record is looked up again at the tap, so a tile never works
 * on an outdated copy. The page can be destroyed while a dialog is open, so a QPointer is tested
 * after the wait and before a member is touched.
 */
#include "servers/SshKeyPage.h"

#include "core/ServerRpc.h"
#include "servers/SshKeyPairDialog.h"
#include "ui/ConfirmDialogs.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FramedBox.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/KeyedTileGrid.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"
#include "ui/TapBox.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>

namespace {

constexpr int kSshKeyTileMaxWidth = 300;
constexpr int kSshKeyTileHeight = 80;
constexpr int kSshKeyTilePadding = 10;
constexpr int kAddIconSize = 25;
constexpr int kMenuTextSize = 14;

// One key pair: its name, when it was made, and a menu with "删除". A tap anywhere else edits it.
class SshKeyTile : public TapBox {
public:
    // The base class gets an empty widget as its child, and the body below fills that child, so
    // the whole tile is the tap area.
    SshKeyTile(std::function<void()> onTap, std::function<void()> onDelete)
        : TapBox(new QWidget, std::move(onTap),
                 {.borderWidth = 0.5, .padding = QMargins(kSshKeyTilePadding, kSshKeyTilePadding, kSshKeyTilePadding, kSshKeyTilePadding)})
    {
        setObjectName(QStringLiteral("sshKeyTile"));
        QVBoxLayout* col = lay::column(child(), st::gap);
        name_ = buildBoldText(QString(), {.maxLines = 1});
        name_->setObjectName(QStringLiteral("keyName"));
        // Both texts let mouse events through; otherwise a click on the name or the date might not
        // count as a tap on the tile.
        name_->setAttribute(Qt::WA_TransparentForMouseEvents);
        col->addWidget(name_);
        auto* row = new QHBoxLayout;
        created_ = buildWrapAnywhereText(QString());
        created_->setObjectName(QStringLiteral("keyCreated"));
        created_->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(created_, 1);
        menuButton_ = buildIconButton(icon::moreHoriz, {}, {.iconSize = 20, .color = st::greyDark});
        menuButton_->setProperty("role", QStringLiteral("keyMenu"));
        // The button is the menu's parent, so the menu is destroyed together with its tile.
        auto* menu = new QMenu(menuButton_);
        QFont f = menu->font();
        f.setPixelSize(kMenuTextSize);
        menu->setFont(f);
        QAction* del = menu->addAction(QStringLiteral("删除"));
        del->setObjectName(QStringLiteral("deleteAction"));
        // onDelete moves into the connection and is empty afterwards; the connection ends with
        // menuButton_, its context object.
        QObject::connect(del, &QAction::triggered, menuButton_, [d = std::move(onDelete)] {
            if (d)
                d();
        });
        menuButton_->setMenu(menu);
        // The menu opens as soon as the button is pressed, so the button needs no click handler of
        // its own.
        menuButton_->setPopupMode(QToolButton::InstantPopup);
        // The icon is the whole button: a menu button would add the style's drop-down arrow on top of it.
        menuButton_->setProperty("iconOnlyMenu", true);
        row->addWidget(menuButton_, 0, Qt::AlignRight | Qt::AlignVCenter);
        col->addLayout(row);
        col->addStretch(1);
    }
    // Changes the two texts alone. The tap and delete closures keep the id they were made with, so
    // a tile must only be given records of that same id.
    void setRecord(const Json& record)
    {
        name_->setText(qtextOf(record, "name"));
        created_->setText(QStringLiteral("创建于 ") + qtextOf(record, "create_time"));
    }
    IconButton* menuButton() const { return menuButton_; }

private:
    TextView* name_ = nullptr;
    TextView* created_ = nullptr;
    IconButton* menuButton_ = nullptr;
};

// Not a coroutine itself: it builds the argument and hands on the task of rpcSshDelete().
QCoro::Task<Json> deleteKeyPairRequest(qint64 id)
{
    Json a = Json::object();
    a["ssh_id"] = id;
    return rpcSshDelete(std::move(a));
}

// The first record of the list with this id; nullptr when none.
const Json* recordWithId(const Json& list, qint64 id)
{
    // The result points into the list itself and is valid only until the list changes, so callers
    // take what they need from it before they await.
    for (const Json& r : list)
        if (r.is_object() && intOf(r, "id") == id)
            return &r;
    return nullptr;
}

// Only maps are key pairs; anything else in the list is dropped.
Json keyPairsOf(const Json& reply)
{
    // The reply's order is kept: a list of pair 1, null and pair 2 gives pairs 1 and 2.
    Json out = Json::array();
    for (const Json& r : listOf(reply, "ssh_list"))
        if (r.is_object())
            out.push_back(r);
    return out;
}

} // namespace

SshKeyPage::SshKeyPage(QWidget* parent)
    : Page(parent)
{
    QPointer<SshKeyPage> self(this);
    IconButton* add = buildIconButton(icon::add, [self] {
        if (self)
            launch(self->addSshKeyPair());
    }, {.iconSize = kAddIconSize});
    add->setProperty("role", QStringLiteral("addKeyPair"));

    auto* body = new QWidget;
    QVBoxLayout* lay = lay::column(body); // the placeholder or the grid
    empty_ = new EmptyPlaceholder(QStringLiteral("您还没有添加密钥对"), QStringLiteral("点击右上角的\"+\""));
    lay->addWidget(empty_);
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("keyPairGrid"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The first function makes a tile, the second refreshes one with a record. The cast holds
    // because makeTile() creates nothing but SshKeyTile.
    grid_ = new KeyedTileGrid([this](const Json& r) { return makeTile(r); },
                              [](QWidget* w, const Json& r) { static_cast<SshKeyTile*>(w)->setRecord(r); },
                              {.maxTileWidth = kSshKeyTileMaxWidth, .tileHeight = kSshKeyTileHeight,
                               .margins = QMargins(0, 5, 10, 0)});
    scroll_->setWidget(grid_);
    lay->addWidget(scroll_, 1);

    frame(body, {.title = title(), .actions = QList<QWidget*>{add}});
    // render() uses empty_, scroll_ and grid_, so it can run only after all three exist. It shows
    // the placeholder until the load brings in pairs.
    render();
    launch(loadSshKeyPairs());
}

QString SshKeyPage::title() const
{
    return QStringLiteral("RSA密钥对");
}

QList<QWidget*> SshKeyPage::tiles() const
{
    return grid_->rows();
}

QWidget* SshKeyPage::makeTile(const Json& record)
{
    QPointer<SshKeyPage> self(this);
    // Both closures take the id by value, since the record passed in may be gone by the time of a
    // tap.
    const qint64 id = intOf(record, "id");
    auto* tile = new SshKeyTile(
        [self, id] {
            if (self)
                launch(self->editSshKeyPair(id));
        },
        [self, id] {
            if (self)
                launch(self->confirmDeleteSshKeyPair(id));
        });
    tile->setRecord(record);
    return tile;
}

void SshKeyPage::render()
{
    const bool none = state_.keyPairs.empty();
    // Exactly one of the two is visible, so they can share one column.
    empty_->setVisible(none);
    scroll_->setVisible(!none);
    grid_->sync(state_.keyPairs);
}

QCoro::Task<> SshKeyPage::loadSshKeyPairs()
{
    QPointer<SshKeyPage> self(this);
    showLoadingOverlay();
    Json reply = co_await rpcSshSearch();
    // The overlay was opened by this call, so it is closed even when the page is gone; otherwise
    // it would stay over the other pages.
    if (!self) {
        closeLoadingOverlay();
        co_return;
    }
    // A failed load leaves the list as it was; on the first load that is the empty one.
    if (isOk(reply))
        state_.keyPairs = keyPairsOf(reply);
    else
        showErrorToast(qtextOf(reply, "msg"));
    render();
    // Closes the loading form only: a failure's message stays until it is tapped.
    closeLoadingOverlay();
}

QCoro::Task<> SshKeyPage::addSshKeyPair()
{
    QPointer<SshKeyPage> self(this);
    // Null, not an empty object: the dialog takes any object for an existing pair and would open
    // in edit mode.
    const Json none;
    std::optional<Json> saved = co_await showSshKeyPairDialog(this, none);
    if (!self || !saved || !saved->is_object())
        co_return;
    // The new pair goes to the end of the list without loading it again.
    state_.keyPairs.push_back(*saved);
    render();
}

QCoro::Task<> SshKeyPage::editSshKeyPair(qint64 id)
{
    QPointer<SshKeyPage> self(this);
    const Json* current = recordWithId(state_.keyPairs, id);
    if (!current)
        co_return;
    // A copy, because the list may be replaced while the dialog is open and current would then
    // point to a destroyed record.
    const Json record = *current;
    std::optional<Json> saved = co_await showSshKeyPairDialog(this, record);
    if (!self || !saved || !saved->is_object())
        co_return;
    // The list takes the saved record; what was typed in a dialog closed without saving never reaches it.
    Json next = *saved;
    // A record without a positive id would lose its link to the tile: saved with id 0 while pair 7
    // is edited, it gets id 7.
    if (intOf(next, "id") <= 0)
        next["id"] = id;
    // The pair is searched for again by id, as the list may have changed during the dialog. If it
    // has left the list, nothing is replaced.
    for (Json& r : state_.keyPairs)
        if (r.is_object() && intOf(r, "id") == id)
            r = next;
    render();
}

QCoro::Task<> SshKeyPage::confirmDeleteSshKeyPair(qint64 id)
{
    QPointer<SshKeyPage> self(this);
    const Json* current = recordWithId(state_.keyPairs, id);
    if (!current)
        co_return;
    // The text is built before the wait, while current still points to a live record.
    const QString description = QStringLiteral("密钥「") + qtextOf(*current, "name") + QStringLiteral("」");
    const bool yes = co_await confirmTypedDelete(this, description);
    if (!self || !yes)
        co_return;
    co_await deleteSshKeyPair(id);
}

QCoro::Task<> SshKeyPage::deleteSshKeyPair(qint64 id)
{
    QPointer<SshKeyPage> self(this);
    QCoro::Task<Json> call = deleteKeyPairRequest(id);
    QCoro::Task<std::optional<Json>> deleting = requestBehindLoading(this, std::move(call));
    const std::optional<Json> reply = co_await deleting;
    // Without a reply value the list, and with it the tile, stays unchanged.
    if (!reply)
        co_return;
    // Filters by id instead of by position, which may have shifted during the request: deleting 7
    // from 3, 7, 9 leaves 3, 9.
    Json kept = Json::array();
    for (const Json& r : state_.keyPairs)
        if (intOf(r, "id") != id)
            kept.push_back(r);
    state_.keyPairs = std::move(kept);
    render();
}
