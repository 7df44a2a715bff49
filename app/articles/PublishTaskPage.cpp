/*
 * Shows the publish tasks of one group or search in a pending and a finished tab, and lets the
 * user retry, delete or return them to draft. state_.rows holds the pages read so far, and a timer
 * fetches live messages that are laid over those rows. Almost every change ends in render(), which
 * derives the shown message, syncs the row widgets and asks the scroll watcher whether more is
 * needed. That can lead through maybeLoadMore() to another page and another render(), until the
 * end marker is out of view or the total is reached. Row widgets only report taps; the page owns
 * the selection and sends the requests.
 */
#include "articles/PublishTaskPage.h"

#include "articles/ChoiceButton.h"
#include "core/ArticleRpc.h"
#include "shell/Navigator.h"
#include "ui/ConfirmDialogs.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FormCheckbox.h"
#include "ui/FormTextField.h"
#include "ui/FramedBox.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/KeyedRows.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/PageBottomBar.h"
#include "ui/ScrollEnd.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"
#include "ui/TapBox.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

namespace {

constexpr int kPublishTaskSearchWidth = 260;
constexpr int kPublishTaskRowGap = 10;
constexpr int kPublishTaskTickSize = 18;
constexpr int kPublishTaskRowSpacing = 12;
// The status area takes up to 300 px and yields to the site and time down to 220.
constexpr int kStatusWidth = 300;
constexpr int kStatusMinWidth = 220;
constexpr int kSpinnerPx = 14;
constexpr int kSpinnerStepMs = 80;
constexpr int kBodyMargin = 10;
constexpr int kBodySide = 20;        // the list's and the bottom bar's left and right edge
constexpr int kTextLineGap = 4;      // the title, the group link and the site line
constexpr int kSiteTimeGap = 16;     // 发布至 and 发布时间
constexpr int kStatusGap = 6;        // the status area's tags, marks, message and buttons
constexpr QMargins kTagPadding{6, 2, 6, 2};
constexpr QMargins kRowPadding{12, 10, 12, 10};
constexpr QMargins kBarPadding{kBodySide, 8, kBodySide, 8};

const QString kPreparing = QStringLiteral("准备发布文章到网站");
// Compared as well as shown: displayedTask() writes it for status 1, and showTask() treats a
// message equal to it as finished whatever the status says.
const QString kDone = QStringLiteral("发布完成");

// The small turning arc of a task under way.
class PublishTaskRowSpinner : public QWidget {
public:
    PublishTaskRowSpinner()
    {
        setObjectName(QStringLiteral("taskSpinner"));
        setFixedSize(kSpinnerPx, kSpinnerPx);
        timer_.setInterval(kSpinnerStepMs);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            // 30 degrees every 80 ms is a full turn in 12 steps, or 960 ms.
            angle_ = (angle_ + 30) % 360;
            update();
        });
    }

protected:
    // The timer runs only while the arc is visible, so rows that are not under way cause no
    // repaints.
    void showEvent(QShowEvent*) override { timer_.start(); }
    void hideEvent(QHideEvent*) override { timer_.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(st::indigo, 2));
        // Qt counts arcs in sixteenths of a degree and anticlockwise, so the negative start angle
        // turns the arc clockwise and 270 * 16 draws three quarters of a circle. The inset of 2
        // leaves a 10 px circle in the 14 px widget and keeps the pen inside.
        p.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -angle_ * 16, 270 * 16);
    }

private:
    QTimer timer_;
    int angle_ = 0;
};

QLabel* tag(const QString& text)
{
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setObjectName(QStringLiteral("taskTag"));
    l->setContentsMargins(kTagPadding);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, st::indigo);
    l->setPalette(pal);
    // The frame is drawn in the WindowText colour, so the border matches the words.
    l->setFrameShape(QFrame::Box);
    return l;
}

} // namespace

// One task: tick, article title, group link, site and time, and the status area.
class PublishTaskRow : public TapBox {
public:
    struct Actions {
        // Each one is called with the row's current task. An empty function is skipped by act().
        std::function<void(const Json&)> open, openGroup, toggle, retry, draft, remove;
    };

