/*
 * Shows the keywords of one library, or those matching a search, as a paged list with tick boxes,
 * a side panel for one selected keyword and a bottom bar for the ticked ones. User actions change
 * state_ and then call render(), which copies the state into the widgets. A first-page load clears
 * the rows and fixes the filter; pages asked for at the end of the list are appended. Bulk
 * requests carry the ticks plus that filter, while side panel requests name a single id. Callbacks
 * hold the page through a QPointer, since it can be closed while a request or dialog is open.
 */
#include "libraries/KeywordListPage.h"

#include "articles/AiWritingDialog.h"
#include "articles/AiWritingSettingsDialog.h"
#include "core/LibraryRpc.h"
#include "libraries/AddKeywordsDialog.h"
#include "shell/Navigator.h"
#include "ui/ConfirmDialogs.h"
#include "ui/DialogLayer.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FormCheckbox.h"
#include "ui/FormTextField.h"
#include "ui/FramedBox.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/PageBottomBar.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
constexpr int kRowMaxWidth = 800;
constexpr int kKeywordListRowHeight = 40;
constexpr int kSideWidth = 260;
constexpr int kSideNameSize = 20;
const QMargins kKeywordListRowPadding{10, 0, 10, 0};
const QMargins kSidePadding{15, 15, 15, 15};

// A plain bar is drawn as the full-width one, so "a|b" shows as "a｜b". This is for display only:
// requests and keywordsOf() work on the raw name.
QString shownName(const Json& keyword)
{
    return qtextOf(keyword, "name").replace(QLatin1Char('|'), QStringLiteral("｜"));
}

// One keyword: tick box, name, and the article count at the end (a tap there opens its articles).
class KeywordRow : public QWidget {
public:
    // All three get the id of the row's current record. An empty function is skipped.
    struct Actions {
        std::function<void(std::int64_t)> tick, select, articles;
    };
    KeywordRow(const Json& record, Actions actions) : actions_(std::move(actions))
    {
        setObjectName(QStringLiteral("keywordRow"));
        setCursor(Qt::PointingHandCursor);
        auto* inner = new QWidget;
        auto* row = new QHBoxLayout(inner);
        row->setContentsMargins(kKeywordListRowPadding);
        row->setSpacing(st::gapItem);
        FormCheckboxOptions co;
        // The new value is ignored: the page flips the id in its Selection and render() writes the
        // result back through showState(), so the Selection alone decides what is ticked.
        co.onChange = [this](bool) {
            if (actions_.tick)
                actions_.tick(id_);
        };
        box_ = new FormCheckbox(co);
        box_->setObjectName(QStringLiteral("keywordBox"));
        row->addWidget(box_);
        name_ = buildPlainText(QString(), {.color = st::black87, .maxLines = 1});
        name_->setObjectName(QStringLiteral("keywordName"));
        row->addWidget(name_, 1, Qt::AlignVCenter);
        count_ = buildPlainText(QString(), {.color = st::indigo, .maxLines = 1});
        count_->setProperty("role", QStringLiteral("articleCount"));
        count_->setTapAction([this] {
            if (actions_.articles)
                actions_.articles(id_);
        });
        row->addWidget(count_, 0, Qt::AlignVCenter);
        frame_ = new FramedBox(inner, {}, this);
        // Comes last, because setRecord() writes into name_ and count_.
        setRecord(record);
    }
    // The grid also calls this to give an existing row a fresh record. The callbacks read id_ when
    // they fire, so they need no reconnecting.
    void setRecord(const Json& r)
    {
        id_ = intOf(r, "id");
        name_->setText(shownName(r));
        const std::int64_t n = intOf(r, "articles");
        // Zero articles leaves the number blank, while the tooltip still gives the 0.
        count_->setText(n > 0 ? QString::number(n) : QString());
        count_->setToolTip((QString::number(n) + QStringLiteral(" 篇文章")).toHtmlEscaped());
    }
    void showState(bool ticked, bool selected)
    {
        box_->setValue(ticked);
        frame_->setSelected(selected);
    }
    FormCheckbox* box() const { return box_; }

protected:
    void resizeEvent(QResizeEvent*) override { frame_->setGeometry(rect()); }
    // Qt sends the release to the widget that accepted the press. An ignored press would pass to
    // the parent and the row would not see its release.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // The release has to fall inside the row, so pressing and dragging off cancels the
        // selection.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && actions_.select)
            actions_.select(id_);
    }

