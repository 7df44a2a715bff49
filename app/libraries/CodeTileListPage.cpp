/*
 * Loads a whole list of entries in one request, shows them as tiles and passes editing on to
 * another route. The Config supplies the request, the texts, the routes and the names of the JSON
 * fields, so the code here knows no entry type. Loading replaces state_.rows, and render() then
 * brings the tiles in line with them. A tile hands over its complete record, and the page finds
 * the matching row by comparing whole records, both before the editor opens and after it closes.
 */
#include "libraries/CodeTileListPage.h"

#include "shell/Navigator.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FormTextField.h"
#include "ui/FramedBox.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>

namespace {
constexpr int kCodeTileListTileMaxWidth = 300;
constexpr int kCodeTileListSearchWidth = 270;
constexpr int kSearchIcon = 16;
constexpr int kNewGap = 40;
constexpr int kCreateTextPx = 13;
constexpr int kCreateIconPx = 16;
constexpr int kChevron = 18;
constexpr int kSearchIconRight = 12; // the search icon's place inside the field
constexpr int kSearchIconTop = 8;
const QMargins kTileTextInsets{15, 0, 10, 0};

// One entry: its text in bold, cut with an ellipsis, and a grey chevron; a tap anywhere opens it.
class CodeTile : public QWidget {
public:
    // The key names the field whose value the tile shows. setRecord() is called last since it
    // writes into text_, which must exist by then.
    CodeTile(const Json& record, std::string key, std::function<void(const Json&)> open)
        : key_(std::move(key)), open_(std::move(open))
    {
        setObjectName(QStringLiteral("codeTile"));
        setCursor(Qt::PointingHandCursor);
        auto* inner = new QWidget;
        // The content lets mouse events through, so a tap on the text or the chevron reaches the
        // tile's own handlers.
        inner->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* row = new QHBoxLayout(inner);
        row->setContentsMargins(kTileTextInsets);
        text_ = buildBoldText(QString(), {.maxLines = 1});
        text_->setObjectName(QStringLiteral("tileText"));
        row->addWidget(text_, 1, Qt::AlignVCenter);
        row->addWidget(icons::label(icon::chevronRight, kChevron, st::grey));
        frame_ = new FramedBox(inner, {}, this);
        setRecord(record);
    }
    // The whole record is kept, not just the shown text, because the page later looks for an equal
    // one among its rows.
    void setRecord(const Json& r)
    {
        record_ = r;
        text_->setText(qtextOf(r, key_));
    }

protected:
    void resizeEvent(QResizeEvent*) override { frame_->setGeometry(rect()); }
    // Accepting the press makes the tile receive the matching release; an ignored press would pass
    // on to the parent widget.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    // Opens on release and only if the pointer is still inside, so a press can be cancelled by
    // dragging off the tile. Other buttons do nothing.
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && open_)
            open_(record_);
    }

private:
    std::string key_;
    std::function<void(const Json&)> open_;
    Json record_;
    TextView* text_ = nullptr;
    FramedBox* frame_ = nullptr;
};
} // namespace

CodeTileListPage::CodeTileListPage(Config config, QWidget* parent)
    : Page(parent)
    , config_(std::move(config))
{
    QPointer<CodeTileListPage> self(this);
    auto* search = new QWidget;
    search->setFixedWidth(kCodeTileListSearchWidth);
    QHBoxLayout* searchRow = lay::row(search);
    searchField_ = buildLibrarySearchField(QStringLiteral("搜索网站域名、标题..."), QString(), [self](const QString& t) {
        if (self)
            self->state_.searchText = t;
    });
    searchField_->setFixedWidth(kCodeTileListSearchWidth);
    searchRow->addWidget(searchField_);
    IconButton* searchButton = buildLibrarySearchButton([self] {
        if (self)
            launch(self->searchEntries());
    }, kSearchIcon);
    // The button is a child of the search box but not part of its layout, so it can lie over the
    // field. It must be raised above it and placed by hand: 270 - 16 - 12 puts it at x = 242.
    searchButton->setParent(search);
    searchButton->raise();
    searchButton->move(kCodeTileListSearchWidth - kSearchIcon - kSearchIconRight, kSearchIconTop);

    auto* gap = new QWidget;
    gap->setFixedWidth(kNewGap);
    QPushButton* create = buildPrimaryButton(QStringLiteral("新增"), [self] {
        if (self)
            launch(self->createEntry());
    });
    // The bold label, then its icon.
    QFont createFont = create->font();
    createFont.setBold(true);
    createFont.setPixelSize(kCreateTextPx);
    create->setFont(createFont);
    create->setIcon(icons::qicon(icon::add, kCreateIconPx, st::white));
    // The reversed direction moves the icon from its usual place before the text to the place
    // after it.
    create->setLayoutDirection(Qt::RightToLeft);
    create->setToolTip(config_.createTooltip.toHtmlEscaped());
    create->setObjectName(QStringLiteral("createButton"));

    const std::string key = config_.tileKey;
    // A tile is a third as high as it is wide, 100 for a width of 300. The lower bound of 1 covers
    // widths below 3, where the integer division gives 0.
    grid_ = new LibraryCardGrid(kCodeTileListTileMaxWidth, [](int w) { return qMax(1, w / 3); },
        [self, key](const Json& record) -> QWidget* {
            return new CodeTile(record, key, [self](const Json& r) {
                if (!self)
                    return;
                // The tile's place now: rows may have changed since it was made.
                for (size_t i = 0; i < self->state_.rows.size(); ++i)
                    if (self->state_.rows[i] == r) {
                        launch(self->openEntry(int(i)));
                        return;
                    }
            });
        },
        [](QWidget* tile, const Json& record) { static_cast<CodeTile*>(tile)->setRecord(record); });
    // Tiles are matched to records by the same field that identifies an entry to its editor. It is
    // set before the first load can fill the grid.
    grid_->setKey(config_.editorKey);
    const TileGridBody body = buildTileGridBody(config_.emptyTitle, grid_);
    stack_ = body.stack;
    empty_ = body.empty;

    PageScaffoldOptions o;
    o.title = config_.title;
    o.actions = QList<QWidget*>{search, gap, create};
    frame(stack_, o);
    launch(open());
}