    // The base class is built before actions_, so the tap handler captures this and looks actions_
    // up only when the tap comes.
    PublishTaskRow(const Json& task, Actions actions)
        : TapBox(new QWidget, [this] { act(actions_.open); }, {.padding = kRowPadding})
        , actions_(std::move(actions))
    {
        setObjectName(QStringLiteral("taskRow"));
        QHBoxLayout* row = lay::row(child(), kPublishTaskRowSpacing);
        tick_ = new FormCheckbox({.size = kPublishTaskTickSize, .onChange = [this](bool) { act(actions_.toggle); }});
        tick_->setObjectName(QStringLiteral("rowTick"));
        row->addWidget(tick_, 0, Qt::AlignVCenter);
        QVBoxLayout* texts = lay::column(nullptr, kTextLineGap);
        title_ = buildBoldText(QString(), {.maxLines = 1});
        title_->setObjectName(QStringLiteral("articleTitle"));
        texts->addWidget(title_);
        group_ = buildPlainText(QString(), {.color = st::indigo, .onTap = [this] { act(actions_.openGroup); },
                                            .maxLines = 1});
        group_->setPixelSize(st::textSmall);
        group_->setObjectName(QStringLiteral("groupLink"));
        texts->addWidget(group_, 0, Qt::AlignLeft);
        // The site gives way when the line is short; the time always shows whole.
        QHBoxLayout* where = lay::row(nullptr, kSiteTimeGap);
        site_ = buildPlainText(QString(), {.maxLines = 1});
        site_->setObjectName(QStringLiteral("siteLine"));
        where->addWidget(site_);
        time_ = buildPlainText(QString(), {.maxLines = 1});
        time_->setObjectName(QStringLiteral("sendTime"));
        time_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        where->addWidget(time_);
        where->addStretch(1);
        texts->addLayout(where);
        row->addLayout(texts, 3);

        status_ = new QWidget;
        status_->setMinimumWidth(kStatusMinWidth);
        status_->setMaximumWidth(kStatusWidth);
        status_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        QHBoxLayout* sl = lay::row(status_, kStatusGap);
        tags_ = new QWidget;
        QHBoxLayout* tl = lay::row(tags_, kStatusGap);
        tl->addStretch(1);
        // showTask() addresses these labels by position: 0 translation, 1 pictures, 2 code. The
        // order here must stay the same.
        for (const QString& t : {QStringLiteral("翻译"), QStringLiteral("插入图片"), QStringLiteral("插入代码")}) {
            QLabel* l = tag(t);
            tagLabels_ << l;
            tl->addWidget(l);
        }
        sl->addWidget(tags_, 1);
        spinner_ = new PublishTaskRowSpinner;
        doneMark_ = icons::label(icon::done, 16, st::indigo);
        doneMark_->setObjectName(QStringLiteral("doneMark"));
        errorMark_ = icons::label(icon::errorOutline, 16, st::red);
        errorMark_->setObjectName(QStringLiteral("errorMark"));
        sl->addWidget(spinner_);
        sl->addWidget(doneMark_);
        sl->addWidget(errorMark_);
        message_ = buildPlainText(QString(), {.color = st::indigo, .maxLines = 2});
        message_->setObjectName(QStringLiteral("taskMessage"));
        sl->addWidget(message_, 1);
        // Takes a pointer to a member of Actions, so one helper serves all three buttons and the
        // function is looked up at the tap.
        auto button = [this](std::uint32_t code, const char* role, const QString& tip,
                             std::function<void(const Json&)> Actions::*which) {
            IconButton* b = buildIconButton(code, [this, which] { act(actions_.*which); },
                                            {.iconSize = 16, .tooltip = tip, .color = st::greyDark});
            b->setProperty("role", QLatin1String(role));
            return b;
        };
        retry_ = button(icon::refresh, "retry", QStringLiteral("重试"), &Actions::retry);
        draft_ = button(icon::article, "draft", QStringLiteral("放回草稿"), &Actions::draft);
        remove_ = button(icon::deleteIcon, "delete", QStringLiteral("删除任务"), &Actions::remove);
        sl->addWidget(retry_);
        sl->addWidget(draft_);
        sl->addWidget(remove_);
        row->addWidget(status_, 2, Qt::AlignVCenter);
        // Starts unticked; the page's render() calls showTask() again with the real tick.
        showTask(task, false);
    }

