/*
 * Shows the SEO push tasks as a grid of cards and carries out what their links ask for.
 * state_.tasks is the list the cards are drawn from: an action finds its task by id, waits for a
 * dialog or a request, changes the list and calls render(), which syncs the grid. The page or the
 * task may be gone after such a wait, so the coroutines test a QPointer and look the task up again
 * instead of keeping a pointer. Server records lose their cookies before they enter the list;
 * openBingSettings fetches them for its dialog alone.
 */
#include "sites/SeoPushPage.h"

#include "core/SiteRpc.h"
#include "shell/Navigator.h"
#include "sites/CardGrid.h"
#include "sites/SeoBingSettingsDialog.h"
#include "sites/SitePickerDialog.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FramedBox.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/LoadingReply.h"
#include "ui/NameEditDialog.h"
#include "ui/Overlay.h"
#include "ui/AddButton.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Layouts.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <functional>

namespace {

constexpr int maxCardWidth = 400;
// Cards a sync makes at once (a card is dear: the rest of a screenful comes in the next turns of the event loop).
constexpr std::size_t kCardsAtOnce = 12;
constexpr double cardAspect = 3.8;
const QMargins kCardsInsets{10, 10, 10, 60}; // the grid's edge; the bottom clears the bottom bar
constexpr std::uint32_t startIcon = 0xE037;
constexpr std::uint32_t stopIcon = 0xE047;
constexpr std::uint32_t bingIcon = 0xE8B8;
constexpr std::uint32_t sitesIcon = 0xE051;
constexpr std::uint32_t editIcon = 0xE3C9;
constexpr std::uint32_t logIcon = 0xE873;
const QColor green{0x4C, 0xAF, 0x50};

// Works on its own copy, so the caller's record keeps its cookies. Anything but an object comes
// back unchanged.
Json withoutCookies(Json task)
{
    if (task.is_object())
        task.erase("cookies");
    return task;
}

// The filter may arrive as JSON text, the form pickSeoTaskSites sends, or as an object. A missing
// filter, one of another type or text that does not parse gives an empty object, which
// hasChosenSites reads as no sites chosen.
Json filterOf(const Json& task)
{
    const Json* f = json::find(task, "web_filter");
    if (f && f->is_string())
        return json::parse(f->get<std::string>()).value_or(Json::object());
    return f && f->is_object() ? *f : Json::object();
}

QWidget* cardLink(std::uint32_t code, const QString& text, const QColor& color, const char* role,
                  std::function<void()> tap, const QString& tip = {})
{
    // Small text: four links share the bottom of a card a third of the page wide.
    TextView* label = buildPlainText(text, {.color = color, .maxLines = 1});
    label->setPixelSize(st::textSmall);
    QWidget* w = buildIconLabelButton(icons::label(code, 14, color), std::move(tap), label,
                                      {.padding = QMargins(2, 2, 2, 2), .tooltip = tip, .gap = 2});
    w->setProperty("role", QString::fromLatin1(role));
    return w;
}

// One task: name, the log mark, and the four links along the bottom; rebuilt inside when the task changes.
class TaskCard : public FramedBox {
public:
    using Action = std::function<void(const char* what, qint64 id)>;
    TaskCard(const Json& task, Action act)
        : FramedBox(new QWidget, {.padding = QMargins(12, 10, 10, 8)})
        , act_(std::move(act))
    {
        setObjectName(QStringLiteral("seoTaskCard"));
        // setRecord casts the child's layout to QVBoxLayout without a check, so the layout has to
        // be in place before the first call.
        new QVBoxLayout(child());
        child()->layout()->setContentsMargins(QMargins());
        setRecord(task);
    }
    // Serves both the new card and the grid's update of an existing one: it empties the card and
    // builds it again from the record, so no link keeps the state or id of an earlier task.
    void setRecord(const Json& task)
    {
        auto* lay = static_cast<QVBoxLayout*>(child()->layout());
        // Taking an item out of a layout does not delete its widget, so widgets are released
        // separately. deleteLater lets a link whose tap handler is still running outlive the
        // rebuild.
        while (QLayoutItem* item = lay->takeAt(0)) {
            if (QWidget* w = item->widget())
                w->deleteLater();
            else if (QLayout* l = item->layout()) {
                // One level is enough, because the two nested rows hold only widgets and
                // stretches.
                while (QLayoutItem* inner = l->takeAt(0)) {
                    if (inner->widget())
                        inner->widget()->deleteLater();
                    delete inner;
                }
            }
            // For a nested row the item is the layout itself, so this deletes the row after its
            // contents were taken out.
            delete item;
        }
        const qint64 id = intOf(task, "id");
        const bool warn = boolOf(task, "warn");
        const bool running = boolOf(task, "auto_push");
        // Each link carries its own copy of the action and the id and does not reach back into the
        // card. The names are string literals, so keeping only their pointers is fine.
        Action act = act_;
        auto run = [act, id](const char* what) { return [act, id, what] { act(what, id); }; };

        auto* top = new QHBoxLayout;
        TextView* name = buildBoldText(qtextOf(task, "name"));
        name->setObjectName(QStringLiteral("taskName"));
        top->addWidget(name, 1);
        auto* mark = new QWidget;
        QHBoxLayout* ml = lay::row(mark, st::gapHair);
        // A warning replaces the word with a red icon and colours the log mark red as well.
        // openSeoTaskLog clears the flag once the log has been seen.
        if (warn)
            ml->addWidget(icons::label(icon::infoOutline, 14, st::red));
        else {
            TextView* t = buildPlainText(QStringLiteral("日志"), {.maxLines = 1});
            t->setPixelSize(st::textSmall);
            ml->addWidget(t);
        }
        ml->addWidget(icons::label(logIcon, 14, warn ? st::red : st::grey));
        QWidget* log = buildIconLabelButton(mark, run("log"), new QWidget, {.tooltip = QStringLiteral("任务日志")});
        log->setProperty("role", QStringLiteral("log"));
        log->setProperty("warn", warn);
        top->addWidget(log, 0, Qt::AlignTop);
        lay->addLayout(top);
        lay->addStretch(1);

        // From the right edge leftwards: switch, Bing, sites, edit.
        auto* bottom = new QHBoxLayout;
        bottom->setSpacing(st::gapIcon);
        bottom->addStretch(1);
        bottom->addWidget(cardLink(editIcon, QStringLiteral("编辑"), st::indigo, "edit", run("edit"),
                                   QStringLiteral("编辑任务")));
        // Indigo means set, grey means still to do. This link and the Bing one use the same two
        // conditions that toggleSeoPush demands, so a task with a grey link is refused there.
        bottom->addWidget(cardLink(sitesIcon, QStringLiteral("指定网站"),
                                   SeoPushPage::hasChosenSites(task) ? st::indigo : st::grey, "sites", run("sites")));
        bottom->addWidget(cardLink(bingIcon, QStringLiteral("配置必应"), intOf(task, "bing_id") > 0 ? st::indigo : st::grey,
                                   "bing", run("bing")));
        bottom->addWidget(running ? cardLink(stopIcon, QStringLiteral("停止推送"), st::red, "toggle", run("toggle"))
                                  : cardLink(startIcon, QStringLiteral("开始推送"), green, "toggle", run("toggle")));
        lay->addLayout(bottom);
    }

private:
    Action act_;
};

Json nameRequest(const QString& name)
{
    Json a = Json::object();
    a["name"] = name.toStdString();
    return a;
}

Json idRequest(qint64 id)
{
    Json a = Json::object();
    a["id"] = id;
    return a;
}

// The log page above this one; resolves when it is left.
QCoro::Task<> showLogPage(Json task)
{
    // The task is a parameter by value, so it stays alive in the coroutine while the log page is
    // open. Without a navigator the wait ends at once.
    if (Navigator* nav = Navigator::current()) {
        auto shown = nav->push(QStringLiteral("/site/seo_detail"), task);
        co_await shown;
    }
}

} // namespace