QList<QWidget*> CodeTileListPage::tiles() const
{
    return grid_->rows();
}

// Serves both the first load and each search. The tiles are redrawn only after a successful load.
QCoro::Task<> CodeTileListPage::open()
{
    QPointer<CodeTileListPage> self(this);
    std::function<QCoro::Task<bool>()> load = [self]() -> QCoro::Task<bool> { return self->loadEntries(); };
    if (co_await loadUnderOverlay(this, load))
        render();
}

// Fills state_.rows but does not redraw; the caller has to call render(). On a failed reply the
// message is shown and the old rows stay.
QCoro::Task<bool> CodeTileListPage::loadEntries()
{
    QPointer<CodeTileListPage> self(this);
    const QString search = state_.searchText;
    Json reply = co_await config_.load(search);
    if (!self)
        co_return false;
    if (!isOk(reply)) {
        showErrorToast(qtextOf(reply, "msg"));
        co_return false;
    }
    // The new list is built aside and moved in when complete. Items that are not objects are
    // dropped, so later code can read fields from each row.
    Json rows = Json::array();
    for (const Json& r : listOf(reply, config_.listKey))
        if (r.is_object())
            rows.push_back(r);
    state_.rows = std::move(rows);
    co_return true;
}

// Pushes the editor and waits for it to close, then applies its result to the list. An index out
// of range or a missing navigator ends it at once.
QCoro::Task<> CodeTileListPage::openEntry(int index)
{
    QPointer<CodeTileListPage> self(this);
    Navigator* nav = Navigator::current();
    if (!nav || index < 0 || index >= int(state_.rows.size()))
        co_return;
    // A copy, because the list may be reloaded or changed while the editor is open; the row is
    // found again by comparing with it.
    const Json opened = state_.rows[index];
    Json args = Json::object();
    args[config_.editorArg] = intOf(opened, config_.editorKey);
    Json result = co_await nav->push(config_.editorRoute, std::move(args));
    // A result that is not an object, or is an empty one, means there is nothing to apply.
    if (!self || !result.is_object() || result.empty())
        co_return;
    // The entry opened, wherever it is now.
    int at = -1;
    for (size_t i = 0; i < state_.rows.size(); ++i)
        if (state_.rows[i] == opened) {
            at = int(i);
            break;
        }
    if (at < 0)
        co_return;
    // The presence of the field decides, not its value. Without it the result replaces the entire
    // record, so whatever fields it lacks are gone from the row.
    if (json::has(result, "is_delete"))
        state_.rows.erase(state_.rows.begin() + at);
    else
        state_.rows[at] = result;
    render();
}

// The editor's result is not looked at: once it closes, the page replaces itself through its own
// route, even if nothing was created.
QCoro::Task<> CodeTileListPage::createEntry()
{
    QPointer<CodeTileListPage> self(this);
    Navigator* nav = Navigator::current();
    if (!nav)
        co_return;
    std::optional<Json> noArgs; // the route fills in the id 0 of a new entry
    co_await nav->push(config_.editorRoute, noArgs);
    if (!self)
        co_return;
    // The navigator is fetched again after the wait, and the replacement happens only while this
    // page is on top, so that no other page is replaced by it.
    if (Navigator* now = Navigator::current(); now && now->top() == this)
        now->replace(config_.route);
}

// An empty text brings a hint instead of a request, so the entries shown stay in place.
QCoro::Task<> CodeTileListPage::searchEntries()
{
    QPointer<CodeTileListPage> self(this);
    if (state_.searchText.isEmpty()) {
        showInfoToast(QStringLiteral("请输入网站域名或标题"));
        co_return;
    }
    co_await open();
}

// Index 0 is the placeholder and index 1 the grid, so an empty list swaps the tiles for the empty
// text.
void CodeTileListPage::render()
{
    grid_->sync(state_.rows);
    stack_->setCurrentIndex(state_.rows.empty() ? 0 : 1);
}
