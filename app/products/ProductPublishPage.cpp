/*
 * Shows the publish tasks as cards and keeps them current by asking the backend about once a
 * second. The constructor launches open(), which loads the list behind an overlay and only then
 * starts the timer; from there each tick() loads again. loadProductTasks() replaces the rows and
 * render() passes them to the grid. Closing a task goes from its card through askClose() to
 * closeProductTask(), which leaves the rows alone: the card goes when a later poll no longer lists
 * the task.
 */
#include "products/ProductPublishPage.h"

#include "core/ProductRpc.h"
#include "products/ProductChoice.h"
#include "products/ProductPageBody.h"
#include "products/ProductTaskParts.h"
#include "ui/TaskSpinner.h"
#include "ui/ConfirmDialogs.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FramedBox.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "products/ProductCardGrid.h"
#include "ui/KeyedRows.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kProductPublishPageCardMaxWidth = 400;
constexpr int kProductPublishPageCardHeight = 110;
constexpr int kProductPublishPagePollMs = 1000;
const QMargins kProductPublishPageListInsets{10, 0, 10, 10};
constexpr int kRuleLineHeight = 16;
const QColor kProductPublishPageCloseSquare{0x9E, 0x9E, 0x9E};

// Gives an empty line for tasks of another type, which have no price rule to show.
QString ruleLine(const Json& task)
{
    if (textOf(task, "type") != "publish")
        return QString();
    // All three values go in with one arg() call, so a "%2" inside a value is not replaced. Amount
    // "5", factor "1.2" and repeat 0 read "原价加：5  原价乘：1.2  定时执行：否".
    return QStringLiteral("原价加：%1  原价乘：%2  定时执行：%3")
        .arg(qtextOf(task, "diff_price"), qtextOf(task, "rate_price"),
             json::realOf(task, "repeat") > 0 ? QStringLiteral("是") : QStringLiteral("否"));
}

Json productPublishPageCloseArgs(std::int64_t id)
{
    Json a = Json::object();
    a["cron_id"] = id;
    return a;
}
QCoro::Task<Json> productPublishPageCloseCron(std::int64_t id) { return rpcProductCronClose(productPublishPageCloseArgs(id)); }

class ProductTaskCard : public FramedBox {
public:
    // The wide right padding of 30 px keeps text from running under the close square, which lies
    // on top of the card outside its layout.
    ProductTaskCard(const Json& task, std::function<void(const Json&)> onClose)
        : FramedBox(new QWidget, {.padding = QMargins(12, 8, 30, 8)})
        , onClose_(std::move(onClose))
    {
        setObjectName(QStringLiteral("taskCard"));
        auto* col = new QVBoxLayout(child());
        col->setContentsMargins(QMargins());
        col->setSpacing(st::gapIcon);
        title_ = buildBoldText(QString());
        title_->setObjectName(QStringLiteral("taskTitle"));
        rule_ = buildPlainText(QString(), {.maxLines = 1});
        rule_->setObjectName(QStringLiteral("taskRule"));
        rule_->setPixelSize(st::textSmall);
        // A fixed height keeps the message row in the same place on cards whose rule line is
        // empty.
        rule_->setFixedHeight(kRuleLineHeight);
        auto* msgRow = new QHBoxLayout;
        msgRow->setSpacing(st::gapRow);
        msgRow->addWidget(new TaskSpinner(14, st::grey), 0, Qt::AlignTop);
        msg_ = buildPlainText(QString(), {.maxLines = 2});
        msg_->setObjectName(QStringLiteral("taskMessage"));
        msg_->setPixelSize(st::textSmall);
        msgRow->addWidget(msg_, 1);
        col->addWidget(title_);
        col->addWidget(rule_);
        col->addLayout(msgRow);
        col->addStretch(1);
        close_ = new ProductCloseSquare(kProductPublishPageCloseSquare, [this] {
            // Passes the task as last set, not the one the card was built with.
            if (onClose_)
                onClose_(task_);
        }, this);
        close_->button()->setProperty("role", QStringLiteral("closeTask"));
        setTask(task);
    }
    // Runs at construction and again when the grid refreshes the card. It must store the task as
    // well as the texts, since the close button reads task_.
    void setTask(const Json& task)
    {
        task_ = task;
        title_->setText(qtextOf(task, "title"));
        rule_->setText(ruleLine(task));
        msg_->setText(qtextOf(task, "msg"));
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        FramedBox::resizeEvent(e);
        // No layout places the square, so it is put 5 px from the top right corner on each resize:
        // at 400 px wide, a 20 px square goes to x = 375. raise() keeps it above the content.
        close_->move(width() - close_->width() - 5, 5);
        close_->raise();
    }

private:
    std::function<void(const Json&)> onClose_;
    Json task_;
    TextView* title_ = nullptr;
    TextView* rule_ = nullptr;
    TextView* msg_ = nullptr;
    ProductCloseSquare* close_ = nullptr;
};

} // namespace