private:
    Actions actions_;
    std::int64_t id_ = 0;
    FramedBox* frame_ = nullptr;
    FormCheckbox* box_ = nullptr;
    TextView* name_ = nullptr;
    TextView* count_ = nullptr;
};

// The side panel's requests name the one keyword, whatever the list's filter and ticks.
Json oneKeywordArgs(std::int64_t id, std::int64_t gid)
{
    // The delete and count calls also take selectionArgs(); here check_all is off and one id is
    // listed, so id 7 gives check_ids [7].
    return Json{{"check_all", false}, {"check_ids", Json::array({id})}, {"uncheck_ids", Json::array()}, {"gid", gid},
                {"keywords", ""}};
}

TextView* sideLink(const QString& text, const char* role, std::function<void()> tap, const QColor& color = st::indigo)
{
    TextView* v = buildPlainText(text, {.color = color, .maxLines = 1});
    v->setProperty("role", QString::fromLatin1(role));
    v->setPadding(QMargins(0, 4, 0, 4));
    v->setTapAction(std::move(tap));
    return v;
}

QWidget* barButton(const QString& text, const QString& tip, const char* name, std::function<void()> action,
                   const QColor& color = st::black87)
{
    QPushButton* b = buildSecondaryButton(text, std::move(action), color);
    b->setToolTip(tip.toHtmlEscaped());
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

// The leading :: picks the free functions; without it the names would mean the members being
// initialised.
KeywordListPage::Dialogs::Dialogs()
    : showAiWritingSettingsDialog(::showAiWritingSettingsDialog)
    , showAiWritingDialog(::showAiWritingDialog)
{
}

// A group that is not an object, null included, becomes an empty one. The page then has no add
// button and its title falls back to the search wording.
KeywordListPage::KeywordListPage(Json group, QString keyword, QWidget* parent)
    : Page(parent)
    , group_(group.is_object() ? std::move(group) : Json::object())
    , keyword_(std::move(keyword))
{
    // Both start from the member, as the parameter has been moved from. The first load copies
    // searchText into filter again.
    state_.searchText = keyword_;
    state_.filter = keyword_;
    QPointer<KeywordListPage> self(this);

    searchField_ = buildLibrarySearchField(QStringLiteral("搜索关键词..."), keyword_, [self](const QString& t) {
        if (self)
            self->state_.searchText = t;
    });
    IconButton* searchButton = buildLibrarySearchButton([self] {
        if (self)
            launch(self->searchKeywordList());
    });
    QList<QWidget*> actions{searchField_, searchButton};
    if (!group_.empty()) {
        QWidget* add = buildHeaderAction(icon::add, QStringLiteral("新增"), QStringLiteral("新增关键词"), [self] {
            if (self)
                launch(self->addKeywords());
        });
        add->setObjectName(QStringLiteral("addButton"));
        actions << add;
    }

    KeywordRow::Actions rowActions;
    rowActions.tick = [self](std::int64_t id) {
        if (self)
            self->toggleKeywordCheck(id);
    };
    rowActions.select = [self](std::int64_t id) {
        if (self)
            self->selectKeyword(id);
    };
    rowActions.articles = [self](std::int64_t id) {
        if (self)
            launch(self->openKeywordArticles(id));
    };

    auto* body = new QWidget;
    QHBoxLayout* lay = lay::row(body);
    stack_ = new QStackedWidget;
    empty_ = new EmptyPlaceholder(QStringLiteral("暂无关键词"));
    empty_->setObjectName(QStringLiteral("emptyPlaceholder"));
    // Index 0 is the placeholder and index 1 the cards. render() switches by these numbers, so the
    // order of the two addWidget() calls matters.
    stack_->addWidget(empty_);
    // One column up to an inner width of 800, more beyond that, each row 40 high. The cast in the
    // update callback holds because the make callback beside it builds nothing but KeywordRow.
    auto* grid = new LibraryCardGrid(kRowMaxWidth, [](int) { return kKeywordListRowHeight; },
        [rowActions](const Json& record) -> QWidget* { return new KeywordRow(record, rowActions); },
        [](QWidget* row, const Json& record) { static_cast<KeywordRow*>(row)->setRecord(record); });
    cards_ = new PagedCards(grid);
    cards_->keepBandWhileScrolled();
    // PagedCards emits this only while the last setMoreRemain() said that rows are outstanding.
    connect(cards_, &PagedCards::endInView, this, [self] {
        if (self)
            launch(self->loadNextPage());
    });
    stack_->addWidget(cards_);
    lay->addWidget(stack_, 1);

    side_ = new QWidget;
    side_->setObjectName(QStringLiteral("sidePanel"));
    side_->setFixedWidth(kSideWidth);
    auto* sideCol = new QVBoxLayout(side_);
    sideCol->setContentsMargins(kSidePadding);
    sideCol->setSpacing(st::gapRow);
    sideName_ = buildBoldText(QString(), {.maxLines = 0});
    sideName_->setObjectName(QStringLiteral("sideName"));
    sideName_->setPixelSize(kSideNameSize);
    sideCol->addWidget(sideName_);
    sideCol->addSpacing(st::gap);
    // The links read state_.selected when tapped, so picking another keyword needs no new links.
    sideCol->addWidget(sideLink(QStringLiteral("所有文章"), "sideArticles", [self] {
        if (self)
            launch(self->openKeywordArticles(intOf(self->state_.selected, "id")));
    }));
    sideCol->addWidget(sideLink(QStringLiteral("写文章"), "sideWrite", [self] {
        if (self)
            launch(self->writeArticlesForKeyword());
    }));
    sideCol->addWidget(sideLink(QStringLiteral("统计文章数量"), "sideCount", [self] {
        if (self)
            launch(self->countSelectedKeywordArticles());
    }));
    sideCol->addWidget(sideLink(QStringLiteral("删除"), "sideDelete", [self] {
        if (self)
            launch(self->confirmDeleteSelectedKeyword());
    }, st::red));
    sideCol->addStretch(1);
    side_->hide();
    lay->addWidget(side_);

    auto* bar = new PageBottomBar;
    bar->setObjectName(QStringLiteral("bottomBar"));
    bar->setFixedHeight(st::bottomBarHeight);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(st::barSideInset, 0, st::barSideInset, 0);
    barRow->setSpacing(st::gap);
    FormCheckboxOptions ao;
    ao.label = buildPlainText(QStringLiteral("全选"), {.color = st::black87, .maxLines = 1});
    // As with the rows, the box's own value is ignored and render() sets it from the Selection.
    ao.onChange = [self](bool) {
        if (self)
            self->toggleAllKeywords();
    };
    allBox_ = new FormCheckbox(ao);
    allBox_->setObjectName(QStringLiteral("allBox"));
    barRow->addWidget(allBox_);
    barRow->addStretch(1);
    barRow->addWidget(barButton(QStringLiteral("写文章"), QStringLiteral("通过所选关键词写文章"), "writeButton", [self] {
        if (self)
            launch(self->writeArticlesForTickedKeywords());
    }));
    barRow->addWidget(barButton(QStringLiteral("统计"), QStringLiteral("统计文章数量"), "countButton", [self] {
        if (self)
            launch(self->countTickedKeywordArticles());
    }));
    barRow->addWidget(barButton(QStringLiteral("删除"), QStringLiteral("删除所选关键词"), "deleteButton", [self] {
        if (self)
            launch(self->confirmDeleteKeywords());
    }, st::red));

    PageScaffoldOptions o;
    o.title = title();
    o.actions = actions;
    o.bottomBar = bar;
    // False means "not found empty". The page result below starts the same way, and
    // updateEmptyFlag() later replaces both together.
    o.popResult = Json(false);
    frame(body, o);
    setPageResult(Json(false));
    // Started last, because the load leads to render(), which touches cards_, allBox_, stack_,
    // side_ and sideName_.
    launch(open());
}

QString KeywordListPage::title() const
{
    const QString name = qtextOf(group_, "name");
    return name.isEmpty() ? QStringLiteral("搜索结果") : name;
}

QList<QWidget*> KeywordListPage::rowWidgets() const
{
    return cards_->grid()->rows();
}

QWidget* KeywordListPage::rowFor(std::int64_t id) const
{
    // The grid looks rows up by text, so the id goes in as a decimal string, the same form
    // toggleKeywordCheck() gives the Selection.
    return cards_->grid()->rowFor(std::to_string(id));
}

int KeywordListPage::indexOf(std::int64_t id) const
{
    // Looks at loaded rows only, so -1 can also mean a keyword on a page not fetched yet or
    // outside the filter.
    for (size_t i = 0; i < state_.rows.size(); ++i)
        if (intOf(state_.rows[i], "id") == id)
            return int(i);
    return -1;
}

QStringList KeywordListPage::keywordsOf(const QString& name)
{
    // Either bar separates, so "a||b｜c" gives a, b and c, and a name made of bars alone gives an
    // empty list. Being static, the pattern is built once.
    static const QRegularExpression bars(QStringLiteral("[|｜]"));
    return name.split(bars, Qt::SkipEmptyParts);
}

QCoro::Task<> KeywordListPage::open()
{
    QPointer<KeywordListPage> self(this);
    // The lambda is itself a coroutine and reads its captured self while running, so the function
    // object has to outlive the load. It lives in this coroutine's frame.
    std::function<QCoro::Task<bool>()> load = [self]() -> QCoro::Task<bool> { return self->loadKeywordPage(true); };
    // True means only that the page still exists, even if the load failed. loadKeywordPage()
    // renders just while the page is visible, so this render() covers one not shown yet.
    if (co_await loadUnderOverlay(this, load))
        render();
}

// Takes no overlay, unlike open(): the loading cell at the end of the list already shows that more
// is coming.
QCoro::Task<> KeywordListPage::loadNextPage()
{
    QPointer<KeywordListPage> self(this);
    co_await loadKeywordPage();
}

// Returns false only for a failed request. A stale or unsent load returns true and leaves the
// empty flag and the widgets as they are.
QCoro::Task<bool> KeywordListPage::loadKeywordPage(bool reset)
{
    QPointer<KeywordListPage> self(this);
    if (reset) {
        // Cleared before the request, because loadLibraryPage() appends to whatever rows holds.
        state_.rows = Json::array();
        // Text typed later waits in searchText, so next pages and bulk requests keep to the list
        // that was loaded. With "tea" loaded and "teapot" typed but not searched, page 2 still
        // asks for "tea".
        state_.filter = state_.searchText;
        state_.selection.setSearchedKeyword(state_.filter);
    }
    const std::int64_t gid = intOf(group_, "id");
    const std::string keyword = json::s(state_.filter);
    // The request keeps its own copies of gid and keyword; the paging calls it with the page
    // number to fetch.
    LibraryPageRequest what{[gid, keyword](std::int64_t page) {
        return rpcArticleKeywordSearch(Json{{"gid", gid}, {"page", page}, {"keywords", keyword}});
    }, "keyword_list"};
    QCoro::Task<LibraryPageLoad> loading = loadLibraryPage(this, state_.paging, state_.rows, reset, std::move(what));
    const LibraryPageLoad load = co_await loading;
    if (!load.reply)
        co_return !load.failed;
    if (reset)
        updateEmptyFlag();
    if (isVisible())
        render();
    co_return true;
}

void KeywordListPage::updateEmptyFlag()
{
    // A search result says nothing about the library as a whole.
    if (intOf(group_, "id") <= 0 || !state_.filter.isEmpty())
        return;
    state_.empty = state_.paging.total() < 1;
    setPageResult(Json(state_.empty));
    // The scaffold got its own copy of the result from the constructor's options, so it is updated
    // along with the page's.
    if (scaffold())
        scaffold()->setPopResult(Json(state_.empty));
}

QCoro::Task<> KeywordListPage::searchKeywordList()
{
    QPointer<KeywordListPage> self(this);
    co_await open();
}

void KeywordListPage::toggleKeywordCheck(std::int64_t id)
{
    state_.selection.toggle(std::to_string(id));
    render();
}

void KeywordListPage::toggleAllKeywords()
{
    state_.selection.toggleAll();
    render();
}

void KeywordListPage::selectKeyword(std::int64_t id)
{
    const int at = indexOf(id);
    if (at < 0)
        return;
    // A copy, not an index, so the panel keeps its keyword even after a new search drops the row.
    state_.selected = state_.rows[at];
    render();
}

bool KeywordListPage::guardSelection()
{
    const Selection& s = state_.selection;
    // Having everything ticked counts as a selection although no id is listed, so checkIds() alone
    // cannot decide.
    if (!s.checkAll() && s.checkIds().empty() && s.uncheckIds().empty()) {
        showInfoToast(QStringLiteral("请选择关键词"));
        return false;
    }
    return true;
}

// Uses filter and not searchText, so a request over all ticked keywords covers the list that was
// loaded, not words typed since.
Json KeywordListPage::selectionArgs() const
{
    Json args = Json::object();
    state_.selection.addTo(args);
    args["gid"] = intOf(group_, "id");
    args["keywords"] = json::s(state_.filter);
    return args;
}

// Takes rows out locally after a deletion, without a reload. The total drops by the same number: 3
// gone from 100 loaded of 250 leaves 97 of 247, which keeps the count line in step.
void KeywordListPage::removeRows(const std::function<bool(const Json&)>& gone)
{
    Json kept = Json::array();
    int removed = 0;
    for (const Json& r : state_.rows) {
        if (gone(r))
            ++removed;
        else
            kept.push_back(r);
    }
    state_.rows = std::move(kept);
    if (removed > 0)
        state_.paging.setTotal(state_.paging.total() - removed, state_.paging.stamp());
}

QCoro::Task<> KeywordListPage::confirmDeleteKeywords()
{
    QPointer<KeywordListPage> self(this);
    if (!guardSelection())
        co_return;
    ConfirmDialogOptions o;
    o.title = QStringLiteral("删除关键词");
    o.message = QStringLiteral("此操作无法撤销，是否确认删除选中关键词？");
    DialogAction confirm = [self](DialogSheet* sheet) {
        if (self)
            launch(self->deleteTickedKeywords(sheet));
    };
    co_await showConfirmDialog(this, confirm, o);
}

QCoro::Task<> KeywordListPage::deleteTickedKeywords(QPointer<DialogSheet> sheet)
{
    QPointer<KeywordListPage> self(this);
    // The confirm dialog is closed before the request starts. The QPointer and isFinished() cover
    // a sheet that is already gone or done.
    if (sheet && !sheet->isFinished())
        sheet->finish(Json(true));
    // A copy, so ticks changed while the request runs do not alter which rows are removed
    // afterwards.
    const Selection sent = state_.selection;
    Json args = selectionArgs();
    QCoro::Task<Json> call = rpcArticleKeywordDelete(std::move(args));
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(this, std::move(call));
    // Without a reply the rows, the ticks and the selected keyword all stay as they were.
    if (!co_await step)
        co_return;
    removeRows([&sent](const Json& r) { return sent.isSelected(r); });
    updateEmptyFlag();
    // The ids named rows that are gone: a later bulk action starts from nothing.
    state_.selection.clear();
    state_.selected = Json::object();
    render();
}

QCoro::Task<> KeywordListPage::countTickedKeywordArticles()
{
    QPointer<KeywordListPage> self(this);
    if (!guardSelection())
        co_return;
    Json args = selectionArgs();
    QCoro::Task<Json> call = rpcArticleKeywordArticles(std::move(args));
    QCoro::Task<std::optional<Json>> step =
        requestBehindLoading(this, std::move(call), LoadingStep{.loadingText = QStringLiteral("统计文章")});
    if (!co_await step)
        co_return;
    // The bulk reply is only tested for presence; the new numbers reach the rows by loading page 1
    // again.
    co_await loadKeywordPage(true);
}

QCoro::Task<> KeywordListPage::writeArticlesForTickedKeywords()
{
    QPointer<KeywordListPage> self(this);
    if (!guardSelection())
        co_return;
    const QString dialogTitle = QStringLiteral("关键词写文章");
    const QStringList noKeys;
    const QString noScript;
    std::optional<Json> result = co_await dialogs.showAiWritingSettingsDialog(this, dialogTitle, 0, noKeys, noScript);
    // The page may have been closed while the dialog was open. A result that is missing or not an
    // object also ends here, before anything is sent.
    if (!self || !result || !result->is_object())
        co_return;
    // Built after the dialog, so the selection of this moment is sent, with the chosen settings
    // added to the same object.
    Json args = selectionArgs();
    args["api_id"] = intOf(*result, "api_id");
    args["cate_keys"] = listOf(*result, "cate_keys");
    // Both publish and script go out as text, whatever type the dialog gave them.
    args["publish"] = settingText(*result, "publish");
    args["script"] = settingText(*result, "script");
    QCoro::Task<Json> call = rpcArticleKeywordWrite(std::move(args));
    // The count of added tasks takes the loading form's place.
    LoadingStep adding{.failAsInfo = true, .keepOpen = true, .loadingText = QStringLiteral("正在添加写作任务")};
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(this, std::move(call), std::move(adding));
    const std::optional<Json> reply = co_await step;
    if (!reply)
        co_return;
    showInfoToast(QStringLiteral("已成功添加") + QString::number(intOf(*reply, "total")) + QStringLiteral("个写作任务"));
}

QCoro::Task<> KeywordListPage::openKeywordArticles(std::int64_t id)
{
    QPointer<KeywordListPage> self(this);
    Navigator* nav = Navigator::current();
    const int at = indexOf(id);
    // The id can come from a row or from the side panel, whose keyword may no longer be among the
    // rows, so state_.selected is the fallback. The test below rejects it if it is a different
    // keyword.
    const Json keyword = at >= 0 ? state_.rows[at] : state_.selected;
    if (!nav || intOf(keyword, "id") != id || id == 0)
        co_return;
    Json args = Json{{"title", json::s(QStringLiteral("关键词：") + qtextOf(keyword, "name"))}, {"keyword_id", id}};
    const QString route = QStringLiteral("/article");
    co_await nav->push(route, std::move(args));
}

QCoro::Task<> KeywordListPage::writeArticlesForKeyword()
{
    QPointer<KeywordListPage> self(this);
    if (state_.selected.empty())
        co_return;
    Json keywords = Json::array();
    // A name such as "a|b" becomes two entries, "a" and "b".
    for (const QString& k : keywordsOf(qtextOf(state_.selected, "name")))
        keywords.push_back(json::s(k));
    Json args = Json{{"keywords", keywords}};
    co_await dialogs.showAiWritingDialog(this, args);
}

// Unlike the bulk count, this patches the one number in place and reloads nothing.
QCoro::Task<> KeywordListPage::countSelectedKeywordArticles()
{
    QPointer<KeywordListPage> self(this);
    const std::int64_t id = intOf(state_.selected, "id");
    if (!id)
        co_return;
    Json args = oneKeywordArgs(id, intOf(group_, "id"));
    QCoro::Task<Json> call = rpcArticleKeywordArticles(std::move(args));
    QCoro::Task<std::optional<Json>> step =
        requestBehindLoading(this, std::move(call), LoadingStep{.loadingText = QStringLiteral("统计文章")});
    const std::optional<Json> reply = co_await step;
    if (!reply)
        co_return;
    const std::int64_t n = intOf(*reply, "total");
    // Another keyword may have been picked, or the list reloaded, while the request ran. The
    // panel's copy and the row are therefore each matched against the id again.
    if (intOf(state_.selected, "id") == id)
        state_.selected["articles"] = n;
    if (const int at = indexOf(id); at >= 0)
        state_.rows[at]["articles"] = n;
    render();
}

QCoro::Task<> KeywordListPage::confirmDeleteSelectedKeyword()
{
    QPointer<KeywordListPage> self(this);
    const std::int64_t id = intOf(state_.selected, "id");
    if (!id)
        co_return;
    ConfirmDialogOptions o;
    o.title = QStringLiteral("删除关键词");
    o.message = QStringLiteral("是否删除关键词「") + qtextOf(state_.selected, "name") + QStringLiteral("」？");
    // The id is captured together with the message, so confirming deletes the keyword that was
    // named, even if another is selected by then.
    DialogAction confirm = [self, id](DialogSheet* sheet) {
        if (self)
            launch(self->deleteSelectedKeyword(sheet, id));
    };
    co_await showConfirmDialog(this, confirm, o);
}

QCoro::Task<> KeywordListPage::deleteSelectedKeyword(QPointer<DialogSheet> sheet, std::int64_t id)
{
    QPointer<KeywordListPage> self(this);
    if (sheet && !sheet->isFinished())
        sheet->finish(Json(true));
    Json args = oneKeywordArgs(id, intOf(group_, "id"));
    QCoro::Task<Json> call = rpcArticleKeywordDelete(std::move(args));
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(this, std::move(call));
    if (!co_await step)
        co_return;
    // Has to be asked before removeRows(), after which the row is gone in either case. A keyword
    // shown only in the panel has no row to count, so the total is lowered separately.
    const bool loaded = indexOf(id) >= 0;
    removeRows([id](const Json& r) { return intOf(r, "id") == id; });
    if (!loaded)
        state_.paging.lowerTotal(state_.paging.stamp());
    updateEmptyFlag();
    // A different keyword picked during the request keeps its panel.
    if (intOf(state_.selected, "id") == id)
        state_.selected = Json::object();
    render();
}

QCoro::Task<> KeywordListPage::addKeywords()
{
    QPointer<KeywordListPage> self(this);
    co_await showAddKeywordsDialog(this, intOf(group_, "id"));
    if (!self)
        co_return;
    // The dialog's result is not read, so page 1 is loaded again however the dialog was closed.
    co_await loadKeywordPage(true);
}

// sync() comes first, since the loop after it looks up the row widgets, and checkEnd() last, once
// the loading cell has been shown or hidden.
void KeywordListPage::render()
{
    cards_->grid()->sync(state_.rows);
    const std::int64_t selectedId = intOf(state_.selected, "id");
    // A record that has no widget is skipped. Testing selectedId first keeps an id of 0 from
    // marking a row when nothing is selected.
    for (const Json& r : state_.rows)
        if (auto* row = static_cast<KeywordRow*>(rowFor(intOf(r, "id"))))
            row->showState(state_.selection.isSelected(r), selectedId && intOf(r, "id") == selectedId);
    const Selection& s = state_.selection;
    // All ticked with even one exception shows this box empty.
    allBox_->setValue(s.checkAll() && s.uncheckIds().empty());
    cards_->setCountText(QStringLiteral("共发现 ") + QString::number(state_.rows.size()) + QStringLiteral("/")
                         + QString::number(state_.paging.total()) + QStringLiteral(" 个关键词"));
    // With 100 of 250 rows loaded the loading cell stays; at 250 it goes away.
    cards_->setMoreRemain(std::int64_t(state_.rows.size()) < state_.paging.total());
    stack_->setCurrentIndex(state_.rows.empty() ? 0 : 1);
    side_->setVisible(!state_.selected.empty());
    sideName_->setText(shownName(state_.selected));
    // A short page can leave the end cell in view with no scrolling to report it, so the check is
    // asked for outright.
    cards_->checkEnd();
}