    // task is the displayed form (its "msg" derived).
    void showTask(const Json& task, bool ticked)
    {
        // Replaced first, because the taps hand task_ to the page and must pass what the row now
        // shows.
        task_ = task;
        tick_->setValue(ticked);
        title_->setText(qtextOf(task, "article_title"));
        group_->setText(qtextOf(task, "title"));
        site_->setText(QStringLiteral("发布至：") + qtextOf(task, "web_domain"));
        site_->setToolTip(qtextOf(task, "web_domain"));
        time_->setText(QStringLiteral("发布时间：") + qtextOf(task, "send_time"));
        const QString msg = qtextOf(task, "msg");
        const std::int64_t status = intOf(task, "status");
        // An empty message shows the option tags; any other text hides them and shows one mark
        // beside the message. A status of -1 with an empty message therefore shows no mark.
        const bool quiet = msg.isEmpty();
        tags_->setVisible(quiet);
        tagLabels_[0]->setVisible(!textOf(task, "trans_name").empty());
        tagLabels_[1]->setVisible(json::realOf(task, "img_every") > 0 || boolOf(task, "img_replace"));
        tagLabels_[2]->setVisible(json::realOf(task, "code_every") > 0);
        // Finished wins over failed, and what is neither gets the spinner. Status 0 with "error:
        // timeout" counts as failed, while status 0 with any other text except the finished one
        // counts as under way.
        const bool done = status == 1 || msg == kDone;
        const bool failed = !done && (status == -1 || msg.contains(QLatin1String("error")));
        doneMark_->setVisible(!quiet && done);
        errorMark_->setVisible(!quiet && failed);
        spinner_->setVisible(!quiet && !done && !failed);
        message_->setVisible(!quiet);
        message_->setText(msg);
        // Copying and the three row buttons depend on the word "error" in the message, not on the
        // status.
        const bool errorText = !quiet && msg.contains(QLatin1String("error"));
        // The row is reused for later states, so without an error an empty function removes the
        // copy action set before. msg is captured by value and stays valid after this call.
        message_->setTapAction(errorText ? std::function<void()>([msg] {
            QGuiApplication::clipboard()->setText(msg);
            showSuccessToast(QStringLiteral("已复制到粘贴板"));
        })
                                         : std::function<void()>());
        message_->setToolTip(errorText ? QStringLiteral("点击复制错误信息") : QString());
        retry_->setVisible(errorText);
        draft_->setVisible(errorText);
        remove_->setVisible(errorText);
    }

    const Json& task() const { return task_; }

protected:
    // The tick box's cell: from the row's left edge to halfway to the texts, over the row's whole height.
    QRect tickArea() const
    {
        // With the tick's right edge at x = 30, half the spacing of 12 is added and the area ends
        // at 36.
        return QRect(0, 0, tick_->mapTo(this, QPoint(tick_->width(), 0)).x() + kPublishTaskRowSpacing / 2, height());
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // A near miss beside the small box toggles the tick instead of opening the article;
        // releases elsewhere keep the normal tap.
        if (e->button() == Qt::LeftButton && tickArea().contains(e->position().toPoint())) {
            e->accept();
            act(actions_.toggle);
            return;
        }
        TapBox::mouseReleaseEvent(e);
    }

private:
    // Passes the member itself. A callback that redraws may replace task_ on the way, so it has to
    // read what it needs before it calls render(), as toggleRow() does.
    void act(const std::function<void(const Json&)>& f)
    {
        if (f)
            f(task_);
    }

    Actions actions_;
    Json task_;
    FormCheckbox* tick_ = nullptr;
    TextView* title_ = nullptr;
    TextView* group_ = nullptr;
    TextView* site_ = nullptr;
    TextView* time_ = nullptr;
    QWidget* status_ = nullptr;
    QWidget* tags_ = nullptr;
    QList<QLabel*> tagLabels_;
    QWidget* spinner_ = nullptr;
    QLabel* doneMark_ = nullptr;
    QLabel* errorMark_ = nullptr;
    TextView* message_ = nullptr;
    IconButton* retry_ = nullptr;
    IconButton* draft_ = nullptr;
    IconButton* remove_ = nullptr;
};

namespace {

Json publishTaskSearchArgs(std::int64_t page, std::int64_t gid, const Json& status, const QString& search)
{
    return Json{{"page", page}, {"gid", gid}, {"status", status}, {"keywords", json::s(search)}};
}

// retryTask() passes the id of one task, and retryAllFailed() passes 0.
Json retryArgs(std::int64_t id) { return Json{{"publish_id", id}}; }

Json rowDeleteArgs(std::int64_t id, const Json& status, bool draft)
{
    return Json{{"check_ids", Json::array({id})}, {"status", status}, {"draft", draft}};
}

} // namespace