// "check_all" is enough on its own, even with no ids. Otherwise "check_ids" must hold something:
// [3] counts as chosen, [] does not.
bool SeoPushPage::hasChosenSites(const Json& task)
{
    const Json f = filterOf(task);
    return boolOf(f, "check_all") || !listOf(f, "check_ids").empty();
}

SeoPushPage::SeoPushPage(QWidget* parent)
    : Page(parent)
{
    QPointer<SeoPushPage> self(this);
    // The grid gets one function that makes a card and one that refills it. The second casts
    // straight to TaskCard, which holds only as long as the first returns nothing else.
    cards_ = new CardGrid(
        [self](const Json& task) -> QWidget* {
            return new TaskCard(task, [self](const char* what, qint64 id) {
                if (!self)
                    return;
                // Turned into a string so that the comparisons below look at the text and not at
                // pointer addresses.
                const std::string w = what;
                if (w == "edit")
                    launch(self->renameOrDeleteSeoTask(id));
                else if (w == "sites")
                    launch(self->pickSeoTaskSites(id));
                else if (w == "bing")
                    launch(self->openBingSettings(id));
                else if (w == "toggle")
                    launch(self->toggleSeoPush(id));
                else if (w == "log")
                    launch(self->openSeoTaskLog(id));
            });
        },
        [](QWidget* w, const Json& task) { static_cast<TaskCard*>(w)->setRecord(task); },
        CardGrid::Shape{.maxWidth = maxCardWidth, .aspect = cardAspect, .gap = 0});
    cards_->setFirstRows(kCardsAtOnce);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget;
    auto* hl = new QVBoxLayout(holder);
    hl->setContentsMargins(kCardsInsets);
    hl->addWidget(cards_);
    hl->addStretch(1);
    scroll->setWidget(holder);
    auto* empty = new EmptyPlaceholder(QStringLiteral("暂无SEO推送任务，点击右上角新增。"));
    empty->setObjectName(QStringLiteral("noTasks"));
    listOrEmpty_ = new QStackedWidget;
    // render() relies on this order: index 0 is the list, 1 the placeholder.
    listOrEmpty_->addWidget(scroll);
    listOrEmpty_->addWidget(empty);

    QPushButton* add = buildAddButton(QStringLiteral("新增"), QStringLiteral("新增SEO推送任务"), [self] {
        if (self)
            launch(self->addSeoTask());
    });
    add->setProperty("role", QStringLiteral("addTask"));

    PageScaffoldOptions o;
    o.title = title();
    o.actions = QList<QWidget*>{add};
    frame(listOrEmpty_, o);
    // Gives the page a first drawing before open() has its reply; cards_ and listOrEmpty_ must
    // exist by now.
    render();
    launch(open());
}

