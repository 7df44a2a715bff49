/*
 * Shows code records page by page as editable rows and sends each change to the backend before the
 * page's own copy takes it over. The rows hold no page logic: their callbacks carry a record id to
 * the page, which looks up the record in state_.codes, makes the request and then changes that
 * list. render() turns the list and the paging totals into rows, count text and the choice between
 * grid and placeholder. Since requests suspend, a position found before one must be looked up
 * again by id afterwards.
 */
#include "libraries/CodeListPage.h"

#include "core/LibraryRpc.h"
#include "libraries/CodeInputDialog.h"
#include "ui/ConfirmDialogs.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/Form.h"
#include "ui/FormCheckbox.h"
#include "ui/FormTextField.h"
#include "ui/FramedBox.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
constexpr int kCellMaxWidth = 800;
constexpr int kCellHeight = 120;
constexpr int kCodeListHeaderIcon = 20;
constexpr int kCornerGap = 10;
constexpr int kIconInset = 6; // the corner icons' distance from the row's top and right edges
constexpr int kFirst = 9999; // "sort" of a code inserted first
const QMargins kPriorityPadding{6, 4, 8, 4};

// Only the exact number counts: 9999 means first, while 0 or 9998 does not.
bool isFirst(const Json& code)
{
    return intOf(code, "sort") == kFirst;
}

// The white box in the row's bottom-left corner that holds "优先插入"; its top-right corner is rounded.
class PriorityBox : public QWidget {
public:
    explicit PriorityBox(QWidget* content)
    {
        auto* lay = new QHBoxLayout(this);
        lay->setContentsMargins(kPriorityPadding);
        lay->addWidget(content);
    }

protected:
    // The outline runs clockwise from the bottom-left corner. In a box 90 wide, the straight top
    // edge ends at x = 82 and the curve meets the right side 8 pixels down; the other three
    // corners stay square against the row's edges.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF r = rect();
        const qreal rad = 8;
        path.moveTo(r.bottomLeft());
        path.lineTo(r.topLeft());
        path.lineTo(r.right() - rad, r.top());
        path.quadTo(r.topRight(), QPointF(r.right(), r.top() + rad));
        path.lineTo(r.bottomRight());
        path.closeSubpath();
        p.fillPath(path, st::white);
    }
};

// QAbstractScrollArea keeps its viewport margins protected; the row sets them on the field's editor.
struct EditorMargins : QPlainTextEdit {
    // Naming the member through EditorMargins gives access to the protected function, while the
    // pointer's type stays that of QAbstractScrollArea, so it can be called on a plain
    // QPlainTextEdit. No EditorMargins object is made and no cast is needed. The alias also picks
    // the QMargins overload over the one with four integers.
    static void set(QPlainTextEdit* edit, const QMargins& margins)
    {
        using Setter = void (QAbstractScrollArea::*)(const QMargins&);
        const Setter setter = &EditorMargins::setViewportMargins;
        (edit->*setter)(margins);
    }
};

