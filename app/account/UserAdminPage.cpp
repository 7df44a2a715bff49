/*
 * Shows the administrator accounts as a grid of tiles and lets the main administrator add or edit
 * them; for others it builds a notice and the sign-out button only. The constructor lays out the
 * page and starts open(), which loads the list behind the loading overlay and draws it.
 * loadUsers() replaces state_.users, render() hands that list to the grid, and the grid makes or
 * refreshes the tiles. Editing and adding both end with another load and render, so the tiles show
 * what the backend returned, not what was typed.
 */
#include "account/UserAdminPage.h"

#include "core/Session.h"
#include "core/SystemRpc.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FramedBox.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/KeyedTileGrid.h"
#include "ui/Overlay.h"
#include "shell/PageScaffold.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "shell/SideNavigation.h"
#include "account/UserDialog.h"
#include "shell/SignOut.h"

#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>

namespace {

constexpr int kTileHeight = 60;
constexpr int kTileMaxWidth = 200;
constexpr int kNameSideInset = 6;
// As many columns as fit, without gaps; room below the last row.
const TileGridMetrics kGrid{
    .maxTileWidth = kTileMaxWidth, .tileHeight = kTileHeight, .margins = QMargins(0, 5, 10, 50)};

// One account: a card whose whole face is tappable; it reads the record it was last given.
class UserTile : public FramedBox {
public:
    UserTile(const Json& record, std::function<void(const Json&)> onTap)
        : FramedBox(makeLabel())
        , onTap_(std::move(onTap))
    {
        // makeLabel() is static because it runs before the base class is constructed. The label is
        // therefore looked up by its object name, and this has to happen before setRecord() writes
        // to it.
        name_ = findChild<TextView*>(QStringLiteral("userName"));
        setObjectName(QStringLiteral("userTile"));
        setCursor(Qt::PointingHandCursor);
        setRecord(record);
    }
    void setRecord(const Json& record)
    {
        record_ = record;
        name_->setText(qtextOf(record, "username"));
    }

protected:
    // QWidget ignores a press by default, which passes it on to the parent; accepting it makes the
    // release arrive here too.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_)
            onTap_(record_);
    }

private:
    static QWidget* makeLabel()
    {
        auto* holder = new QWidget;
        // Mouse events pass through the label and its text to the tile, so the whole face reacts.
        holder->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* lay = new QVBoxLayout(holder);
        lay->setContentsMargins(kNameSideInset, 0, kNameSideInset, 0);
        TextView* t = buildBoldText(QString());
        t->setObjectName(QStringLiteral("userName"));
        lay->addWidget(t, 0, Qt::AlignCenter);
        return holder;
    }
    TextView* name_ = nullptr;
    Json record_;
    std::function<void(const Json&)> onTap_;
};

QCoro::Task<std::optional<Json>> openUserDialog(QWidget* context, const Json& record)
{
    return showUserDialog(context, record);
}

} // namespace

bool UserAdminPage::mayManageUsers()
{
    return Session::isMainAdministrator();
}

UserAdminPage::UserAdminPage(QWidget* parent)
    : Page(parent)
{

    // Decided once for the layout; the methods that load or change accounts ask again each time
    // they run.
    const bool allowed = mayManageUsers();
    QPointer<UserAdminPage> self(this);
    QList<QWidget*> actions;
    if (allowed) {
        IconButton* add = buildIconButton(icon::add, [self] {
            if (self)
                launch(self->addUser());
        }, {.iconSize = 18, .tooltip = QStringLiteral("添加用户")});
        add->setProperty("role", QStringLiteral("addUser"));
        actions << add;
    }
    IconButton* out = buildIconButton(icon::logout, [self] {
        if (self)
            launch(confirmSignOut(self));
    }, {.iconSize = 18, .tooltip = QStringLiteral("退出登陆")});
    out->setProperty("role", QStringLiteral("signOut"));
    actions << out;

    QWidget* body = nullptr;
    if (allowed) {
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("userGrid"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // One tile per account id, kept across reloads.
        grid_ = new KeyedTileGrid(
            [self](const Json& record) -> QWidget* {
                // A tap passes the tile's present record, not the one it was made with: a reused
                // tile gets fresh data through setRecord() below.
                return new UserTile(record, [self](const Json& tapped) {
                    if (self)
                        launch(self->editUser(tapped));
                });
            },
            [](QWidget* row, const Json& record) { static_cast<UserTile*>(row)->setRecord(record); }, kGrid);
        scroll->setWidget(grid_);
        body = scroll;
    } else {
        body = new EmptyPlaceholder(QStringLiteral("仅主管理员可管理用户"));
        body->setObjectName(QStringLiteral("notAllowed"));
    }

    PageScaffoldOptions o;
    o.title = QStringLiteral("用户管理");
    o.actions = actions;
    o.hideBackButton = true;
    frame(body, o);

    // Comes last: the coroutine starts running inside this call, up to its first wait, so the grid
    // and the frame have to be in place.
    if (allowed)
        launch(open());
}

QString UserAdminPage::title() const
{
    return QStringLiteral("用户管理");
}

QList<QWidget*> UserAdminPage::tiles() const
{
    // No grid exists when the user may not manage accounts.
    return grid_ ? grid_->rows() : QList<QWidget*>();
}

QCoro::Task<> UserAdminPage::open()
{
    QPointer<UserAdminPage> self(this);
    showLoadingOverlay();
    const bool loaded = co_await loadUsers();
    if (!self)
        co_return;
    // A failure's message has taken the loading form's place.
    if (loaded)
        closeLoadingOverlay();
    render();
}

// Returns true only when a new list has been stored. Without the right to manage users, or on an
// error reply, it returns false and leaves the previous accounts in state_.users, so rendering
// after a failed reload keeps the old list.
QCoro::Task<bool> UserAdminPage::loadUsers()
{
    QPointer<UserAdminPage> self(this);
    if (!mayManageUsers())
        co_return false;
    Json reply = co_await rpcAdminSearch();
    if (!self)
        co_return false;
    if (!isOk(reply)) {
        showErrorToast(qtextOf(reply, "msg"));
        co_return false;
    }
    Json users = Json::array();
    // Entries that are not objects are dropped, since the tiles and the dialog read fields by
    // name.
    for (const Json& rec : listOf(reply, "admin_list"))
        if (rec.is_object())
            users.push_back(rec);
    state_.users = std::move(users);
    co_return true;
}

void UserAdminPage::render()
{
    if (grid_)
        grid_->sync(state_.users);
}

// Reloads however the dialog ended, "取消" included, because its result does not tell whether the
// backend accepted a change.
QCoro::Task<> UserAdminPage::editUser(Json record)
{
    QPointer<UserAdminPage> self(this);
    if (!mayManageUsers())
        co_return;
    // The dialog decrypts the stored password into its own field; the list keeps what the backend sent.
    co_await openUserDialog(this, record);
    if (!self)
        co_return;
    co_await loadUsers();
    if (self)
        render();
}

QCoro::Task<> UserAdminPage::addUser()
{
    QPointer<UserAdminPage> self(this);
    if (!mayManageUsers())
        co_return;
    std::optional<Json> result = co_await openUserDialog(this, state_.newUserForm);
    if (!self)
        co_return;
    // The add dialog opens next time with what was typed last.
    if (result && result->is_object()) {
        // Only these two are copied, so "id" stays 0 and the next dialog is again one for a new
        // account.
        state_.newUserForm["username"] = textOf(*result, "username");
        state_.newUserForm["password"] = textOf(*result, "password");
    }
    co_await loadUsers();
    if (self)
        render();
}