QString SeoPushPage::title() const
{
    return QStringLiteral("SEO自动推送");
}

QCoro::Task<> SeoPushPage::open()
{
    QPointer<SeoPushPage> self(this);
    auto call = rpcSeoSearch();
    const LoadingStep step{.failText = QStringLiteral("任务读取失败"), .keepOpen = true};
    auto loading = requestBehindLoading(this, std::move(call), step);
    const std::optional<Json> reply = co_await loading;
    if (!self)
        co_return;
    // list is null both when no reply came and when the reply lacks the key. The next test tells
    // them apart through reply, so only an unusable reply gets the toast here; in either case the
    // tasks already held stay as they are.
    const Json* list = reply ? json::find(*reply, "seo_list") : nullptr;
    if (reply && (!list || !list->is_array())) {
        showErrorToast(QStringLiteral("任务读取失败"));
    } else if (list) {
        state_.tasks = Json::array();
        // Entries that are not objects are dropped, so the card code can count on a record.
        for (const Json& t : *list)
            if (t.is_object())
                state_.tasks.push_back(withoutCookies(t));
        // The step asks for the overlay to be kept open, so it is closed here once the list has
        // been taken over.
        closeLoadingOverlay();
    }
    render();
}

void SeoPushPage::render()
{
    cards_->sync(state_.tasks);
    listOrEmpty_->setCurrentIndex(state_.tasks.empty() ? 1 : 0);
}