ProductPublishPage::ProductPublishPage(QWidget* parent)
    : Page(parent)
{
    QPointer<ProductPublishPage> self(this);
    const ProductPageBody page =
        ProductPageBody::build(QStringLiteral("暂无发布任务"), QStringLiteral("emptyTasks"), kProductPublishPageListInsets);
    empty_ = page.empty;
    scroll_ = page.scroll;
    // The grid builds a card with the first callback and updates one with the second. The page
    // pointer is tested at the click, when the page may be gone.
    grid_ = new ProductCardGrid(kProductPublishPageCardMaxWidth, kProductPublishPageCardHeight, 10, 
        [self](const Json& t) -> QWidget* {
            return new ProductTaskCard(t, [self](const Json& task) {
                if (self)
                    launch(self->askClose(task));
            });
        },
        [](QWidget* w, const Json& t) { static_cast<ProductTaskCard*>(w)->setTask(t); });
    page.list->addWidget(grid_);
    page.list->addStretch(1);

    // Only set up here; open() starts it after the first load.
    timer_ = new QTimer(this);
    timer_->setInterval(kProductPublishPagePollMs);
    connect(timer_, &QTimer::timeout, this, [self] {
        if (self)
            launch(self->tick());
    });

    PageScaffoldOptions o;
    o.title = title();
    o.hideBackButton = true;
    frame(page.body, o);
    render();
    launch(open());
}

QString ProductPublishPage::title() const
{
    return QStringLiteral("发布任务");
}

QList<QWidget*> ProductPublishPage::cards() const
{
    return grid_->rows();
}

QCoro::Task<> ProductPublishPage::open()
{
    QPointer<ProductPublishPage> self(this);
    showLoadingOverlay();
    state_.polling = true;
    const bool ok = co_await loadProductTasks();
    // The page went away during the load: give the overlay back and touch no member.
    if (!self) {
        releaseLoadingOverlay();
        co_return;
    }
    state_.polling = false;
    if (ok)
        closeLoadingOverlay();
    render();
    // Started only now, on a page that is still there; it dies with the page.
    timer_->start();
}

QCoro::Task<> ProductPublishPage::tick()
{
    QPointer<ProductPublishPage> self(this);
    if (state_.polling)
        co_return;
    state_.polling = true;
    co_await loadProductTasks();
    if (self)
        state_.polling = false;
}

// Returns true only when new rows were stored. On a failure the old rows stay on screen.
QCoro::Task<bool> ProductPublishPage::loadProductTasks()
{
    QPointer<ProductPublishPage> self(this);
    Json reply = co_await rpcProductCronSearch();
    if (!self)
        co_return false;
    if (!isOk(reply)) {
        // A failing backend answers every second: say it once, not once a second over the whole window.
        const QString text = replyMessage(reply);
        if (text != state_.lastFailure)
            showErrorToast(text);
        state_.lastFailure = text;
        co_return false;
    }
    // Forgetting the message on success lets the same failure be reported anew: fail, fail,
    // success, fail with one text shows two toasts.
    state_.lastFailure.clear();
    Json rows = Json::array();
    for (const Json& t : listOf(reply, "web_list"))
        if (t.is_object())
            rows.push_back(t);
    state_.rows = std::move(rows);
    // A hidden page stores the rows but skips the widget work; the first load after it is visible
    // again draws them.
    if (isVisible())
        render();
    co_return true;
}

// Takes the task by value: polling goes on while the question is open and may replace the card's
// copy or remove the card.
QCoro::Task<> ProductPublishPage::askClose(Json task)
{
    QPointer<ProductPublishPage> self(this);
    ConfirmDialogOptions o;
    o.title = QStringLiteral("删除任务");
    const bool yes = co_await askConfirmation(this, o);
    if (!self || !yes)
        co_return;
    co_await closeProductTask(task);
}

QCoro::Task<> ProductPublishPage::closeProductTask(Json task)
{
    QPointer<ProductPublishPage> self(this);
    showLoadingOverlay();
    co_await productPublishPageCloseCron(intOf(task, "id"));
    if (!self) {
        releaseLoadingOverlay();
        co_return;
    }
    closeLoadingOverlay();
}

// Also runs before the first load, when the empty rows bring up the placeholder.
void ProductPublishPage::render()
{
    empty_->setVisible(state_.rows.empty());
    scroll_->setVisible(!state_.rows.empty());
    grid_->sync(state_.rows);
}
