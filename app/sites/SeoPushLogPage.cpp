/*
 * Shows the log of one push task as console text that grows page by page. Loads go through
 * loadSeoLogPage, which empties state_.lines when page 1 starts and appends the lines of each
 * accepted reply. render() compares state_.lines with shown_, adds only the new tail to the
 * document where it can, and ends with a check of the scroll position, which may ask for the next
 * page through loadMoreIfAtEnd. shown_ must change together with the document, or later appends
 * would land after the wrong text.
 */
#include "sites/SeoPushLogPage.h"

#include "core/SiteRpc.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/Overlay.h"
#include "ui/ScrollEnd.h"
#include "ui/SelectableText.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int firstCellWidth = 130;
constexpr int lineHeight = 22;
constexpr int textPx = 12;
constexpr QMargins kSeoPushLogBodyInsets{st::barSideInset, st::gap, st::barSideInset, st::barSideInset};
constexpr QMargins kTabPadding{14, 6, 14, 6};
constexpr int kConsoleSide = 10; // the console's text from its left and right edge
constexpr std::uint32_t refreshIcon = 0xE5D5;
const QColor consoleBg{0x1E, 0x1E, 0x1E};
const QColor lineGrey{0xBD, 0xBD, 0xBD};
const QColor lineRed{0xEF, 0x53, 0x50};

// One log line as a paragraph: the first cell, a tab to the second column, the rest; continuation lines of a
// long line wrap under the second column. Red when it is a warning.
void appendLine(QTextCursor& cur, const QString& line, bool first)
{
    const QStringList cells = SeoPushLogPage::cellsOf(line);
    // A line without two cells gets no paragraph, yet it still counts in state_.lines and shown_.
    if (cells.isEmpty())
        return;
    QTextBlockFormat bf;
    // The margin and the negative indent cancel out for the first line (130 - 130 = 0), while
    // wrapped lines start at 130, where the tab stop puts the second cell. All three must use the
    // same width.
    bf.setLeftMargin(firstCellWidth);
    bf.setTextIndent(-firstCellWidth);
    bf.setTabPositions({QTextOption::Tab(firstCellWidth, QTextOption::LeftTab)});
    bf.setLineHeight(lineHeight, QTextBlockFormat::MinimumHeight);
    QTextCharFormat cf;
    cf.setForeground(line.contains(QLatin1String("[warning]")) ? lineRed : lineGrey);
    // An empty document already has one block. Inserting another for the first line would leave a
    // blank paragraph on top.
    if (first)
        cur.setBlockFormat(bf);
    else
        cur.insertBlock(bf);
    cur.insertText(cells[0] + QLatin1Char('\t') + cells[1], cf);
}

Json logRequest(const Json& task, const QString& tab, int page)
{
    Json a = Json::object();
    a["seo_id"] = intOf(task, "id");
    a["base"] = tab.toStdString();
    a["page"] = page;
    return a;
}

} // namespace

// "a  b  c" gives "a" and "bc", since the later double spaces are dropped in the join. Of three
// spaces in a row the third stays: "a   b" gives "a" and " b".
QStringList SeoPushLogPage::cellsOf(const QString& line)
{
    const QStringList parts = line.split(QStringLiteral("  "));
    if (parts.size() < 2)
        return {};
    return {parts[0], parts.mid(1).join(QString())};
}