// Builds the whole page first and starts loading last, since render() and the callbacks use the
// widgets made here.
PublishTaskPage::PublishTaskPage(Json args, QWidget* parent) : Page(parent), args_(std::move(args))
{
    setObjectName(QStringLiteral("publishTaskPage"));
    QPointer<PublishTaskPage> self(this);

    search_ = new FormTextField({.hint = QStringLiteral("输入关键词、域名..."),
                                 .onChange = [self](const QString& t) {
                                     // Only remembers the typed text. The list goes on using
                                     // state_.listFilter until a reload copies the new text over.
                                     if (self)
                                         self->state_.search = t;
                                 },
                                 .keepOwnText = true,
                                 .padding = QMargins(12, 8, 36, 8),
                                 .width = kPublishTaskSearchWidth});
    search_->setObjectName(QStringLiteral("searchField"));
    auto* searchHolder = new QWidget;
    QGridLayout* sg = lay::grid(searchHolder);
    sg->addWidget(search_, 0, 0);
    IconButton* searchButton = buildIconButton(icon::search, [self] {
        if (self)
            launch(self->searchTasks());
    }, {.iconSize = 20, .tooltip = QStringLiteral("搜索"), .color = st::greyDark});
    searchButton->setObjectName(QStringLiteral("searchButton"));
    // Laid over the field in the same grid cell; the field's right padding of 36 keeps the text
    // clear of the 20 px icon.
    sg->addWidget(searchButton, 0, 0, Qt::AlignRight | Qt::AlignVCenter);

    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(kBodySide, kBodyMargin, kBodySide, kBodyMargin);
    col->setSpacing(st::gap);
    QHBoxLayout* tabs = lay::row(nullptr, st::gapItem);
    pendingTab_ = buildChoiceButton(QStringLiteral("待发布"), true, [self] {
        if (self)
            launch(self->openTab(0));
    });
    pendingTab_->setObjectName(QStringLiteral("pendingTab"));
    doneTab_ = buildChoiceButton(QStringLiteral("已发布"), false, [self] {
        if (self)
            launch(self->openTab(1));
    });
    doneTab_->setObjectName(QStringLiteral("doneTab"));
    tabs->addWidget(pendingTab_);
    tabs->addWidget(doneTab_);
    tabs->addStretch(1);
    col->addLayout(tabs);
    count_ = buildPlainText(QString(), {.maxLines = 1});
    count_->setObjectName(QStringLiteral("countLine"));
    col->addWidget(count_);

    PublishTaskRow::Actions actions{
        .open = [](const Json& t) {
            if (Navigator* n = Navigator::current())
                n->push(QStringLiteral("/article/edit"), Json{{"article_id", intOf(t, "article_id")}});
        },
        .openGroup = [](const Json& t) {
            if (Navigator* n = Navigator::current())
                n->push(QStringLiteral("/article/publish"), Json{{"gid", intOf(t, "gid")}, {"title", textOf(t, "title")}});
        },
        .toggle = [self](const Json& t) {
            if (self)
                self->toggleRow(t);
        },
        .retry = [self](const Json& t) {
            if (self)
                launch(self->retryTask(intOf(t, "id")));
        },
        .draft = [self](const Json& t) {
            if (self)
                launch(self->removeTask(intOf(t, "id"), true));
        },
        .remove = [self](const Json& t) {
            if (self)
                launch(self->removeTask(intOf(t, "id"), false));
        },
    };
    // The update function is empty on purpose: it would not know the tick, so render() calls
    // showTask() on each row itself.
    list_ = new KeyedRows([actions](const Json& t) -> QWidget* { return new PublishTaskRow(t, actions); },
                          [](QWidget*, const Json&) {});
    list_->setSpacing(kPublishTaskRowGap);
    list_->makeWholePages();
    auto* listHolder = new QWidget;
    QVBoxLayout* lh = lay::column(listHolder, kPublishTaskRowGap);
    lh->addWidget(list_);
    TextView* more = buildPlainText(QStringLiteral("正在努力加载中..."), {.maxLines = 1});
    trailing_ = new FramedBox(more, {.padding = kRowPadding});
    trailing_->setObjectName(QStringLiteral("loadingMore"));
    lh->addWidget(trailing_);
    empty_ = new EmptyPlaceholder(QStringLiteral("暂无发布任务"));
    lh->addWidget(empty_);
    lh->addStretch(1);
    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidget(listHolder);
    endWatch_ = new ScrollEndWatch(scroll_, [self] {
        if (self)
            self->maybeLoadMore();
    }, this);
    // The loading line doubles as the marker whose appearance in the view asks for the next page.
    endWatch_->setEndMarker(trailing_);
    // A next page that failed is asked for again once the user scrolls, not on every redraw.
    connect(scroll_->verticalScrollBar(), &QScrollBar::actionTriggered, this, [self] {
        if (!self)
            return;
        self->state_.paging.retry();
        self->endWatch_->check();
    });
    col->addWidget(scroll_, 1);

    auto* bar = new PageBottomBar;
    bar->setObjectName(QStringLiteral("bulkBar"));
    bar->setFixedHeight(st::bottomBarHeight);
    auto* bl = new QHBoxLayout(bar);
    bl->setContentsMargins(kBarPadding);
    bl->setSpacing(st::gap);
    checkAll_ = new FormCheckbox({.label = buildBoldText(QStringLiteral("全选")), .onChange = [self](bool v) {
                                      if (self)
                                          self->setCheckAll(v);
                                  }});
    checkAll_->setObjectName(QStringLiteral("checkAll"));
    bl->addWidget(checkAll_);
    bl->addStretch(1);
    QPushButton* draft = buildSecondaryButton(QStringLiteral("放回草稿"), [self] {
        if (self)
            launch(self->bulkRemove(true));
    });
    draft->setObjectName(QStringLiteral("bulkDraft"));
    deleteButton_ = buildSecondaryButton(QStringLiteral("删除任务"), [self] {
        if (self)
            launch(self->bulkRemove(false));
    }, st::red);
    deleteButton_->setObjectName(QStringLiteral("bulkDelete"));
    retryAllButton_ = buildPrimaryButton(QStringLiteral("全部重试"), [self] {
        if (self)
            launch(self->retryAllFailed());
    });
    retryAllButton_->setToolTip(QStringLiteral("一键重试所有失败任务"));
    retryAllButton_->setObjectName(QStringLiteral("retryAll"));
    bl->addWidget(draft);
    bl->addWidget(deleteButton_);
    bl->addWidget(retryAllButton_);

    logTimer_.setParent(this);
    // Only set up here; open() starts the timer after its own first poll.
    logTimer_.setInterval(kLogPeriodMs);
    connect(&logTimer_, &QTimer::timeout, this, [self] {
        if (self)
            launch(self->pollLog());
    });

    frame(body, {.title = title(),
                 .actions = QList<QWidget*>{searchHolder},
                 .bottomBar = bar,
                 .hideBackButton = boolOf(args_, "hide_back_button")});
    render();
    launch(open());
}

