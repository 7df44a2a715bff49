/*
 * Shows the keyword libraries as a grid of cards and carries out their actions on one JSON array
 * held in the page state. A card hands back only its library id; the page finds the record,
 * changes it, saves it through an RPC and calls render, which pushes the array into the grid.
 * Dialogs and requests suspend the coroutines, so the page may be gone and array positions may
 * have moved when they resume: hence the QPointer tests and repeated indexOf calls. The list is
 * loaded first, then a timer merges task messages and daily counts into the same records.
 */
#include "libraries/KeywordLibraryPage.h"

#include "articles/AiWritingSettingsDialog.h"
#include "articles/PublishSettingsDialog.h"
#include "core/LibraryRpc.h"
#include "libraries/GroupNameDialog.h"
#include "shell/Navigator.h"
#include "ui/AiComplianceStatement.h"
#include "ui/ConfirmDialogs.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FormTextField.h"
#include "ui/FramedBox.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QMargins kStripPadding{8, 2, 8, 2}; // the task strip under a card
constexpr int kSpinnerWidth = 14;
const QMargins kKeywordLibraryCardPadding{12, 8, 12, 8};
constexpr int kActionGap = 12; // between a card's name and its actions
constexpr int kCardMaxWidth = 800;
constexpr int kKeywordLibraryCardHeight = 90;
constexpr int kTaskPeriodMs = 5000;
constexpr int kStripHeight = 22;
const QColor kStartGreen{0x4C, 0xAF, 0x50};

// A stored publish text that is not a JSON object counts as no settings.
Json publishOf(const Json& library)
{
    // The settings sit in the record as JSON text. A text such as [1,2] parses but is no object,
    // so it gives {} and callers can look up keys without testing the type.
    std::optional<Json> parsed = json::parse(textOf(library, "publish"));
    return parsed && parsed->is_object() ? *parsed : Json::object();
}

// Entries that have no text form are skipped, so the result can be shorter than the input.
QStringList textList(const Json& list)
{
    QStringList out;
    for (const Json& v : json::asList(list))
        if (auto t = json::toText(v))
            out << json::q(*t);
    return out;
}

// The status strip at the card's bottom edge: a turning mark and the task message in white on the accent colour.
class TaskStrip : public QWidget {
public:
    explicit TaskStrip(std::function<void()> tap) : tap_(std::move(tap))
    {
        setObjectName(QStringLiteral("taskStrip"));
        setCursor(Qt::PointingHandCursor);
        // A plain child widget does not paint its background by itself; without this the palette
        // colour set below would not show.
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, st::indigo);
        setPalette(pal);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(kStripPadding);
        row->setSpacing(st::gapRow);
        spinner_ = buildPlainText(QString(), {.color = st::white, .maxLines = 1});
        // The fixed width keeps the message from shifting sideways when the mark changes.
        spinner_->setFixedWidth(kSpinnerWidth);
        row->addWidget(spinner_);
        text_ = buildPlainText(QString(), {.color = st::white, .maxLines = 1});
        text_->setObjectName(QStringLiteral("taskMessage"));
        text_->setPixelSize(st::textSmall);
        row->addWidget(text_, 1);
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            static const QString marks[] = {QStringLiteral("◐"), QStringLiteral("◓"), QStringLiteral("◑"), QStringLiteral("◒")};
            // The counter goes up before it is used, so the first tick shows the second mark. At
            // 250 ms a tick, four ticks make one turn per second.
            spinner_->setText(marks[(++turn_) % 4]);
        });
        timer->start(250);
    }
    void setText(const QString& t) { text_->setText(t); }
    QString text() const { return text_->text(); }

protected:
    // Accepting the press keeps it from passing up to the card, so a tap on the strip copies the
    // message and does not also open the library.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && tap_)
            tap_();
    }

private:
    std::function<void()> tap_;
    TextView* spinner_ = nullptr;
    TextView* text_ = nullptr;
    int turn_ = 0;
};