SeoPushLogPage::SeoPushLogPage(Json args, QWidget* parent)
    : Page(parent)
    , args_(args.is_object() ? std::move(args) : Json::object())
{
    QPointer<SeoPushLogPage> self(this);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(kSeoPushLogBodyInsets);
    col->setSpacing(st::gap);

    auto* top = new QHBoxLayout;
    auto* tabs = new QFrame;
    tabs->setObjectName(QStringLiteral("logTabs"));
    tabs->setFrameShape(QFrame::Box);
    QHBoxLayout* tl = lay::row(tabs);
    runTab_ = buildBoldText(QStringLiteral("执行日志"));
    bingTab_ = buildBoldText(QStringLiteral("必应URL"));
    for (TextView* t : {runTab_, bingTab_}) {
        t->setPadding(kTabPadding);
        t->setAutoFillBackground(true);
        tl->addWidget(t);
    }
    runTab_->setObjectName(QStringLiteral("tabRun"));
    bingTab_->setObjectName(QStringLiteral("tabBing"));
    runTab_->setTapAction([self] {
        if (self)
            launch(self->switchSeoLogTab(QStringLiteral("日志")));
    });
    bingTab_->setTapAction([self] {
        if (self)
            launch(self->switchSeoLogTab(QStringLiteral("必应")));
    });
    top->addWidget(tabs);
    top->addStretch(1);
    count_ = buildPlainText({}, {.color = st::black87, .maxLines = 1});
    count_->setObjectName(QStringLiteral("logCount"));
    top->addWidget(count_);
    col->addLayout(top);

    // The console panel.
    panel_ = new QStackedWidget;
    panel_->setAutoFillBackground(true);
    QPalette pal = panel_->palette();
    pal.setColor(QPalette::Window, consoleBg);
    pal.setColor(QPalette::Base, consoleBg);
    panel_->setPalette(pal);
    auto* emptyBox = new QWidget;
    auto* el = new QVBoxLayout(emptyBox);
    TextView* none = buildPlainText(QStringLiteral("暂无日志"), {.color = lineGrey, .maxLines = 1});
    none->setObjectName(QStringLiteral("noLog"));
    el->addWidget(none, 0, Qt::AlignTop | Qt::AlignHCenter);
    el->addStretch(1);
    view_ = new SelectableText;
    view_->setObjectName(QStringLiteral("logLines"));
    view_->setPixelSize(textPx);
    view_->setColor(lineGrey);
    // Room at the end of the list, and the console's margins at its sides.
    view_->setInnerMargins(QMargins(kConsoleSide, 0, kConsoleSide, lineHeight));
    endWatch_ = new ScrollEndWatch(view_, [self] {
        if (self)
            self->loadMoreIfAtEnd();
    }, this);
    endWatch_->setMargin(lineHeight);
    // render() picks these two by index: 0 is the empty notice, 1 the lines.
    panel_->addWidget(emptyBox);
    panel_->addWidget(view_);
    col->addWidget(panel_, 1);

    QWidget* refresh = buildIconLabelButton(icons::label(refreshIcon, 18, st::indigo), [self] {
        if (self)
            launch(self->reloadSeoLog());
    }, buildBoldText(QStringLiteral("刷新"), {.color = st::indigo}),
                                            {.padding = st::buttonPadding, .tooltip = QStringLiteral("刷新目录"),
                                             .gap = st::gapIcon});
    refresh->setProperty("role", QStringLiteral("refresh"));

    PageScaffoldOptions o;
    o.title = title();
    o.actions = QList<QWidget*>{refresh};
    frame(body, o);
    // Draws the tabs and the empty panel before the first reply. It uses the tabs, count_, view_,
    // panel_ and endWatch_, so it must come after all of them are made.
    render();
    launch(reloadSeoLog());
}

QString SeoPushLogPage::title() const
{
    return qtextOf(args_, "name") + QStringLiteral("-任务日志");
}

QWidget* SeoPushLogPage::tabButton(const QString& tab) const
{
    return tab == QStringLiteral("必应") ? bingTab_ : runTab_;
}

void SeoPushLogPage::render()
{
    for (TextView* t : {runTab_, bingTab_}) {
        // True for exactly one tab: bingTab_ when the state names "必应", runTab_ for any other
        // name.
        const bool on = (t == bingTab_) == (state_.tab == QStringLiteral("必应"));
        QPalette p = t->palette();
        p.setColor(QPalette::Window, on ? st::indigo : st::white);
        t->setPalette(p);
        t->setColor(on ? st::white : st::black87);
    }
    count_->setText(QStringLiteral("共发现 %1 条记录").arg(state_.paging.total()));
    // True when the view's lines are the start of the new ones: with [a, b] shown, [a, b, c] adds
    // just c, while [a, x] or an emptied list clears the view and starts over.
    const bool appends = shown_.size() <= state_.lines.size() && state_.lines.mid(0, shown_.size()) == shown_;
    if (!appends) {
        view_->clear();
        shown_.clear();
    }
    if (shown_.size() < state_.lines.size()) {
        // Appends go in at the end and keep the scroll position.
        QTextCursor cur(view_->document());
        cur.movePosition(QTextCursor::End);
        bool first = view_->document()->isEmpty();
        cur.beginEditBlock();
        for (qsizetype i = shown_.size(); i < state_.lines.size(); ++i) {
            appendLine(cur, state_.lines[i], first);
            // A skipped line leaves the document empty, so the next line still has to take over
            // its first block.
            first = first && SeoPushLogPage::cellsOf(state_.lines[i]).isEmpty();
        }
        cur.endEditBlock();
        shown_ = state_.lines;
    }
    panel_->setCurrentIndex(state_.lines.isEmpty() ? 0 : 1);
    // Comes last because it works on the finished content. When the end of a short list is already
    // in view, this is what leads to the next page without any scrolling.
    endWatch_->check();
}