// Returns the first match, or null when there is none. The pointer leads into state_.tasks and may
// dangle as soon as the array grows or is replaced, so don't hold it across a co_await.
Json* SeoPushPage::taskById(qint64 id)
{
    for (Json& t : state_.tasks)
        if (intOf(t, "id") == id)
            return &t;
    return nullptr;
}

// Writes over the record in place, so the card keeps its position. An empty or non-object reply
// leaves the old record, and a task deleted in the meantime is not added back; the page is drawn
// in all cases.
void SeoPushPage::replaceTask(qint64 id, const Json& saved)
{
    if (Json* t = taskById(id); t && saved.is_object() && !saved.empty())
        *t = withoutCookies(saved);
    render();
}

QCoro::Task<> SeoPushPage::addSeoTask()
{
    QPointer<SeoPushPage> self(this);
    auto ask = showNameEditDialog(this, QStringLiteral("任务"));
    std::optional<Json> result = co_await ask;
    // Only a result that carries a name creates a task.
    if (!self || !result || !json::find(*result, "value"))
        co_return;
    Json request = nameRequest(qtextOf(*result, "value"));
    // The task has no id yet, so 0 is passed where the other saves give the task's own.
    auto call = rpcSeoSave(request, 0);
    Json reply = co_await call;
    if (!self)
        co_return;
    if (!isOk(reply)) {
        showInfoToast(qtextOf(reply, "msg", QStringLiteral("新增任务失败")));
        co_return;
    }
    const Json task = mapOf(reply, "seo");
    // The new card goes to the end of the list. A reply without a record adds nothing.
    if (!task.empty())
        state_.tasks.push_back(withoutCookies(task));
    render();
}

QCoro::Task<> SeoPushPage::renameOrDeleteSeoTask(qint64 id)
{
    QPointer<SeoPushPage> self(this);
    const Json* task = taskById(id);
    if (!task)
        co_return;
    auto ask = showNameEditDialog(this, QStringLiteral("任务"), qtextOf(*task, "name"));
    std::optional<Json> result = co_await ask;
    // task may point at an array that was changed while the dialog was open, so only the id is
    // used from here on.
    if (!self || !result || !taskById(id))
        co_return;
    // A result with "value" renames the task, even if it also carries "is_del"; deleting is looked
    // at only without one.
    if (json::find(*result, "value")) {
        Json request = nameRequest(qtextOf(*result, "value"));
        auto call = rpcSeoSave(request, id);
        const LoadingStep step{.failText = QStringLiteral("保存失败"), .failAsInfo = true};
        auto loading = requestBehindLoading(this, std::move(call), step);
        const std::optional<Json> reply = co_await loading;
        if (!self || !reply)
            co_return;
        replaceTask(id, mapOf(*reply, "seo"));
    } else if (boolOf(*result, "is_del")) {
        const Json request = idRequest(id);
        auto call = rpcSeoDelete(request);
        const LoadingStep step{.failText = QStringLiteral("删除失败"), .failAsInfo = true};
        auto loading = requestBehindLoading(this, std::move(call), step);
        const std::optional<Json> reply = co_await loading;
        if (!self || !reply)
            co_return;
        // Collects the remaining tasks in a new array, so nothing is erased while the loop runs
        // over the list. The local list changes only after the server has answered.
        Json kept = Json::array();
        for (const Json& t : state_.tasks)
            if (intOf(t, "id") != id)
                kept.push_back(t);
        state_.tasks = kept;
        render();
    }
}