// One code: its text in a 10-line field, "优先插入" in the bottom-left corner, delete and save at the top right.
class CodeRow : public QWidget {
public:
    // Each callback gets the id of the record and not its position, because rows are added and
    // removed while the page is open.
    struct Actions {
        std::function<void(std::int64_t)> remove;
        std::function<void(std::int64_t)> save;
        std::function<void(std::int64_t, bool)> toggle;
    };
    CodeRow(const Json& record, const Actions& actions)
        : id_(intOf(record, "id"))
    {
        setObjectName(QStringLiteral("codeRow"));
        form_ = new Form(this);
        FormTextFieldOptions fo;
        fo.hint = QStringLiteral("请输入代码");
        // The field gets the record's text here and nowhere else in the row. setRecord() changes
        // only the tick, so text that was typed but not yet saved is not overwritten when a kept
        // row receives its record again.
        fo.initialText = qtextOf(record, "content");
        fo.keepOwnText = true;
        fo.maxLines = 10;
        fo.padding = QMargins(10, 8, 60, 30);
        // Validation also captures the text: entered_ is written only when the text is not empty.
        // Call validate() and see it succeed before reading entered(), or the value may be empty
        // or from an earlier validation.
        fo.validator = [this](const QString& t) -> std::optional<QString> {
            if (t.isEmpty())
                return QStringLiteral("请输入代码");
            entered_ = t;
            return std::nullopt;
        };
        field_ = form_->add(new FormTextField(fo, this));
        field_->setObjectName(QStringLiteral("codeField"));
        TextView* label = buildPlainText(QStringLiteral("优先插入"), {.color = st::black, .maxLines = 1});
        label->setPixelSize(st::textSmall);
        const std::int64_t id = id_;
        FormCheckboxOptions co;
        co.value = isFirst(record);
        co.label = label;
        // The callback and the id are copied into the lambda, since the reference to actions is
        // only good during construction.
        co.onChange = [toggle = actions.toggle, id](bool v) { toggle(id, v); };
        box_ = new FormCheckbox(co);
        box_->setObjectName(QStringLiteral("priorityBox"));
        priority_ = new PriorityBox(box_);
        priority_->setParent(this);
        remove_ = new CornerButton(icon::deleteIcon, QStringLiteral("删除代码"), [r = actions.remove, id] { r(id); }, this);
        remove_->setProperty("role", QStringLiteral("deleteCode"));
        save_ = new CornerButton(icon::save, QStringLiteral("保存"), [s = actions.save, id] { s(id); }, this);
        save_->setProperty("role", QStringLiteral("saveCode"));
        shownFirst_ = isFirst(record);
        // The scroll bar starts below the corner icons.
        if (QPlainTextEdit* edit = field_->textEdit()) {
            // A spacer above the vertical scroll bar, as tall as the icon's inset, the icon itself
            // and 4 pixels of air.
            auto* gap = new QWidget;
            gap->setFixedHeight(kIconInset + save_->sizeHint().height() + 4);
            edit->addScrollBarWidget(gap, Qt::AlignTop);
        }
    }
    // The box shows what the backend has for the code.
    void setRecord(const Json& record) { showFirst(isFirst(record)); }
    // Used both for a fresh record and to undo a tick whose request was refused.
    void showFirst(bool first)
    {
        // The box's own tick may differ from what was given last (a refused change): give both in turn.
        box_->setValue(!first);
        box_->setValue(first);
        shownFirst_ = first;
    }
    bool validate() { return form_->validate(); }
    const QString& entered() const { return entered_; }
    FormCheckbox* box() const { return box_; }

protected:
    // Places everything by hand, and the order matters: the priority box needs its final size
    // before its position and the bottom margin are computed, and the delete icon is placed from
    // the save icon's left edge.
    void resizeEvent(QResizeEvent*) override
    {
        // Up to ten lines, but never past the cell: the box scrolls inside it.
        if (QWidget* edit = field_->textEdit())
            edit->setFixedHeight(height());
        field_->setGeometry(rect());
        priority_->adjustSize();
        // One pixel in from the left and bottom edges, so the white box does not paint over the
        // outermost line there.
        priority_->move(1, height() - priority_->height() - 1);
        save_->move(width() - save_->width() - kIconInset, kIconInset);
        remove_->move(save_->x() - kCornerGap - remove_->width(), kIconInset);
        // The text stops above "优先插入" and left of the icons, so neither covers a line.
        if (QPlainTextEdit* edit = field_->textEdit()) {
            const int frame = edit->frameWidth();
            // The frame already takes part of each distance, so it is subtracted, and qMax keeps a
            // margin from going negative. With icons 30 wide in a row of 800, save sits at 764 and
            // delete at 724, which gives a right margin of 80 less the frame.
            EditorMargins::set(edit, QMargins(0, 0, qMax(0, width() - remove_->x() + 4 - frame),
                                              qMax(0, priority_->height() + 2 - frame)));
        }
        // The field fills the whole row, so the box and the icons must be lifted above it to be
        // seen and clicked.
        priority_->raise();
        save_->raise();
        remove_->raise();
    }

private:
    std::int64_t id_;
    Form* form_ = nullptr;
    FormTextField* field_ = nullptr;
    FormCheckbox* box_ = nullptr;
    QWidget* priority_ = nullptr;
    CornerButton* remove_ = nullptr;
    CornerButton* save_ = nullptr;
    QString entered_;
    bool shownFirst_ = false;
};