// One library: its name and the row of actions, the progress line, and the task strip while there is a message.
class KeywordLibraryCard : public QWidget {
public:
    // The callbacks take an id and not a record, so a card holds no reference into the page's
    // array. An empty callback is allowed: it is tested before the call.
    struct Actions {
        std::function<void(std::int64_t)> edit, writing, publish, toggle, open, copy;
    };
    KeywordLibraryCard(const Json& record, Actions actions) : actions_(std::move(actions))
    {
        setObjectName(QStringLiteral("libraryCard"));
        setCursor(Qt::PointingHandCursor);
        auto* inner = new QWidget;
        auto* col = new QVBoxLayout(inner);
        col->setContentsMargins(kKeywordLibraryCardPadding);
        col->setSpacing(st::gapIcon);
        auto* top = new QHBoxLayout;
        top->setSpacing(kActionGap);
        name_ = buildBoldText(QString(), {.maxLines = 1});
        name_->setObjectName(QStringLiteral("libraryName"));
        top->addWidget(name_, 1);
        // Builds one action link and adds it to the top row. The tap reads id_ when it happens,
        // not when the link is built, so a card that setRecord has given another library acts on
        // the new one.
        auto link = [this, top](const char* role, const QString& text, const QString& tip,
                                std::function<void(std::int64_t)> act) {
            TextView* v = buildPlainText(text, {.color = st::indigo, .maxLines = 1});
            v->setProperty("role", QString::fromLatin1(role));
            // Qt tooltips treat text that looks like markup as rich text; escaping makes them show
            // it literally.
            v->setToolTip(tip.toHtmlEscaped());
            v->setPadding(QMargins(4, 2, 4, 2));
            v->setTapAction([this, act] {
                if (act)
                    act(id_);
            });
            top->addWidget(v);
            return v;
        };
        edit_ = link("edit", QStringLiteral("编辑"), QStringLiteral("修改分组名称"), actions_.edit);
        writing_ = link("writing", QStringLiteral("写作设置"), QStringLiteral("设置GPT指令"), actions_.writing);
        publish_ = link("publish", QStringLiteral("发布设置"), QStringLiteral("自动发布到网站"), actions_.publish);
        // Text, colour and tooltip of this link depend on auto_write, so they are left blank here
        // and set in setRecord.
        toggle_ = link("toggle", QString(), QString(), actions_.toggle);
        col->addLayout(top);
        written_ = buildPlainText(QString(), {.maxLines = 1});
        written_->setObjectName(QStringLiteral("writtenLine"));
        col->addWidget(written_);
        col->addStretch(1);
        frame_ = new FramedBox(inner, {}, this);
        strip_ = new TaskStrip([this] {
            if (actions_.copy)
                actions_.copy(id_);
        });
        // The strip is in no layout. It lies over the frame at a place set in resizeEvent, so
        // showing or hiding it does not move the card's content.
        strip_->setParent(this);
        setRecord(record);
    }
    // The one place where record values reach the widgets, used by the constructor and by later
    // grid updates. It must set both sides of each condition, because the card may have shown the
    // opposite state before.
    void setRecord(const Json& r)
    {
        id_ = intOf(r, "id");
        name_->setText(qtextOf(r, "name"));
        // Ids 0 and 1 get no rename link; the first id that has one is 2.
        edit_->setVisible(id_ > 1);
        // Grey marks a setting that is not stored yet. toggleScheduledWriting tests the same two
        // fields and refuses to start while either is empty.
        writing_->setColor(textOf(r, "script").empty() ? st::grey : st::indigo);
        publish_->setColor(textOf(r, "publish").empty() ? st::grey : st::indigo);
        const bool on = boolOf(r, "auto_write");
        // The link names what a tap will do, not the present state: a running library shows the
        // red stop text.
        toggle_->setText(on ? QStringLiteral("停止写发") : QStringLiteral("定时写发"));
        toggle_->setColor(on ? st::red : kStartGreen);
        toggle_->setToolTip(on ? QStringLiteral("停止定时写发") : QStringLiteral("开启定时写发"));
        const QString written = qtextOf(r, "written");
        written_->setText(written);
        written_->setVisible(!written.isEmpty());
        const QString msg = qtextOf(r, "msg");
        strip_->setText(msg);
        strip_->setVisible(!msg.isEmpty());
    }
    TextView* toggle() const { return toggle_; }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        frame_->setGeometry(rect());
        // One pixel is left free on each side for the frame's edge. A card of 800 by 90 gets a
        // strip at x 1, y 67, 798 wide and 22 high.
        strip_->setGeometry(1, height() - kStripHeight - 1, width() - 2, kStripHeight);
        strip_->raise();
    }
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Qt delivers the release to the widget that took the press even when the pointer has left
        // it, so the rect test lets the user cancel by dragging off the card.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && actions_.open)
            actions_.open(id_);
    }