QString PublishTaskPage::title() const
{
    const QString t = qtextOf(args_, "title");
    return t.isEmpty() ? QStringLiteral("发布任务") : t;
}

QString PublishTaskPage::messageKey(const Json& task)
{
    // Id 7, title "News" and article 42 give the text "7_News_42", whose MD5 is cut to its first
    // 16 hex digits. The live messages are looked up by this key, so another format or length
    // would no longer find them.
    const QString text = QStringLiteral("%1_%2_%3").arg(intOf(task, "id")).arg(qtextOf(task, "title")).arg(intOf(task, "article_id"));
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().left(16));
}

QDateTime PublishTaskPage::sendTimeOf(const Json& task)
{
    QString t = qtextOf(task, "send_time").trimmed();
    // The character at index 10 separates date and time; a space there becomes the T of the ISO
    // form.
    if (t.size() > 10 && t[10] == QLatin1Char(' '))
        t[10] = QLatin1Char('T');
    QDateTime when = QDateTime::fromString(t, Qt::ISODate);
    // A time without a zone is read as local. One with an offset or in UTC is converted, so that
    // it compares properly with the current time, and unreadable text gives an invalid QDateTime.
    if (when.isValid() && when.timeSpec() == Qt::LocalTime)
        return when;
    return when.isValid() ? when.toLocalTime() : QDateTime();
}

// The message is settled in a fixed order: a live message replaces the stored one, an empty one on
// a due task becomes the preparing text, and status 1 overrides both. A task due at 08:00 with no
// message shows as preparing at 08:05.
Json PublishTaskPage::displayedTask(const Json& task, const Json& liveMessages, const QDateTime& now)
{
    // Works on a copy, and anything but a map counts as an empty task.
    Json t = task.is_object() ? task : Json::object();
    if (const Json* live = json::find(liveMessages, json::s(messageKey(t))))
        t["msg"] = json::toText(*live).value_or("");
    // A time that does not read counts as not yet due.
    if (textOf(t, "msg").empty()) {
        const QDateTime when = sendTimeOf(t);
        if (when.isValid() && when < now)
            t["msg"] = json::s(kPreparing);
    }
    if (intOf(t, "status") == 1)
        t["msg"] = json::s(kDone);
    return t;
}