// An update carries text and priority together. A caller that changes one of them must pass the
// stored value of the other, or it would be overwritten.
Json updateArgs(std::int64_t id, const std::string& content, int sort)
{
    return Json{{"id", id}, {"content", content}, {"sort", sort}};
}

} // namespace

// A group that is not an object becomes an empty object, so the later code can test group_.empty()
// and read fields without checking the type again.
CodeListPage::CodeListPage(Json group, QString keyword, QWidget* parent)
    : Page(parent)
    , group_(group.is_object() ? std::move(group) : Json::object())
{
    // Set before open() is launched at the end, because the first load already reads the keyword
    // from here.
    state_.searchText = keyword;
    QPointer<CodeListPage> self(this);

    searchField_ = buildLibrarySearchField(QStringLiteral("关键词搜索代码..."), keyword, [self](const QString& t) {
        if (self)
            self->state_.searchText = t;
    });
    IconButton* searchButton = buildIconButton(icon::search, [self] {
        if (self)
            launch(self->searchCodes());
    }, {.iconSize = kCodeListHeaderIcon, .tooltip = QStringLiteral("搜索")});
    searchButton->setObjectName(QStringLiteral("searchButton"));
    QList<QWidget*> actions{searchField_, searchButton};
    // Adding needs a group to add to, so a page opened for a search alone has no such button.
    if (!group_.empty()) {
        QWidget* add = buildHeaderAction(icon::add, QStringLiteral("插入代码"), QStringLiteral("插入代码"), [self] {
            if (self)
                launch(self->addEnteredCodes());
        });
        add->setObjectName(QStringLiteral("addButton"));
        actions << add;
    }

    stack_ = new QStackedWidget;
    empty_ = new EmptyPlaceholder(QStringLiteral("暂无代码，点击右上角导入代码。"));
    empty_->setObjectName(QStringLiteral("emptyPlaceholder"));
    // The order of the two addWidget calls fixes the indexes that render() uses: 0 is the
    // placeholder, 1 the cards.
    stack_->addWidget(empty_);
    // These callbacks are copied into each row and guard the page with a QPointer, so a late call
    // after the page is gone does nothing.
    CodeRow::Actions rowActions{
        [self](std::int64_t id) {
            if (self)
                launch(self->deleteCode(id));
        },
        [self](std::int64_t id) {
            if (self)
                launch(self->saveCode(id));
        },
        [self](std::int64_t id, bool first) {
            if (self)
                launch(self->toggleCodePriority(id, first));
        }};
    // The height does not depend on the width. The cast in the update function relies on the
    // builder beside it making nothing but CodeRow; change both together.
    auto* grid = new LibraryCardGrid(kCellMaxWidth, [](int) { return kCellHeight; },
        [rowActions](const Json& record) -> QWidget* { return new CodeRow(record, rowActions); },
        [](QWidget* row, const Json& record) { static_cast<CodeRow*>(row)->setRecord(record); });
    cards_ = new PagedCards(grid);
    connect(cards_, &PagedCards::endInView, this, [self] {
        if (self)
            launch(self->loadNextPage());
    });
    stack_->addWidget(cards_);

    PageScaffoldOptions o;
    o.title = title();
    o.actions = actions;
    frame(stack_, o);
    // Comes last because the load ends in render(), which needs the stack and the cards.
    launch(open());
}