private:
    Actions actions_;
    std::int64_t id_ = 0;
    FramedBox* frame_ = nullptr;
    TextView* name_ = nullptr;
    TextView* edit_ = nullptr;
    TextView* writing_ = nullptr;
    TextView* publish_ = nullptr;
    TextView* toggle_ = nullptr;
    TextView* written_ = nullptr;
    TaskStrip* strip_ = nullptr;
};

} // namespace

// Each page holds its own copies, so replacing a dialog on one page leaves the others alone. The
// :: names the global function, as the member has the same name.
KeywordLibraryPage::Dialogs::Dialogs()
    : showPublishSettingsDialog(::showPublishSettingsDialog)
    , showAiWritingSettingsDialog(::showAiWritingSettingsDialog)
{
}

KeywordLibraryPage::KeywordLibraryPage(QWidget* parent)
    : Page(parent)
{
    QPointer<KeywordLibraryPage> self(this);
    // Typing only stores the text; the search button's action reads it from the state later.
    searchField_ = buildLibrarySearchField(QStringLiteral("搜索关键词..."), QString(), [self](const QString& t) {
        if (self)
            self->state_.searchText = t;
    });
    IconButton* searchButton = buildLibrarySearchButton([self] {
        if (self)
            launch(self->searchKeywordsInLibraries());
    });
    QWidget* create = buildHeaderAction(icon::add, QStringLiteral("创建"), QStringLiteral("创建词库"), [self] {
        if (self)
            launch(self->showKeywordLibraryDialog(std::nullopt));
    });
    create->setObjectName(QStringLiteral("createButton"));

    // Turns a member coroutine that takes an id into a card callback which does nothing once the
    // page is gone. Edit and copy are written out separately because their methods have other
    // signatures: one takes an optional id, the other returns void.
    auto run = [self](QCoro::Task<> (KeywordLibraryPage::*m)(std::int64_t)) {
        return [self, m](std::int64_t id) {
            if (self)
                launch((self.data()->*m)(id));
        };
    };
    KeywordLibraryCard::Actions actions;
    actions.edit = [self](std::int64_t id) {
        if (self)
            launch(self->showKeywordLibraryDialog(id));
    };
    actions.writing = run(&KeywordLibraryPage::editKeywordWritingSettings);
    actions.publish = run(&KeywordLibraryPage::editKeywordPublishSettings);
    actions.toggle = run(&KeywordLibraryPage::toggleScheduledWriting);
    actions.open = run(&KeywordLibraryPage::openKeywordList);
    actions.copy = [self](std::int64_t id) {
        if (self)
            self->copyKeywordTaskMessage(id);
    };

    // The order of adding matters: render picks the placeholder as index 0 and the scrolling grid
    // as index 1.
    stack_ = new QStackedWidget;
    empty_ = new EmptyPlaceholder(QStringLiteral("暂无关键词库，点击右上角创建词库。"));
    empty_->setObjectName(QStringLiteral("emptyPlaceholder"));
    stack_->addWidget(empty_);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid gets one function that builds a card and one that refreshes it. The cast in the
    // second holds because the first creates nothing but KeywordLibraryCard. The actions are
    // captured by value, as the local variable ends with the constructor.
    grid_ = new LibraryCardGrid(kCardMaxWidth, [](int) { return kKeywordLibraryCardHeight; },
        [actions](const Json& record) -> QWidget* { return new KeywordLibraryCard(record, actions); },
        [](QWidget* card, const Json& record) { static_cast<KeywordLibraryCard*>(card)->setRecord(record); });
    scroll->setWidget(grid_);
    stack_->addWidget(scroll);

    PageScaffoldOptions o;
    o.title = title();
    o.actions = QList<QWidget*>{searchField_, searchButton, create};
    o.hideBackButton = true;
    frame(stack_, o);
    // Comes last because open ends in render, which needs grid_ and stack_ to exist.
    launch(open());
}

