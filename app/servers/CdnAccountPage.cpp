/*
 * Shows the Cloudflare accounts as a grid of tiles and keeps state_.accounts in step with what the
 * editor reports. The constructor renders the empty list first and then launches the load. Adding
 * and editing share showCdnAccountEditor(), which waits for the dialog, patches the list in memory
 * without loading it again and calls render(). A tile passes on just an id when clicked, and the
 * record is looked up in the list at that moment.
 */
#include "servers/CdnAccountPage.h"

#include "core/ServerRpc.h"
#include "servers/CdnAccountDialog.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FramedBox.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/KeyedTileGrid.h"
#include "ui/Layouts.h"
#include "ui/Overlay.h"
#include "ui/AddButton.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>

namespace {

constexpr int kCdnAccountTileMaxWidth = 300;
constexpr double kTileAspect = 3.0;
constexpr int kCdnAccountTilePadding = 10;
constexpr int kEditButtonSize = 18;
constexpr int kEditButtonInset = 3;
constexpr int kEditIconSize = 12;
constexpr int kCdnAccountLineGap = 5; // the name and the account
// With the tile's padding of 10 the text ends 28 px from the padded box's right edge, while the
// button starts 21 px from the tile's edge (18 wide plus 3 inset).
const QMargins kCdnAccountTextInsets{0, 0, kEditButtonSize, 0}; // clear of the edit button
const QColor kEditButtonFill{0, 0, 0, 0x73}; // black at 45 %

// The small dark round button with a white pencil in a tile's corner.
class RoundEditButton : public QAbstractButton {
public:
    explicit RoundEditButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(kEditButtonSize, kEditButtonSize);
        setCursor(Qt::PointingHandCursor);
        setProperty("role", QStringLiteral("editAccount"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kEditButtonFill);
        p.drawEllipse(rect());
        const QPixmap pm = icons::pixmap(icon::edit, kEditIconSize, st::white);
        // Centres the icon: (18 - 12) / 2 leaves 3 px on each side.
        p.drawPixmap((width() - kEditIconSize) / 2, (height() - kEditIconSize) / 2, pm);
    }
};

class CdnAccountTile : public FramedBox {
public:
    explicit CdnAccountTile(std::function<void()> onEdit)
        : FramedBox(new QWidget, {.padding = QMargins(kCdnAccountTilePadding, kCdnAccountTilePadding, kCdnAccountTilePadding, kCdnAccountTilePadding)})
    {
        setObjectName(QStringLiteral("cdnAccountTile"));
        QVBoxLayout* col = lay::column(child(), kCdnAccountLineGap);
        col->setContentsMargins(kCdnAccountTextInsets);
        name_ = buildBoldText(QString(), {.maxLines = 2});
        name_->setObjectName(QStringLiteral("accountName"));
        col->addWidget(name_);
        account_ = buildPlainText(QString(), {.color = st::black87, .maxLines = 2});
        account_->setObjectName(QStringLiteral("accountMail"));
        col->addWidget(account_);
        col->addStretch(1);
        // A child of the tile itself, not of the inner widget that holds the column, so the layout
        // does not place it; resizeEvent() does.
        edit_ = new RoundEditButton(this);
        connect(edit_, &QAbstractButton::clicked, this, [e = std::move(onEdit)] {
            if (e)
                e();
        });
    }
    // Runs for a new tile and again whenever the grid updates an existing one, so it has to set
    // every text that depends on the record.
    void setRecord(const Json& record)
    {
        name_->setText(qtextOf(record, "name"));
        // Goes through cdnApiOf() because list records keep "api" as the backend sent it, which
        // may be JSON text.
        account_->setText(qtextOf(cdnApiOf(record), "account"));
    }
    QAbstractButton* editButton() const { return edit_; }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        FramedBox::resizeEvent(e);
        // The corner moves with the width: in a tile 300 wide the button sits at x = 279. raise()
        // keeps it above the text widget, which would otherwise be able to cover it and take its
        // clicks.
        edit_->move(width() - kEditButtonInset - kEditButtonSize, kEditButtonInset);
        edit_->raise();
    }

private:
    TextView* name_ = nullptr;
    TextView* account_ = nullptr;
    RoundEditButton* edit_ = nullptr;
};

// Only maps are accounts.
Json accountsOf(const Json& reply)
{
    Json out = Json::array();
    for (const Json& r : listOf(reply, "account_list"))
        if (r.is_object())
            out.push_back(r);
    return out;
}

} // namespace