QString CodeListPage::title() const
{
    const QString name = qtextOf(group_, "name");
    return name.isEmpty() ? QStringLiteral("搜索结果") : name;
}

QList<QWidget*> CodeListPage::rows() const
{
    return cards_->grid()->rows();
}

// The first load runs under the overlay. When it fails, render() is not called from here.
QCoro::Task<> CodeListPage::open()
{
    std::function<QCoro::Task<bool>()> load = [this] { return loadCodePage(true); };
    QCoro::Task<bool> loading = loadUnderOverlay(this, std::move(load));
    if (!co_await loading)
        co_return;
    render();
}

QCoro::Task<> CodeListPage::loadNextPage()
{
    QPointer<CodeListPage> self(this);
    co_await loadCodePage();
}

// Asks for one page and renders if a reply came. The result is true unless the load is marked as
// failed, so a load that ended with neither a reply nor a failure is not reported as an error.
QCoro::Task<bool> CodeListPage::loadCodePage(bool reset)
{
    // Group id and keyword are copied into the request function, so typing during the load cannot
    // change what this request asks for.
    const std::int64_t gid = intOf(group_, "id");
    const std::string keyword = json::s(state_.searchText);
    LibraryPageRequest what{[gid, keyword](std::int64_t page) {
        return rpcCodeSearch(Json{{"gid", gid}, {"page", page}, {"keyword", keyword}});
    }, "code_list"};
    QCoro::Task<LibraryPageLoad> loading = loadLibraryPage(this, state_.paging, state_.codes, reset, std::move(what));
    const LibraryPageLoad load = co_await loading;
    if (load.reply)
        render();
    co_return !load.failed;
}

// An empty search text leaves the current list alone. Otherwise the old rows are removed before
// the request, so hits for the previous keyword are not shown while the new ones load.
QCoro::Task<> CodeListPage::searchCodes()
{
    QPointer<CodeListPage> self(this);
    if (state_.searchText.isEmpty())
        co_return;
    state_.codes = Json::array();
    render();
    co_await loadCodePage(true);
}

// Gives -1 when the code is no longer in the list, which callers must check before indexing. The
// result holds only until the next co_await.
int CodeListPage::indexOf(std::int64_t id) const
{
    for (size_t i = 0; i < state_.codes.size(); ++i)
        if (intOf(state_.codes[i], "id") == id)
            return int(i);
    return -1;
}

// Rows are found by the id as decimal text: id 42 is looked up as "42".
QWidget* CodeListPage::rowOf(std::int64_t id) const
{
    return cards_->grid()->rowFor(std::to_string(id));
}

// Sends the row's validated text with the stored priority, so saving does not alter the tick. A
// missing row, a missing record or an empty text ends it before any request.
QCoro::Task<> CodeListPage::saveCode(std::int64_t id)
{
    QPointer<CodeListPage> self(this);
    auto* row = static_cast<CodeRow*>(rowOf(id));
    const int at = indexOf(id);
    if (!row || at < 0 || !row->validate())
        co_return;
    const std::string content = json::s(row->entered());
    Json args = updateArgs(id, content, int(intOf(state_.codes[at], "sort")));
    QCoro::Task<Json> call = rpcCodeUpdate(std::move(args));
    // The success message takes the loading form's place.
    QCoro::Task<std::optional<Json>> step =
        requestBehindLoading(this, std::move(call), LoadingStep{.keepOpen = true, .loadingText = QStringLiteral("保存代码")});
    // Without a reply the stored content stays as it was, while the row keeps what the user typed
    // for another try.
    if (!co_await step)
        co_return;
    showSuccessToast(QStringLiteral("已保存"));
    // Later requests of the row carry what the backend accepted.
    if (const int now = indexOf(id); now >= 0)
        state_.codes[now]["content"] = content;
}