QString KeywordLibraryPage::title() const
{
    return QStringLiteral("关键词库");
}

QList<QWidget*> KeywordLibraryPage::cards() const
{
    return grid_->rows();
}

QWidget* KeywordLibraryPage::cardFor(std::int64_t id) const
{
    // The grid finds rows by the id as decimal text, so library 7 is looked up as "7".
    return grid_->rowFor(std::to_string(id));
}

// Gives -1 for an unknown id. The index holds only until the next co_await, since the array can be
// replaced or shortened during the wait.
int KeywordLibraryPage::indexOf(std::int64_t id) const
{
    for (size_t i = 0; i < state_.libraries.size(); ++i)
        if (intOf(state_.libraries[i], "id") == id)
            return int(i);
    return -1;
}

// The limit is read from "max" in the cron object of the publish text, not from the record's
// day_total. With {"cron":{"max":20}} and day_written 3 the line ends in 3/20. A stopped library,
// or one without a cron object, gives an empty string.
QString KeywordLibraryPage::progressLine(const Json& library)
{
    if (!boolOf(library, "auto_write"))
        return {};
    const Json publish = publishOf(library);
    const Json* cron = json::find(publish, "cron");
    if (!cron || !cron->is_object())
        return {};
    return QStringLiteral("今日已完成") + QString::number(intOf(library, "day_written")) + QStringLiteral("/")
         + QString::number(intOf(*cron, "max")) + QStringLiteral("个关键词");
}

QCoro::Task<> KeywordLibraryPage::open()
{
    QPointer<KeywordLibraryPage> self(this);
    QCoro::Task<Json> call = rpcArticleKeywordGroupSearch();
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(this, std::move(call));
    const std::optional<Json> reply = co_await step;
    if (!self)
        co_return;
    // Without a reply the list stays as it was, but the timer still starts and the page is still
    // drawn.
    if (reply) {
        Json list = Json::array();
        // Entries that are not objects are dropped here, because later code writes keys such as
        // "msg" straight into each record.
        for (const Json& g : listOf(*reply, "group_list"))
            if (g.is_object())
                list.push_back(g);
        state_.libraries = std::move(list);
    }
    startKeywordTaskTimer();
    render();
}

void KeywordLibraryPage::startKeywordTaskTimer()
{
    // A second call changes nothing, so there is one timer per page.
    if (taskTimer_)
        return;
    // A child of the page: it goes with the page, and no tick runs after it.
    taskTimer_ = new QTimer(this);
    taskTimer_->setObjectName(QStringLiteral("taskTimer"));
    taskTimer_->setInterval(kTaskPeriodMs);
    QPointer<KeywordLibraryPage> self(this);
    connect(taskTimer_, &QTimer::timeout, this, [self] {
        if (self)
            launch(self->refreshKeywordTaskStatus());
    });
    taskTimer_->start();
}

QCoro::Task<> KeywordLibraryPage::refreshKeywordTaskStatus()
{
    QPointer<KeywordLibraryPage> self(this);
    // Keeps one status request out at a time. If a reply takes 12 seconds, the ticks at 5 and 10
    // seconds return here at once.
    if (state_.refreshing)
        co_return;
    state_.refreshing = true;
    Json reply = co_await rpcArticleKeywordGroupTask();
    if (!self)
        co_return;
    // Cleared before the reply is judged; otherwise one failed request would stop the polling for
    // good.
    state_.refreshing = false;
    if (!isOk(reply))
        co_return;
    const Json tasks = mapOf(reply, "task_list");
    // There is no co_await in this loop, so the references into the array stay valid. The task map
    // is keyed by id as text; a library without an entry keeps its last message and count.
    for (Json& library : state_.libraries) {
        const Json* task = json::find(tasks, std::to_string(intOf(library, "id")));
        if (!task || !task->is_object())
            continue;
        library["msg"] = textOf(*task, "msg");
        library["day_written"] = intOf(*task, "day_written");
    }
    // The records are updated even while the page is hidden; only the drawing waits, until a later
    // tick or action finds it visible.
    if (isVisible())
        render();
}

