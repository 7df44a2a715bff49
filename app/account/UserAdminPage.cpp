#include "account/UserAdminPage.h"

#include "core/AppGlobals.h"
#include "core/SystemRpc.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FramedBox.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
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

// One account: a card whose whole face is tappable.
class UserTile : public FramedBox {
public:
    UserTile(const QString& name, std::function<void()> onTap)
        : FramedBox(makeLabel(name))
        , onTap_(std::move(onTap))
    {
        setObjectName(QStringLiteral("userTile"));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_)
            onTap_();
    }

private:
    static QWidget* makeLabel(const QString& name)
    {
        auto* holder = new QWidget;
        holder->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* lay = new QVBoxLayout(holder);
        lay->setContentsMargins(6, 0, 6, 0);
        TextView* t = buildBoldText(name);
        t->setObjectName(QStringLiteral("userName"));
        lay->addWidget(t, 0, Qt::AlignCenter);
        return holder;
    }
    std::function<void()> onTap_;
};

QCoro::Task<std::optional<Json>> openUserDialog(QWidget* context, const Json& record)
{
    return showUserDialog(context, record);
}

} // namespace

// Tiles 60 px high and at most 200 px wide, as many columns as fit, without gaps.
class UserTileGrid : public QWidget {
public:
    QList<QWidget*> tiles;

    void setTiles(QList<QWidget*> next)
    {
        for (QWidget* t : tiles) {
            t->hide();
            t->deleteLater();
        }
        tiles = std::move(next);
        for (QWidget* t : tiles) {
            t->setParent(this);
            t->show();
        }
        relayout();
    }
    QSize sizeHint() const override { return QSize(400, heightFor(width())); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return heightFor(w); }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }

private:
    static int columnsFor(int w) { return qMax(1, (w + 199) / 200); }
    int heightFor(int w) const
    {
        const int cols = columnsFor(w);
        const int rows = (int(tiles.size()) + cols - 1) / cols;
        return 5 + rows * 60 + 50;
    }
    void relayout()
    {
        const int w = qMax(1, width() - 10);
        const int cols = columnsFor(w);
        const double tileW = double(w) / cols;
        for (int i = 0; i < tiles.size(); ++i) {
            const int c = i % cols, r = i / cols;
            const int x = int(c * tileW);
            tiles[i]->setGeometry(x, 5 + r * 60, int((c + 1) * tileW) - x, 60);
        }
        setMinimumHeight(heightFor(width()));
    }
};

bool UserAdminPage::mayManageUsers()
{
    return intOf(AppGlobals::currentAdmin, "id") == 1 && !AppGlobals::sessionKey.isEmpty();
}

UserAdminPage::UserAdminPage(QWidget* parent)
    : Page(parent)
{
    newUserForm_ = Json::object();
    newUserForm_["id"] = 0;
    newUserForm_["username"] = "";
    newUserForm_["password"] = "";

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
        grid_ = new UserTileGrid;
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

    if (allowed)
        launch(open());
}

QString UserAdminPage::title() const
{
    return QStringLiteral("用户管理");
}

QList<QWidget*> UserAdminPage::tiles() const
{
    return grid_ ? grid_->tiles : QList<QWidget*>();
}

QCoro::Task<> UserAdminPage::open()
{
    QPointer<UserAdminPage> self(this);
    showLoadingOverlay();
    co_await loadUsers();
    if (self)
        redraw();
    closeLoadingOverlay();
}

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
    users_ = listOf(reply, "admin_list");
    co_return true;
}

void UserAdminPage::redraw()
{
    if (!grid_)
        return;
    QList<QWidget*> tiles;
    QPointer<UserAdminPage> self(this);
    for (const Json& rec : users_) {
        if (!rec.is_object())
            continue;
        const Json record = rec;
        tiles << new UserTile(qtextOf(rec, "username"), [self, record] {
            if (self)
                launch(self->editUser(record));
        });
    }
    grid_->setTiles(tiles);
}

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
        redraw();
}

QCoro::Task<> UserAdminPage::addUser()
{
    QPointer<UserAdminPage> self(this);
    if (!mayManageUsers())
        co_return;
    std::optional<Json> result = co_await openUserDialog(this, newUserForm_);
    if (!self)
        co_return;
    // The add dialog opens next time with what was typed last.
    if (result && result->is_object()) {
        newUserForm_["username"] = textOf(*result, "username");
        newUserForm_["password"] = textOf(*result, "password");
    }
    co_await loadUsers();
    if (self)
        redraw();
}