CdnAccountPage::CdnAccountPage(QWidget* parent)
    : Page(parent)
{
    QPointer<CdnAccountPage> self(this);
    QPushButton* add = buildAddButton(QStringLiteral("新增"), QStringLiteral("新增Api"), [self] {
        if (self)
            launch(self->addCdnAccount());
    });
    add->setProperty("role", QStringLiteral("addAccount"));

    auto* body = new QWidget;
    QVBoxLayout* lay = lay::column(body); // the placeholder or the grid
    empty_ = new EmptyPlaceholder(QStringLiteral("暂无API，点击右上角新增。"));
    lay->addWidget(empty_);
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("accountGrid"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The first function makes a tile, the second refreshes one. The cast in the second holds
    // because makeTile() creates nothing but CdnAccountTile.
    grid_ = new KeyedTileGrid([this](const Json& r) { return makeTile(r); },
                              [](QWidget* w, const Json& r) { static_cast<CdnAccountTile*>(w)->setRecord(r); },
                              {.maxTileWidth = kCdnAccountTileMaxWidth, .aspect = kTileAspect,
                               .margins = QMargins(0, 5, 10, 50)});
    scroll_->setWidget(grid_);
    lay->addWidget(scroll_, 1);

    frame(body, {.title = title(), .actions = QList<QWidget*>{add}});
    // Puts the placeholder up before the first reply arrives.
    render();
    launch(loadCdnAccounts());
}

QString CdnAccountPage::title() const
{
    return QStringLiteral("CDN加速");
}

QList<QWidget*> CdnAccountPage::tiles() const
{
    return grid_->rows();
}

QWidget* CdnAccountPage::makeTile(const Json& record)
{
    QPointer<CdnAccountPage> self(this);
    // The closure keeps the id rather than the record, so an edit starts from the list's current
    // data and not from what the tile was created with.
    const qint64 id = intOf(record, "id");
    auto* tile = new CdnAccountTile([self, id] {
        if (self)
            launch(self->editCdnAccount(id));
    });
    tile->setRecord(record);
    return tile;
}

void CdnAccountPage::render()
{
    const bool none = state_.accounts.empty();
    empty_->setVisible(none);
    scroll_->setVisible(!none);
    // Runs for an empty list too, so the grid is told when the last account goes.
    grid_->sync(state_.accounts);
}

QCoro::Task<> CdnAccountPage::loadCdnAccounts()
{
    QPointer<CdnAccountPage> self(this);
    showLoadingOverlay();
    Json reply = co_await rpcCdnAccountSearch();
    // The overlay is not tied to this page's life: it has to be closed even when the page is gone,
    // or it would stay up.
    if (!self) {
        closeLoadingOverlay();
        co_return;
    }
    // A failed reply shows its message and leaves the earlier accounts in place.
    if (isOk(reply))
        state_.accounts = accountsOf(reply);
    else
        showErrorToast(qtextOf(reply, "msg"));
    closeLoadingOverlay();
    render();
}

QCoro::Task<> CdnAccountPage::addCdnAccount()
{
    co_await showCdnAccountEditor(0);
}

QCoro::Task<> CdnAccountPage::editCdnAccount(qint64 id)
{
    co_await showCdnAccountEditor(id);
}

QCoro::Task<> CdnAccountPage::showCdnAccountEditor(qint64 id)
{
    QPointer<CdnAccountPage> self(this);
    Json record; // null: a new account
    // An id of 0 or less skips the search and leaves the record null, which makes the dialog start
    // a new account.
    if (id > 0) {
        for (const Json& r : state_.accounts)
            if (intOf(r, "id") == id) {
                // A copy, since the list can change while the dialog is open.
                record = r;
                break;
            }
        // The id is no longer in the list. Going on with a null record would open the editor for a
        // new account instead.
        if (record.is_null())
            co_return;
    }
    std::optional<Json> result = co_await showCdnAccountDialog(this, record);
    // self comes first, because everything after it touches the page. A dialog closed without a
    // result leaves the list as it is.
    if (!self || !result || !result->is_object())
        co_return;
    // Tested before the other cases, because the deletion mark is an object too and would
    // otherwise be stored as an account. With ids 3, 5 and 8, deleting 5 keeps 3 and 8 in order.
    if (boolOf(*result, "is_del")) {
        Json kept = Json::array();
        for (const Json& r : state_.accounts)
            if (intOf(r, "id") != id)
                kept.push_back(r);
        state_.accounts = std::move(kept);
    } else if (id <= 0) {
        // A new account goes to the front of the list.
        state_.accounts.insert(state_.accounts.begin(), *result);
    } else {
        // The tile takes the saved record; an editor closed without saving changes nothing.
        Json saved = *result;
        // A saved record without a usable id takes the edited one, so that the next click on its
        // tile still finds it.
        if (intOf(saved, "id") <= 0)
            saved["id"] = id;
        // Replaced in place, so the account keeps its position in the grid.
        for (Json& r : state_.accounts)
            if (intOf(r, "id") == id)
                r = saved;
    }
    render();
}