QCoro::Task<bool> KeywordLibraryPage::saveAutoWrite(std::int64_t id, bool on, bool clearCache)
{
    QPointer<KeywordLibraryPage> self(this);
    int at = indexOf(id);
    if (at < 0)
        co_return false;
    Json& library = state_.libraries[at];
    const bool before = boolOf(library, "auto_write");
    // The change is made in the record first, so the whole record can be sent as it should be
    // stored. The old value is kept for the case of a refusal.
    library["auto_write"] = on;
    // The flag matters only to a stop, so a start leaves the key as it is.
    if (!on)
        library["clear_cache"] = clearCache;
    // A copy, because the reference above must not be used after the wait. It also serves as the
    // new record when the reply brings no group.
    Json sent = library;
    Json reply = co_await rpcArticleKeywordGroupSave(sent);
    if (!self)
        co_return false;
    // The array may have changed during the request, so the position is looked up again; -1 means
    // the library is gone and there is nothing to write back.
    at = indexOf(id);
    if (!isOk(reply)) {
        if (at >= 0)
            state_.libraries[at]["auto_write"] = before;
        showErrorToast(qtextOf(reply, "msg"));
        render();
        co_return false;
    }
    if (at >= 0) {
        Json group = mapOf(reply, "group");
        Json& entry = state_.libraries[at];
        if (!group.empty())
            entry = std::move(group);
        else
            entry = sent;
        // Set here so that the strip appears or vanishes at once instead of at the next poll, up
        // to five seconds later.
        entry["msg"] = on ? "等待执行任务" : "";
    }
    render();
    co_return true;
}

QCoro::Task<> KeywordLibraryPage::toggleScheduledWriting(std::int64_t id)
{
    QPointer<KeywordLibraryPage> self(this);
    const int at = indexOf(id);
    if (at < 0)
        co_return;
    const Json library = state_.libraries[at];
    // Writing settings are asked for before publish settings, the same order that
    // editKeywordPublishSettings enforces.
    if (textOf(library, "script").empty()) {
        showInfoToast(QStringLiteral("请先配置写作设置"));
        co_return;
    }
    if (textOf(library, "publish").empty()) {
        showInfoToast(QStringLiteral("请先配置发布设置"));
        co_return;
    }
    // For a running library both dialog buttons stop it. Cancel passes true and also clears the
    // cache, which resets today's count; confirm passes false and leaves the count.
    if (boolOf(library, "auto_write")) {
        ConfirmDialogOptions o;
        o.title = QStringLiteral("停止定时写发");
        o.message = QStringLiteral("清理缓存：将重置今日已写数量。");
        o.cancelText = QStringLiteral("停止并清理缓存");
        o.confirmText = QStringLiteral("仅停止写发");
        o.showClose = true;
        o.confirmIsSafe = true;
        o.onCancel = [self, id](DialogSheet* sheet) {
            if (self)
                launch(self->stopWriting(sheet, id, true));
        };
        DialogAction only = [self, id](DialogSheet* sheet) {
            if (self)
                launch(self->stopWriting(sheet, id, false));
        };
        co_await showConfirmDialog(this, only, o);
        co_return;
    }
    // Only a start needs the compliance statement; declining it leaves the record untouched and
    // sends nothing.
    const bool accepted = co_await showAiComplianceStatement(this);
    if (!self || !accepted)
        co_return;
    co_await saveAutoWrite(id, true, false);
}

QCoro::Task<> KeywordLibraryPage::stopWriting(QPointer<DialogSheet> sheet, std::int64_t id, bool clearCache)
{
    QPointer<KeywordLibraryPage> self(this);
    // The sheet stays open during the save. The result is not used: on a refusal saveAutoWrite has
    // already put the flag back and shown the message.
    co_await saveAutoWrite(id, false, clearCache);
    if (!self)
        co_return;
    // The sheet may have been closed or destroyed during the save. The QPointer covers the second
    // case, isFinished the first.
    if (sheet && !sheet->isFinished())
        sheet->finish(Json(true));
}