QCoro::Task<> SeoPushPage::pickSeoTaskSites(qint64 id)
{
    QPointer<SeoPushPage> self(this);
    const Json* task = taskById(id);
    if (!task)
        co_return;
    // A copy, so it stays valid while the picker is open, whatever happens to the list.
    const Json current = filterOf(*task);
    auto pick = showSitePickerDialog(this, current);
    std::optional<Json> filter = co_await pick;
    if (!self || !filter || !filter->is_object())
        co_return;
    // Looked up afresh: the earlier pointer may be stale, and the task may have been started or
    // deleted while the picker was open.
    task = taskById(id);
    if (!task)
        co_return;
    // Checked on the fresh record after the picker, so the sites of a running task can still be
    // looked at; only saving a change is refused.
    if (boolOf(*task, "auto_push")) {
        showInfoToast(QStringLiteral("修改指定网站，请先停止推送任务。"));
        co_return;
    }
    Json request = Json::object();
    // Sent as JSON text inside the request, not as a nested object. filterOf turns such text back
    // into an object.
    request["web_filter"] = json::dump(*filter);
    auto call = rpcSeoSave(request, id);
    Json reply = co_await call;
    if (!self)
        co_return;
    if (!isOk(reply)) {
        showInfoToast(qtextOf(reply, "msg", QStringLiteral("保存失败")));
        co_return;
    }
    replaceTask(id, mapOf(reply, "seo"));
}

QCoro::Task<> SeoPushPage::openBingSettings(qint64 id)
{
    QPointer<SeoPushPage> self(this);
    const Json* task = taskById(id);
    if (!task)
        co_return;
    // The account, cookies included, goes into the dialog's copy only.
    Json form = *task;
    // Without an account id there is nothing to fetch, and the dialog opens on the stored record,
    // which has no cookies.
    if (const qint64 bing = intOf(*task, "bing_id"); bing > 0) {
        const Json request = idRequest(bing);
        auto call = rpcSeoAccountGet(request);
        auto loading = requestBehindLoading(this, std::move(call), QStringLiteral("必应账号读取失败"));
        const std::optional<Json> reply = co_await loading;
        // If the account can't be read, the dialog does not open, so empty fields can't pass for
        // an account that was never set.
        if (!self || !reply)
            co_return;
        const Json account = mapOf(*reply, "account");
        form["username"] = textOf(account, "username");
        form["cookies"] = textOf(account, "cookies");
    }
    auto dialog = showSeoBingSettingsDialog(this, form);
    std::optional<Json> saved = co_await dialog;
    // Drops this coroutine's copy of the cookies once the dialog is done. It can't happen earlier,
    // because the dialog's coroutine received form by reference.
    form = Json();
    if (!self || !saved)
        co_return;
    replaceTask(id, *saved);
}

QCoro::Task<> SeoPushPage::toggleSeoPush(qint64 id)
{
    QPointer<SeoPushPage> self(this);
    const Json* task = taskById(id);
    if (!task)
        co_return;
    // Both conditions are checked before either direction, so stopping needs chosen sites and an
    // account just as starting does.
    if (!hasChosenSites(*task)) {
        showInfoToast(QStringLiteral("请先指定网站"));
        co_return;
    }
    if (intOf(*task, "bing_id") <= 0) {
        showInfoToast(QStringLiteral("请先配置必应"));
        co_return;
    }
    const bool running = boolOf(*task, "auto_push");
    Json request = Json::object();
    // The record holds a flag, but the request takes a word: a running task sends "stop", an idle
    // one "start". The card changes only when the saved record comes back.
    request["auto_push"] = running ? "stop" : "start";
    auto call = rpcSeoSave(request, id);
    const LoadingStep step{.failText = QStringLiteral("操作失败"),
                           .failAsInfo = true,
                           .loadingText = running ? QStringLiteral("正在停止任务") : QStringLiteral("正在开启任务")};
    auto loading = requestBehindLoading(this, std::move(call), step);
    const std::optional<Json> reply = co_await loading;
    if (!self || !reply)
        co_return;
    replaceTask(id, mapOf(*reply, "seo"));
}

QCoro::Task<> SeoPushPage::openSeoTaskLog(qint64 id)
{
    QPointer<SeoPushPage> self(this);
    const Json* task = taskById(id);
    if (!task)
        co_return;
    auto shown = showLogPage(*task);
    co_await shown;
    if (!self)
        co_return;
    // Only the local record loses its warning; no request is sent. The lookup is repeated because
    // the list may have changed while the log page was open.
    if (Json* t = taskById(id))
        (*t)["warn"] = false;
    render();
}