Json PublishTaskPage::statusFilter() const
{
    // The pending tab covers -1 and 0, the finished tab 1. Searches and deletions both send this,
    // so deleting all in one tab is confined to that tab's statuses.
    return state_.tab == 0 ? Json::array({-1, 0}) : Json::array({1});
}

QCoro::Task<> PublishTaskPage::open()
{
    QPointer<PublishTaskPage> self(this);
    showLoadingOverlay();
    // Kept in a variable and awaited after the page, so both requests are under way together.
    QCoro::Task<> log = pollLog(); // runs beside the first page
    const bool loaded = co_await loadPublishTaskPage(false);
    co_await log;
    if (!self)
        co_return;
    render();
    // A load that failed or was outdated does not close the overlay here.
    if (loaded)
        closeLoadingOverlay();
    logTimer_.start();
}

QCoro::Task<bool> PublishTaskPage::loadPublishTaskPage(bool reset)
{
    // With restart the list is read from its first page; otherwise the next page is appended.
    PagedList::Request request{.restart = reset, .failText = QStringLiteral("发布任务读取失败")};
    // The old rows are given up only when a load from the first page really starts. The typed text
    // is frozen into listFilter at that moment, so later pages belong to the same search even if
    // the user types on.
    request.started = [this](const PagedList::Ticket& t) {
        if (!t.fromStart)
            return;
        state_.rows = Json::array();
        state_.selection.clear();
        state_.selection.setSearchedKeyword(state_.search);
        state_.listFilter = state_.search;
    };
    request.send = [this](std::int64_t page) {
        return rpcArticlePublishSearch(publishTaskSearchArgs(page, intOf(args_, "gid"), statusFilter(), state_.listFilter));
    };
    request.take = [this](const Json& reply, const PagedList::Ticket&) -> std::optional<Json> {
        Json added = Json::array();
        QSet<std::int64_t> known;
        for (const Json& r : state_.rows)
            known.insert(intOf(r, "id"));
        // A list that shifted between pages sends a task again: it keeps its first row.
        for (const Json& r : listOf(reply, "publish_list"))
            if (r.is_object() && intOf(r, "id") > 0 && !known.contains(intOf(r, "id"))) {
                // Recorded at once, so a task sent twice within one reply is also added only once.
                // If page one held 11 and 12 and page two brings 12 and 13, only 13 is appended.
                known.insert(intOf(r, "id"));
                state_.rows.push_back(r);
                added.push_back(r);
            }
        // The rows are the page's own: the list only counts. A page that adds none although the total says more
        // counts as failed, so a backend that reports more but sends none is not asked again and again.
        return added;
    };
    // The outcome is examined before any member is used, since the page can be gone after this
    // wait.
    const PagedList::Outcome o = co_await state_.paging.load(this, std::move(request));
    // Not sent, gone, or outdated by a newer reload, which owns the list.
    if (o.kind != PagedList::Outcome::Loaded && o.kind != PagedList::Outcome::Failed)
        co_return false;
    // Also runs after a failure, so rows read earlier stay on show.
    render();
    co_return o.loaded();
}

QCoro::Task<> PublishTaskPage::openTab(int tab)
{
    QPointer<PublishTaskPage> self(this);
    state_.tab = tab == 0 ? 0 : 1;
    // Lights the chosen tab before the reply is there.
    render();
    showLoadingOverlay();
    const bool ok = co_await loadPublishTaskPage(true);
    // ok is false when a newer reload has overtaken this one, so a slow first tap does not close
    // the overlay of the second.
    if (self && ok)
        closeLoadingOverlay();
}

// Reloads the current tab from its first page, which is what takes the typed text over as the
// filter.
QCoro::Task<> PublishTaskPage::searchTasks() { return openTab(state_.tab); }

QCoro::Task<> PublishTaskPage::pollLog()
{
    QPointer<PublishTaskPage> self(this);
    // A timer tick that arrives while a reply is still awaited is dropped, so polls do not pile up
    // when the server is slow.
    if (state_.logBusy)
        co_return;
    state_.logBusy = true;
    Json reply = co_await rpcArticlePublishLog();
    // logBusy belongs to the page, so it can be reset only once the page is known to exist.
    if (!self)
        co_return;
    state_.logBusy = false;
    // A failed poll keeps the last messages.
    if (const Json* live = isOk(reply) ? json::find(reply, "cron_msg") : nullptr; live && live->is_object()) {
        // Replaces the whole map, so messages the server no longer sends are not laid over rows
        // again. The redraw also re-evaluates which tasks have become due.
        state_.liveMessages = mapOf(reply, "cron_msg");
        render();
    }
}