// The result tells reloadSeoLog whether to close its overlay. A request that was not sent counts
// as true, an unsuccessful load as false.
QCoro::Task<bool> SeoPushLogPage::loadSeoLogPage(int page)
{
    PagedList::Request request{.restart = page == 1, .page = page, .failText = QStringLiteral("日志读取失败")};
    // A restart drops the old lines as the request starts, so lines of the other tab can't mix
    // with the new ones. Nothing is drawn here; the render() after the reply does that. Later
    // pages keep what is there.
    request.started = [this](const PagedList::Ticket& t) {
        if (!t.fromStart)
            return;
        state_.exhausted = false;
        state_.lines.clear();
    };
    request.send = [this](std::int64_t p) { return rpcSeoLogSearch(logRequest(args_, state_.tab, int(p))); };
    bool none = false;
    request.take = [this, &none](const Json& reply, const PagedList::Ticket&) -> std::optional<Json> {
        const Json* list = json::find(reply, "log_list");
        // A reply without a "log_list" array returns before none is set, so it is not taken for an
        // empty page.
        if (!list || !list->is_array())
            return std::nullopt;
        // An entry that gives no text becomes an empty string, which keeps the line count equal to
        // the number of entries received.
        for (const Json& l : *list)
            state_.lines << QString::fromStdString(json::toText(l).value_or(""));
        none = list->empty();
        // The lines are the page's own: the list only counts.
        return Json::array();
    };
    const PagedList::Outcome o = co_await state_.paging.load(this, std::move(request));
    if (o.kind == PagedList::Outcome::NotSent)
        co_return true;
    if (!o.loaded())
        co_return false;
    // With a total of 120, 100 lines held and an empty page, the missing 20 will not come. The
    // flag must be set before render(), whose end check would otherwise ask for yet another page,
    // again and again.
    if (none && state_.lines.size() < state_.paging.total())
        state_.exhausted = true;
    render();
    co_return true;
}

void SeoPushLogPage::loadMoreIfAtEnd()
{
    // With no lines there is no next page to ask for: the first one is the work of reloadSeoLog.
    if (state_.paging.busy() || state_.exhausted || state_.lines.isEmpty() ||
        state_.lines.size() >= state_.paging.total())
        return;
    if (!endWatch_->endInView())
        return;
    launch(loadNext());
}

QCoro::Task<> SeoPushLogPage::loadNext()
{
    // A failed page is asked again at the next check; an empty one is not (exhausted).
    state_.paging.retry();
    co_await loadSeoLogPage(int(state_.paging.nextPage()));
}

// The name is taken by value because the coroutine can outlive the caller's temporary string.
QCoro::Task<> SeoPushLogPage::switchSeoLogTab(QString tab)
{
    // Set before the reload, since the request reads state_.tab when it is built. Tapping the
    // current tab simply loads it again.
    state_.tab = tab;
    co_await reloadSeoLog();
}

QCoro::Task<> SeoPushLogPage::reloadSeoLog()
{
    QPointer<SeoPushLogPage> self(this);
    showLoadingOverlay();
    // Recolours the tabs at once, before the reply is there.
    render();
    const bool ok = co_await loadSeoLogPage(1);
    if (self && ok)
        closeLoadingOverlay();
}