// Sends the new priority with the stored text, not the text in the field, so ticking the box does
// not save unfinished typing. Ticked gives sort 9999, unticked gives 0.
QCoro::Task<> CodeListPage::toggleCodePriority(std::int64_t id, bool first)
{
    QPointer<CodeListPage> self(this);
    const int at = indexOf(id);
    if (at < 0)
        co_return;
    const int sort = first ? kFirst : 0;
    Json args = updateArgs(id, textOf(state_.codes[at], "content"), sort);
    QCoro::Task<Json> call = rpcCodeUpdate(std::move(args));
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(this, std::move(call), LoadingStep{.failAsInfo = true});
    const std::optional<Json> reply = co_await step;
    if (!self)
        co_return;
    // Looked up again because rows may have been added or removed during the request; the position
    // from before could now name another code.
    const int now = indexOf(id);
    if (!reply) {
        // The box goes back to what the backend has.
        if (auto* row = static_cast<CodeRow*>(rowOf(id)); row && now >= 0)
            row->showFirst(isFirst(state_.codes[now]));
        co_return;
    }
    if (now >= 0)
        state_.codes[now]["sort"] = sort;
    // Passes the new sort to the row through the grid. The code keeps its place in the list.
    render();
}

// Only asks. The confirm button starts confirmDelete() with the open sheet, so the question can
// stay on screen while the request runs.
QCoro::Task<> CodeListPage::deleteCode(std::int64_t id)
{
    QPointer<CodeListPage> self(this);
    ConfirmDialogOptions o;
    o.title = QStringLiteral("删除代码");
    o.message = QStringLiteral("确认删除当前代码？");
    DialogAction confirm = [self, id](DialogSheet* dialog) {
        if (self)
            launch(self->confirmDelete(dialog, id));
    };
    co_await showConfirmDialog(this, confirm, o);
}

// The sheet is held by a QPointer because it may be closed and destroyed before the reply comes. A
// failed request returns early, leaving both the row and the sheet as they are.
QCoro::Task<> CodeListPage::confirmDelete(QPointer<DialogSheet> sheet, std::int64_t id)
{
    QPointer<CodeListPage> self(this);
    Json args = Json{{"id", id}};
    QCoro::Task<Json> call = rpcCodeDelete(std::move(args));
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(this, std::move(call));
    if (!co_await step)
        co_return;
    if (const int at = indexOf(id); at >= 0)
        state_.codes.erase(state_.codes.begin() + at);
    render();
    // A sheet that has already finished must not be finished a second time.
    if (sheet && !sheet->isFinished())
        sheet->finish(Json(true));
}

QCoro::Task<> CodeListPage::addEnteredCodes()
{
    QPointer<CodeListPage> self(this);
    std::optional<Json> added = co_await showCodeInputDialog(this, intOf(group_, "id"));
    if (!self || !added)
        co_return;
    // The new codes go to the front in the order given, and the total grows by their number: with
    // 30 known and 2 added it becomes 32. The current stamp is passed along with the new total.
    state_.codes.insert(state_.codes.begin(), added->begin(), added->end());
    state_.paging.setTotal(state_.paging.total() + std::int64_t(added->size()), state_.paging.stamp());
    render();
}

// Brings all widgets in line with state_, so call it after a change to the codes or the total.
// More pages remain while fewer codes are held than the total says: 20 of 45 is true, 45 of 45 is
// false.
void CodeListPage::render()
{
    cards_->grid()->sync(state_.codes);
    cards_->setCountText(QStringLiteral("共发现 ") + QString::number(state_.paging.total()) + QStringLiteral(" 条代码"));
    cards_->setMoreRemain(std::int64_t(state_.codes.size()) < state_.paging.total());
    stack_->setCurrentIndex(state_.codes.empty() ? 0 : 1);
    // Last, so the check sees the new rows and the new remainder. A short list can have its end in
    // view without any scrolling, and the next page is then requested from here.
    cards_->checkEnd();
}