QCoro::Task<> PublishTaskPage::retryAllFailed()
{
    QPointer<PublishTaskPage> self(this);
    const Json request = retryArgs(0);
    QCoro::Task<Json> call = rpcArticlePublishRetry(request);
    // The form stays up while the first page is read again.
    QCoro::Task<std::optional<Json>> step =
        requestBehindLoading(this, std::move(call), LoadingStep{.failText = QStringLiteral("重试失败"), .keepOpen = true});
    const std::optional<Json> reply = co_await step;
    if (!reply)
        co_return;
    const bool ok = co_await loadPublishTaskPage(true);
    if (!self)
        co_return;
    if (ok)
        closeLoadingOverlay();
    state_.liveMessages = Json::object();
    render();
}

// Takes deleted tasks out of the local list without reading it again, and lowers the total for
// each, because render() compares the row count with that total to decide whether more is to come.
void PublishTaskPage::dropRows(const std::function<bool(const Json&)>& removed)
{
    Json kept = Json::array();
    const std::uint64_t stamp = state_.paging.stamp();
    for (const Json& r : state_.rows) {
        if (removed(r))
            state_.paging.lowerTotal(stamp);
        else
            kept.push_back(r);
    }
    state_.rows = kept;
    // Ticks of rows that are gone would reach tasks the user no longer sees.
    state_.selection.retain(state_.rows);
}

QCoro::Task<> PublishTaskPage::bulkRemove(bool draft)
{
    QPointer<PublishTaskPage> self(this);
    // An empty selection stops here, before any question or request.
    if (state_.selection.isEmpty()) {
        showInfoToast(QStringLiteral("请选择任务"));
        co_return;
    }
    const QString what = state_.tab == 0 ? QStringLiteral("任务") : QStringLiteral("日志");
    ConfirmDialogOptions o;
    if (draft) {
        o.title = QStringLiteral("放回草稿");
        o.message = QStringLiteral("删除发布任务并将文章放回草稿");
    } else {
        o.title = QStringLiteral("删除") + what;
        o.message = QStringLiteral("此操作无法撤销，是否确认删除选中") + what + QStringLiteral("？");
    }
    const bool confirmed = co_await askConfirmation(this, o);
    if (!self || !confirmed)
        co_return;
    // A copy, because ticks may change while the request is under way. The rows dropped afterwards
    // must be those that were sent, not those ticked by then.
    const Selection chosen = state_.selection;
    // Sends listFilter and not the text in the search field: "select all" has to mean the list on
    // show, not a search that was typed but never run.
    Json request = Json{{"gid", intOf(args_, "gid")},
                        {"keywords", json::s(state_.listFilter)},
                        {"status", statusFilter()},
                        {"draft", draft}};
    chosen.addTo(request);
    QCoro::Task<Json> call = rpcArticlePublishDelete(request);
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(this, std::move(call), QStringLiteral("操作失败"));
    const std::optional<Json> reply = co_await step;
    if (!reply)
        co_return;
    // chosen can be captured by reference because dropRows() finishes before this coroutine goes
    // on.
    dropRows([&chosen](const Json& r) { return chosen.isSelected(r); });
    render();
}

QCoro::Task<> PublishTaskPage::retryTask(std::int64_t id)
{
    const Json request = retryArgs(id);
    QCoro::Task<Json> call = rpcArticlePublishRetry(request);
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(this, std::move(call), QStringLiteral("重试失败"));
    const std::optional<Json> reply = co_await step;
    if (!reply)
        co_return;
    // The row is looked up by id after the wait, as the list may have been reloaded meanwhile. If
    // it is no longer there, nothing changes.
    for (Json& r : state_.rows)
        if (intOf(r, "id") == id) {
            // Both messages have to go: displayedTask() would lay the live one over the row again,
            // and the row's own text would stay otherwise. A failed task whose time has passed
            // then has status 0 and no message, so the next render() shows it as preparing with
            // the spinner.
            state_.liveMessages.erase(json::s(messageKey(r)));
            r["status"] = 0;
            r["msg"] = "";
        }
    render();
}