QCoro::Task<> KeywordLibraryPage::editKeywordPublishSettings(std::int64_t id)
{
    QPointer<KeywordLibraryPage> self(this);
    int at = indexOf(id);
    if (at < 0)
        co_return;
    if (textOf(state_.libraries[at], "script").empty()) {
        showInfoToast(QStringLiteral("请先配置写作设置"));
        co_return;
    }
    const Json values = textOf(state_.libraries[at], "publish").empty() ? Json::object() : publishOf(state_.libraries[at]);
    std::optional<Json> result = co_await dialogs.showPublishSettingsDialog(this, values, true);
    if (!self || !result || !result->is_object())
        co_return;
    const Json cron = mapOf(*result, "cron");
    // Settings without an open schedule are turned down before the record is touched, so the
    // stored ones stay in force.
    if (!boolOf(cron, "open")) {
        showInfoToast(QStringLiteral("请开启定时发布"));
        co_return;
    }
    at = indexOf(id);
    if (at < 0)
        co_return;
    showLoadingOverlay(QStringLiteral("正在保存设置"));
    Json& library = state_.libraries[at];
    // The daily limit is stored twice: as a number in day_total and inside the publish text. A
    // cron max of 20 gives day_total 20, and both change together here.
    library["day_total"] = intOf(cron, "max");
    library["publish"] = json::dump(*result);
    Json sent = library;
    Json reply = co_await rpcArticleKeywordGroupSave(sent);
    if (!self) {
        // No message follows when the page is gone, so the loading overlay has to be closed
        // explicitly.
        closeLoadingOverlay();
        co_return;
    }
    at = indexOf(id);
    if (!isOk(reply)) {
        const QString msg = qtextOf(reply, "msg");
        // A refusal whose message contains this word empties the stored publish text. The card's
        // link then turns grey, and a start asks for the publish settings again.
        if (msg.contains(QStringLiteral("重置")) && at >= 0) {
            state_.libraries[at]["publish"] = "";
            render();
        }
        showErrorToast(msg);
        co_return;
    }
    showSuccessToast(QStringLiteral("发布设置成功"));
    render();
}

QCoro::Task<> KeywordLibraryPage::editKeywordWritingSettings(std::int64_t id)
{
    QPointer<KeywordLibraryPage> self(this);
    int at = indexOf(id);
    if (at < 0)
        co_return;
    const Json& library = state_.libraries[at];
    const QString dialogTitle = QStringLiteral("写作设置");
    // Everything the dialog needs is taken from the record before the wait; the reference is not
    // used after it.
    const QStringList cateKeys = textList(listOf(library, "cate_keys"));
    const QString script = qtextOf(library, "script");
    std::optional<Json> result = co_await dialogs.showAiWritingSettingsDialog(
        this, dialogTitle, intOf(library, "api_id"), cateKeys, script);
    if (!self || !result || !result->is_object())
        co_return;
    at = indexOf(id);
    if (at < 0)
        co_return;
    // Copies just the three writing fields, so name, message and progress in the target stay. It
    // runs twice: with the dialog's result before saving, and with the group in the server's reply
    // afterwards.
    auto copyWriting = [](Json& to, const Json& from) {
        to["api_id"] = intOf(from, "api_id");
        to["cate_keys"] = listOf(from, "cate_keys");
        // The script goes as JSON text, whichever form the settings give it in.
        to["script"] = settingText(from, "script");
    };
    copyWriting(state_.libraries[at], *result);
    Json sent = state_.libraries[at];
    QCoro::Task<Json> call = rpcArticleKeywordGroupSave(sent);
    // The success message takes the loading form's place.
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(
        this, std::move(call), LoadingStep{.keepOpen = true, .loadingText = QStringLiteral("正在保存设置")});
    const std::optional<Json> reply = co_await step;
    // An empty reply can also mean that the page is gone, so self is tested before drawing.
    if (!reply) {
        if (self)
            render();
        co_return;
    }
    at = indexOf(id);
    const Json group = mapOf(*reply, "group");
    // If the server sends the group back, its form of the fields wins over what the dialog gave.
    if (at >= 0 && !group.empty())
        copyWriting(state_.libraries[at], group);
    showSuccessToast(QStringLiteral("写作设置成功"));
    render();
}