QCoro::Task<> PublishTaskPage::removeTask(std::int64_t id, bool draft)
{
    QPointer<PublishTaskPage> self(this);
    // One task is asked about as a selection is.
    ConfirmDialogOptions o;
    if (draft) {
        o.title = QStringLiteral("放回草稿");
        o.message = QStringLiteral("删除此发布任务并将文章放回草稿");
    } else {
        o.title = QStringLiteral("删除任务");
        o.message = QStringLiteral("此操作无法撤销，是否确认删除此任务？");
    }
    const bool confirmed = co_await askConfirmation(this, o);
    if (!self || !confirmed)
        co_return;
    // Names one id and the current tab's statuses, and leaves the ticks of other rows out of the
    // request.
    const Json request = rowDeleteArgs(id, statusFilter(), draft);
    QCoro::Task<Json> call = rpcArticlePublishDelete(request);
    LoadingStep removing{.failText = QStringLiteral("操作失败"), .loadingText = draft ? QString() : QStringLiteral("删除任务")};
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(this, std::move(call), std::move(removing));
    const std::optional<Json> reply = co_await step;
    if (!reply)
        co_return;
    // Also removes the row's tick, since dropRows() reduces the selection to the rows that remain.
    dropRows([id](const Json& r) { return intOf(r, "id") == id; });
    render();
}

void PublishTaskPage::toggleRow(const Json& task)
{
    state_.selection.toggle(task);
    render();
}

void PublishTaskPage::setCheckAll(bool on)
{
    // Saved across clear() and put back, so the selection stays tied to the search that filled the
    // list.
    const QString keyword = state_.selection.keyword();
    state_.selection.clear();
    state_.selection.setSearchedKeyword(keyword);
    // Starts from an empty selection, so single ticks and exceptions made earlier do not survive
    // in either direction.
    if (on)
        state_.selection.toggleAll();
    render();
}

QList<QWidget*> PublishTaskPage::rowWidgets() const { return list_->rows(); }

// Rows are keyed by their id as decimal text; render() uses the same form.
QWidget* PublishTaskPage::rowFor(std::int64_t id) const { return list_->rowFor(std::to_string(id)); }

void PublishTaskPage::render()
{
    if (scaffold())
        scaffold()->setTitle(title());
    setChosenLook(pendingTab_, state_.tab == 0);
    setChosenLook(doneTab_, state_.tab == 1);
    deleteButton_->setText(state_.tab == 0 ? QStringLiteral("删除任务") : QStringLiteral("删除日志"));
    retryAllButton_->setVisible(state_.tab == 0);
    count_->setText(QStringLiteral("共发现 %1/%2 个任务").arg(state_.rows.size()).arg(state_.paging.total()));
    // Taken once, so all rows are judged against the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    Json shown = Json::array();
    for (Json& r : state_.rows) {
        // The derived task is written back into state_.rows, so a message stays with its row after
        // the live map has dropped it, until something replaces or clears it.
        r = displayedTask(r, state_.liveMessages, now);
        shown.push_back(r);
    }
    // Has to come before the loop below, which expects a widget for each shown task.
    list_->sync(shown);
    for (const Json& r : shown)
        if (auto* row = dynamic_cast<PublishTaskRow*>(list_->rowFor(std::to_string(intOf(r, "id")))))
            row->showTask(r, state_.selection.isSelected(r));
    // With everything selected and one row unticked this box is empty, although the other rows
    // stay selected.
    checkAll_->setValue(state_.selection.checkAll() && state_.selection.uncheckIds().empty());
    empty_->setVisible(state_.rows.empty());
    list_->setVisible(!state_.rows.empty());
    // 20 rows of 50 show the loading line, 50 of 50 or an empty list do not.
    trailing_->setVisible(!state_.rows.empty() && std::int64_t(state_.rows.size()) < state_.paging.total());
    // Comes last, because the marker's visibility and the row count must be settled before the
    // watcher looks at them.
    endWatch_->check();
}

void PublishTaskPage::maybeLoadMore()
{
    // These tests end the cycle of render() and loading: no second request while one runs, none
    // after a failure until the user scrolls, none for an empty list, and none once all tasks are
    // here or the marker is out of view. A first page too short to fill the view is thus followed
    // by the next without scrolling.
    if (state_.paging.busy() || state_.paging.loadMoreFailed() || state_.rows.empty() ||
        std::int64_t(state_.rows.size()) >= state_.paging.total() || !endWatch_->endInView())
        return;
    // The result is dropped: a failed page is remembered in state_.paging, where the tests above
    // find it.
    launch([self = QPointer(this)]() -> QCoro::Task<> {
        if (self)
            co_await self->loadPublishTaskPage(false);
    });
}