QCoro::Task<> KeywordLibraryPage::showKeywordLibraryDialog(std::optional<std::int64_t> id)
{
    QPointer<KeywordLibraryPage> self(this);
    // Id 0 with an empty name stands for a library that does not exist yet; with an id given, the
    // stored record replaces it.
    Json edited = Json{{"id", 0}, {"name", ""}};
    if (id) {
        const int at = indexOf(*id);
        if (at < 0)
            co_return;
        edited = state_.libraries[at];
    }
    GroupDialogKind kind = keywordLibraryDialogKind();
    std::optional<Json> result = co_await showGroupNameDialog(this, kind, edited);
    if (!self || !result || !result->is_object())
        co_return;
    // Looked up again after the dialog. A library that vanished meanwhile gives -1 with an id
    // present, which matches no branch that adds, so it is not put back.
    const int at = id ? indexOf(*id) : -1;
    if (json::has(*result, "is_del")) {
        if (at >= 0)
            state_.libraries.erase(state_.libraries.begin() + at);
    } else if (at >= 0) {
        // Only the name is taken over; a status poll may have updated the other fields while the
        // dialog was open.
        state_.libraries[at]["name"] = textOf(*result, "name");
    } else if (!id) {
        state_.libraries.push_back(*result);
    }
    render();
}

QCoro::Task<> KeywordLibraryPage::openKeywordList(std::int64_t id)
{
    QPointer<KeywordLibraryPage> self(this);
    Navigator* nav = Navigator::current();
    const int at = indexOf(id);
    if (!nav || at < 0)
        co_return;
    Json args = Json{{"group", state_.libraries[at]}};
    const QString route = QStringLiteral("/article/keyword/list");
    Json result = co_await nav->push(route, std::move(args));
    if (!self)
        co_return;
    const int now = indexOf(id);
    // The list page answers with true when the library has been emptied. Any other result,
    // including one that is not a boolean, changes nothing.
    if (now < 0 || !(result.is_boolean() && result.get<bool>()))
        co_return;
    Json& library = state_.libraries[now];
    // A library that is not running needs no stop and no message.
    if (!boolOf(library, "auto_write"))
        co_return;
    library["auto_write"] = false;
    library["msg"] = "";
    showInfoToast(qtextOf(library, "name") + QStringLiteral(" 关键词库已清空，自动停止定时写发。"));
    render();
}

QCoro::Task<> KeywordLibraryPage::searchKeywordsInLibraries()
{
    QPointer<KeywordLibraryPage> self(this);
    Navigator* nav = Navigator::current();
    if (!nav)
        co_return;
    Json args = Json{{"keyword", json::s(state_.searchText)}};
    const QString route = QStringLiteral("/article/keyword/list");
    co_await nav->push(route, std::move(args));
}

// Reads the message from the state at the time of the tap, so the clipboard gets the latest one
// polled.
void KeywordLibraryPage::copyKeywordTaskMessage(std::int64_t id)
{
    const int at = indexOf(id);
    if (at < 0)
        return;
    QApplication::clipboard()->setText(qtextOf(state_.libraries[at], "msg"));
    showSuccessToast(QStringLiteral("已成功复制到粘贴板"));
}

void KeywordLibraryPage::render()
{
    // The progress text is put into the record as "written", so the card shows it like any other
    // field. It is cleared once the library has stopped; a running library with no schedule keeps
    // the text it had.
    for (Json& library : state_.libraries) {
        const QString line = progressLine(library);
        if (!line.isEmpty())
            library["written"] = json::s(line);
        else if (!boolOf(library, "auto_write") && json::has(library, "written"))
            library["written"] = "";
    }
    grid_->sync(state_.libraries);
    stack_->setCurrentIndex(state_.libraries.empty() ? 0 : 1);
}
