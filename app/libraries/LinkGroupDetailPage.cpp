/*
 * Edits the links of one group beside a pane of the sites that carry it. The rows live in
 * state_.rows: the row editors write into them by index, and render() brings the editors back in
 * line, so it has to follow every change in the number of rows. Opening fills the rows from the
 * backend; saving sends them one by one, then the removals, and reads the group back to learn the
 * ids. The page can go away during a request, so its coroutines hold a QPointer to it and mostly
 * test that before touching the state again.
 */
#include "libraries/LinkGroupDetailPage.h"

#include "core/LibraryRpc.h"
#include "libraries/LinkBatchDialog.h"
#include "libraries/PlacedSitesPane.h"
#include "shell/Navigator.h"
#include "ui/ConfirmDialogs.h"
#include "ui/Form.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kLinkGroupDetailRowHeight = 105;
constexpr int kLinkGroupDetailHeaderIcon = 22;
constexpr int kBatchDelayMs = 500;
constexpr int kBatchScrollMs = 1000;
// The scroll after a batch stops this many pixels short of the bottom.
constexpr int kBatchScrollBack = 80;
const QMargins kLinkGroupDetailRowPadding{0, 5, 10, 5}; // a link row, and the row of batch and add under them
constexpr int kLinkGroupDetailFieldGap = 5;               // the keyword field over the address field
const QMargins kBodyPadding{10, 10, 10, 0};

// Row i of the editor: "链接" + n, the keyword field with its remove button, the address field.
class LinkRowEditor : public QWidget {
public:
    // The editor keeps its index and looks the row up at each edit instead of holding a reference,
    // because the row array may be reallocated or replaced between edits. The index stays right
    // since render() adds and drops editors only at the end of the list.
    LinkRowEditor(int index, Form* form, std::function<Json*(int)> row, std::function<void(int)> remove)
    {
        setObjectName(QStringLiteral("linkRow"));
        setFixedHeight(kLinkGroupDetailRowHeight);
        const QString n = QString::number(index + 1);
        auto* lay = new QHBoxLayout(this);
        lay->setContentsMargins(kLinkGroupDetailRowPadding);
        TextView* label = buildPlainText(QStringLiteral("链接") + n, {.color = st::black87, .maxLines = 1});
        label->setFixedWidth(st::formLabelWidth);
        lay->addWidget(label, 0, Qt::AlignTop);
        auto* col = new QVBoxLayout;
        col->setSpacing(kLinkGroupDetailFieldGap);
        // Builds either field of the row. key points to a string literal, so the lambdas may keep
        // the bare pointer for as long as the field lives.
        auto field = [index, row](const QString& hint, const char* key) {
            FormTextFieldOptions fo;
            fo.hint = hint;
            fo.fontSize = st::textBody;
            fo.padding = st::fieldPadding;
            fo.onChange = [index, row, key](const QString& t) {
                if (Json* r = row(index))
                    (*r)[key] = json::s(t);
            };
            fo.validator = [index, row, key, hint](const QString& t) -> std::optional<QString> {
                // No row at this index means the editor is being dropped while its field may still
                // belong to the form; accepting the text keeps such a field from blocking a save.
                Json* r = row(index);
                if (!r)
                    return std::nullopt; // a field on its way out
                if (t.isEmpty())
                    return hint;
                (*r)[key] = json::s(t);
                // The hint doubles as the error message for an empty field. Accepted text is
                // written to the row again, so after a successful validation the row holds what
                // the field shows.
                return std::nullopt;
            };
            return new FormTextField(fo);
        };
        txt_ = form->add(field(QStringLiteral("请输入关键词") + n, "txt"));
        txt_->setObjectName(QStringLiteral("txtField"));
        href_ = form->add(field(QStringLiteral("请输入关键词") + n + QStringLiteral("的链接地址"), "href"));
        href_->setObjectName(QStringLiteral("hrefField"));
        auto* top = new QHBoxLayout;
        top->addWidget(txt_, 1);
        remove_ = buildIconButton(icon::removeCircle, [index, remove] { remove(index); },
                                  {.iconSize = 20, .tooltip = QStringLiteral("删除"), .color = st::grey});
        remove_->setProperty("role", QStringLiteral("removeRow"));
        top->addWidget(remove_);
        col->addLayout(top);
        col->addWidget(href_);
        lay->addLayout(col, 1);
    }
    // Loads another row's values into the same two fields, which is how an editor moves on to the
    // next row after a removal.
    void sync(const Json& r, bool removable)
    {
        for (auto [field, key] : {std::pair{txt_, "txt"}, std::pair{href_, "href"}}) {
            field->syncFrom(qtextOf(r, key));
            // After a removal the editor shows the next row: a red border was about the row that left.
            if (field->hasError())
                field->validate(false);
        }
        remove_->setVisible(removable);
    }
    FormTextField* txt() const { return txt_; }
    FormTextField* href() const { return href_; }

private:
    FormTextField* txt_ = nullptr;
    FormTextField* href_ = nullptr;
    QWidget* remove_ = nullptr;
};

// A grey rounded box that reacts to a tap.
QWidget* greyAction(const QString& text, std::uint32_t code, const char* name, std::function<void()> tap)
{
    auto* label = buildPlainText(text, {.color = st::black87, .maxLines = 1});
    // Code 0 stands for no icon: an empty widget fills the icon's place and the gap shrinks from 6
    // to 0.
    QWidget* b = buildIconLabelButton(code ? icons::label(code, 16, st::indigo) : new QWidget, std::move(tap), label,
                                      {.padding = QMargins(12, 10, 12, 10), .gap = code ? 6 : 0});
    b->setObjectName(QString::fromLatin1(name));
    // A child widget does not paint its palette's Window colour by itself; without this the grey
    // set below would not show.
    b->setAutoFillBackground(true);
    QPalette pal = b->palette();
    pal.setColor(QPalette::Window, QColor(0xEE, 0xEE, 0xEE));
    b->setPalette(pal);
    return b;
}

// Sends just these four fields, so the local "stored" mark and whatever else a row carries stay
// out of the request.
Json linkGroupDetailSaveArgs(const Json& row)
{
    return Json{{"id", intOf(row, "id")}, {"gid", intOf(row, "gid")}, {"txt", textOf(row, "txt")}, {"href", textOf(row, "href")}};
}
Json groupArgs(std::int64_t gid)
{
    return Json{{"gid", gid}};
}
QCoro::Task<Json> linkGroupDetailLoadSites(std::int64_t gid, QString search, int page)
{
    Json args = Json{{"link_gid", gid}, {"keywords", json::s(search)}, {"page", page}};
    co_return co_await rpcCodeLinkRelation(std::move(args));
}
QCoro::Task<Json> linkGroupDetailRemoveFromSite(std::int64_t gid, std::int64_t siteId)
{
    // The delete call is used in three ways here: no link ids with a site id takes the group off
    // that site, link ids with web_id 0 deletes those links, and no link ids with web_id 0 deletes
    // the whole group.
    Json args = Json{{"link_gid", gid}, {"link_ids", Json::array()}, {"web_id", siteId}};
    co_return co_await rpcCodeLinkDelete(std::move(args));
}
// What a row holds for the backend; a new row that was stored without the reload that gives its id keeps it.
std::string contentKey(const Json& row)
{
    // The line break keeps the two parts apart: "ab" with "c" and "a" with "bc" would otherwise
    // give the same key.
    return textOf(row, "txt") + '\n' + textOf(row, "href");
}
} // namespace

LinkGroupDetailPage::LinkGroupDetailPage(std::int64_t groupId, QWidget* parent)
    : Page(parent)
{
    // routeGid stays as given and decides between editing and adding; groupId is the id the rows
    // and requests use. groupId must be set before emptyRow() is called, which copies it into the
    // row.
    state_.routeGid = groupId;
    state_.groupId = groupId > 0 ? groupId : clockGroupId(QDateTime::currentDateTime());
    state_.rows = Json::array({emptyRow()});
    QPointer<LinkGroupDetailPage> self(this);
    form_ = new Form(this);

    QList<QWidget*> actions;
    // A group that is only being added has nothing to delete, so it gets no delete button.
    if (groupId > 0) {
        IconButton* del = buildIconButton(icon::deleteIcon, [self] {
            if (self)
                launch(self->deleteLinkGroup());
        }, {.iconSize = kLinkGroupDetailHeaderIcon, .tooltip = QStringLiteral("删除"), .color = st::red});
        del->setObjectName(QStringLiteral("deleteButton"));
        actions << del;
        auto* gap = new QWidget;
        gap->setFixedWidth(st::gap);
        actions << gap;
    }
    QPushButton* save = buildPrimaryButton(QStringLiteral("保存"), [self] {
        if (self)
            launch(self->saveLinkGroup());
    });
    save->setIcon(icons::qicon(icon::save, 16, st::white));
    save->setToolTip(QStringLiteral("保存链接组"));
    save->setObjectName(QStringLiteral("saveButton"));
    actions << save;

    auto* body = new QWidget;
    auto* lay = new QHBoxLayout(body);
    lay->setContentsMargins(kBodyPadding);
    lay->setSpacing(st::gap);
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("rowScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rowsBox_ = new QWidget;
    QVBoxLayout* boxCol = lay::column(rowsBox_);
    rowsLayout_ = lay::column();
    boxCol->addLayout(rowsLayout_);
    auto* bottom = new QWidget;
    bottom->setFixedHeight(kLinkGroupDetailRowHeight);
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(st::formLabelWidth, kLinkGroupDetailRowPadding.top(), kLinkGroupDetailRowPadding.right(), kLinkGroupDetailRowPadding.bottom());
    bottomRow->setSpacing(st::gap);
    bottomRow->addWidget(greyAction(QStringLiteral("批量输入"), icon::listBulleted, "batchButton", [self] {
        if (self)
            launch(self->showLinkBatchDialog());
    }), 1, Qt::AlignTop);
    bottomRow->addWidget(greyAction(QStringLiteral("+ 继续增加链接"), 0, "addRowButton", [self] {
        if (self)
            self->addLinkRowAndScroll();
    }), 2, Qt::AlignTop);
    boxCol->addWidget(bottom);
    boxCol->addStretch(1);
    scroll_->setWidget(rowsBox_);
    lay->addWidget(scroll_, 3);

    PlacedSitesPane::Config sc;
    sc.countPrefix = QStringLiteral("当前链接组已插入");
    sc.emptyTitle = QStringLiteral("该链接组暂未插入网站");
    sc.emptySubtitle = QStringLiteral("在全部网站底部菜单栏插入内外链");
    sc.removeTooltip = QStringLiteral("从网站移除当前链接组");
    sc.removeTitle = QStringLiteral("移除链接组");
    sc.removeMessage = QStringLiteral("是否从网站移除当前链接组？");
    const std::int64_t gid = state_.groupId;
    sc.load = [gid](QString search, int page) { return linkGroupDetailLoadSites(gid, std::move(search), page); };
    sc.remove = [gid](std::int64_t siteId) { return linkGroupDetailRemoveFromSite(gid, siteId); };
    sites_ = new PlacedSitesPane(sc);
    lay->addWidget(sites_, 2);

    PageScaffoldOptions o;
    o.title = title();
    o.actions = actions;
    frame(body, o);
    // Both calls come last because they need what is built above: render() adds editors to
    // rowsLayout_ and form_, and open() may start a load in sites_. Until a reply arrives the page
    // shows the one empty row.
    render();
    launch(open());
}

QString LinkGroupDetailPage::title() const
{
    return state_.routeGid > 0 ? QStringLiteral("编辑链接组") : QStringLiteral("增加链接组");
}

std::int64_t LinkGroupDetailPage::clockGroupId(const QDateTime& at)
{
    // 5 March 2024, 14:07:09 becomes 240305140709, which is too large for 32 bits.
    return at.toString(QStringLiteral("yyMMddHHmmss")).toLongLong();
}

std::int64_t LinkGroupDetailPage::freeGroupId(std::int64_t id, const std::set<std::int64_t>& taken)
{
    // With 5, 6 and 8 taken, a start at 5 ends at 7.
    while (taken.count(id))
        ++id;
    return id;
}

Json LinkGroupDetailPage::emptyRow() const
{
    return Json{{"id", 0}, {"gid", state_.groupId}, {"txt", ""}, {"href", ""}};
}

QList<QWidget*> LinkGroupDetailPage::rowEditors() const
{
    QList<QWidget*> out;
    for (const QPointer<QWidget>& e : editors_)
        if (e)
            out << e;
    return out;
}

// A new group only settles its id here, without an overlay. An existing one loads its links and
// its sites together behind the overlay and renders when both are done.
QCoro::Task<> LinkGroupDetailPage::open()
{
    QPointer<LinkGroupDetailPage> self(this);
    if (state_.routeGid <= 0) {
        // Two groups made in the same second would share the id: take the next free one.
        Json args = groupArgs(0);
        Json reply = co_await rpcCodeLinkSearch(std::move(args));
        // After a failed reply the id made from the clock stays in use.
        if (!self || !isOk(reply))
            co_return;
        std::set<std::int64_t> taken;
        for (const Json& l : listOf(reply, "link_list"))
            taken.insert(intOf(l, "gid"));
        state_.groupId = freeGroupId(state_.groupId, taken);
        // Rows may have been added while the request was out, and they carry the earlier id, so
        // all unstored rows are moved to the one just chosen.
        for (Json& r : state_.rows)
            if (intOf(r, "id") == 0)
                r["gid"] = state_.groupId;
        co_return;
    }
    showLoadingOverlay();
    // The task starts running here and is awaited further down, so the sites load while the links
    // are being requested instead of after them.
    QCoro::Task<bool> sites = sites_->loadSites(1);
    Json args = groupArgs(state_.groupId);
    Json reply = co_await rpcCodeLinkSearch(std::move(args));
    if (!self) {
        closeLoadingOverlay();
        co_return;
    }
    bool failed = false;
    Json rows = Json::array();
    for (const Json& l : listOf(reply, "link_list"))
        if (l.is_object())
            rows.push_back(l);
    if (!isOk(reply)) {
        showInfoToast(qtextOf(reply, "msg"));
        failed = true;
    } else if (!rows.empty()) {
        // An empty but successful reply leaves the constructor's empty row in place, so the editor
        // has at least one row to show.
        state_.rows = std::move(rows);
    }
    const bool sitesLoaded = co_await sites;
    if (!self) {
        closeLoadingOverlay();
        co_return;
    }
    render();
    // After a failure the overlay is not closed here: the failure's message takes its place.
    if (!failed && sitesLoaded)
        closeLoadingOverlay();
}

// Refuses to remove the last remaining row. A row with a backend id is noted in removedIds and
// deleted there at the next save; until then the removal is local.
void LinkGroupDetailPage::removeLinkRow(int index)
{
    if (index < 0 || index >= int(state_.rows.size()) || state_.rows.size() < 2)
        return;
    if (const std::int64_t id = intOf(state_.rows[index], "id"); id > 0)
        state_.removedIds.push_back(id);
    state_.rows.erase(state_.rows.begin() + index);
    render();
}

void LinkGroupDetailPage::addLinkRowAndScroll()
{
    QScrollBar* bar = scroll_->verticalScrollBar();
    // The scroll range is read before the row is added. With a range of 200 the target becomes
    // 305, one row height further, capped at the new maximum; a range of 0 means everything fitted
    // and no scroll is started.
    const int extent = bar->maximum();
    state_.rows.push_back(emptyRow());
    render();
    // Once the new row is laid out, one row further down brings it into view.
    if (extent > 0)
        QTimer::singleShot(0, bar, [bar, extent] { bar->setValue(qMin(bar->maximum(), extent + kLinkGroupDetailRowHeight)); });
}

QCoro::Task<> LinkGroupDetailPage::showLinkBatchDialog()
{
    QPointer<LinkGroupDetailPage> self(this);
    // The leading :: picks the free function; without it the name would resolve to this member,
    // which takes no arguments. An empty result means the dialog was closed without submitting.
    std::optional<Json> added = co_await ::showLinkBatchDialog(this, state_.groupId);
    if (!self || !added || !added->is_array())
        co_return;
    for (const Json& r : *added)
        state_.rows.push_back(r);
    render();
    QPointer<QScrollArea> scroll(scroll_);
    // The wait gives the added rows time to be laid out, since the scroll range is only known
    // afterwards.
    QTimer::singleShot(kBatchDelayMs, this, [scroll] {
        if (!scroll)
            return;
        QScrollBar* bar = scroll->verticalScrollBar();
        if (bar->maximum() <= 0)
            return;
        auto* anim = new QPropertyAnimation(bar, "value", bar);
        QEasingCurve ease(QEasingCurve::BezierSpline);
        // This curve starts fast and slows towards the end. The last point has to be (1, 1), where
        // an easing curve finishes.
        ease.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
        anim->setEasingCurve(ease);
        anim->setDuration(kBatchScrollMs);
        // A maximum of 900 scrolls to 820; one of 80 or less scrolls to 0.
        anim->setEndValue(qMax(0, bar->maximum() - kBatchScrollBack));
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

// A refused request does not stop the save: the remaining ones still go out, failures are counted,
// and refused rows survive the reload so the user's text is not lost.
QCoro::Task<> LinkGroupDetailPage::saveLinkGroup()
{
    QPointer<LinkGroupDetailPage> self(this);
    if (!form_->validate())
        co_return;
    showLoadingOverlay(QStringLiteral("保存链接组"));
    int failedCount = 0;
    QString firstMsg;
    // Keeps the message of the first failure only and counts the rest. The captured locals live in
    // the coroutine's frame, so the references hold across each co_await.
    auto failed = [&](const Json& reply) {
        if (!failedCount)
            firstMsg = qtextOf(reply, "msg");
        ++failedCount;
    };
    // The loop runs over a copy because it suspends at each request, and state_.rows could change
    // in between.
    const Json sent = state_.rows;
    Json unsaved = Json::array(); // rows the backend refused, kept as the user left them
    for (const Json& row : sent) {
        // A new row already stored by an earlier save whose reload failed.
        if (intOf(row, "id") == 0 && textOf(row, "stored") == contentKey(row) && json::has(row, "stored"))
            continue;
        Json args = linkGroupDetailSaveArgs(row);
        Json reply = co_await rpcCodeLinkSave(std::move(args));
        if (!self) {
            closeLoadingOverlay();
            co_return;
        }
        if (!isOk(reply)) {
            failed(reply);
            unsaved.push_back(row);
        }
    }
    if (!state_.removedIds.empty()) {
        Json ids = Json::array();
        for (std::int64_t id : state_.removedIds)
            ids.push_back(id);
        Json args = Json{{"link_gid", state_.groupId}, {"link_ids", ids}, {"web_id", 0}};
        Json reply = co_await rpcCodeLinkDelete(std::move(args));
        if (!self) {
            closeLoadingOverlay();
            co_return;
        }
        // The ids are forgotten only once the backend has accepted the deletion; after a failure
        // the next save sends them again.
        if (isOk(reply))
            state_.removedIds.clear();
        else
            failed(reply);
    }
    // The rows again as the backend has them, so a further save updates them instead of storing them again.
    Json args = groupArgs(state_.groupId);
    Json reply = co_await rpcCodeLinkSearch(std::move(args));
    if (!self) {
        closeLoadingOverlay();
        co_return;
    }
    if (isOk(reply)) {
        Json rows = Json::array();
        for (const Json& l : listOf(reply, "link_list"))
            if (l.is_object())
                rows.push_back(l);
        // Puts refused rows back over the fresh list. If the backend returns 4 and 5 while the
        // edit of 5 and one new row were refused, the result is 4, 5 as edited, then the new row
        // at the end.
        for (const Json& u : unsaved) {
            bool replaced = false;
            for (Json& r : rows)
                if (intOf(u, "id") > 0 && intOf(r, "id") == intOf(u, "id")) {
                    r = u;
                    replaced = true;
                }
            if (!replaced)
                rows.push_back(u);
        }
        // A group left without links gets an empty row again, which keeps the minimum of one.
        state_.rows = rows.empty() ? Json::array({emptyRow()}) : std::move(rows);
    } else {
        failed(reply);
        // Without the backend's ids, remember what each new row stored so it is not stored twice.
        for (Json& r : state_.rows)
            if (intOf(r, "id") == 0) {
                // Refused rows are recognised by comparing whole records and get no mark. A row
                // with txt "a" and href "x" that went through is marked "a\nx", and the next save
                // skips it while its content still gives that key.
                bool refused = false;
                for (const Json& u : unsaved)
                    refused = refused || u == r;
                if (!refused)
                    r["stored"] = contentKey(r);
            }
    }
    render();
    // The count covers every failed request, not just rows: two refused rows and a failed reload
    // make 3.
    if (failedCount)
        showErrorToast(firstMsg + QStringLiteral("（") + QString::number(failedCount) + QStringLiteral("项保存失败）"));
    else
        showSuccessToast(QStringLiteral("保存成功"));
}

QCoro::Task<> LinkGroupDetailPage::deleteLinkGroup()
{
    QPointer<LinkGroupDetailPage> self(this);
    ConfirmDialogOptions o;
    o.title = QStringLiteral("删除链接组");
    o.message = QStringLiteral("删除链接组帮同步删除相关网站的链接！");
    // The confirm action receives the open sheet and starts the request; the sheet is closed by
    // confirmDelete(), and only after success.
    DialogAction confirm = [self](DialogSheet* sheet) {
        if (self)
            launch(self->confirmDelete(sheet));
    };
    co_await showConfirmDialog(this, confirm, o);
}

// The sheet is held by QPointer because it can be closed and destroyed while the request is
// running.
QCoro::Task<> LinkGroupDetailPage::confirmDelete(QPointer<DialogSheet> sheet)
{
    QPointer<LinkGroupDetailPage> self(this);
    Json args = Json{{"link_gid", state_.groupId}, {"link_ids", Json::array()}, {"web_id", 0}};
    QCoro::Task<Json> call = rpcCodeLinkDelete(std::move(args));
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(this, std::move(call));
    // An empty result ends here, leaving the sheet open and the page where it is.
    if (!co_await step)
        co_return;
    if (sheet && !sheet->isFinished())
        sheet->finish(Json(true));
    // Popping only while this page is on top keeps a page opened meanwhile from being closed in
    // its place. The popped value reports the deletion to whoever opened this page.
    if (Navigator* nav = Navigator::current(); nav && nav->top() == this)
        nav->pop(Json{{"is_delete", true}});
}

// Matches the number of editors to the rows, then syncs every editor. Removing the middle one of
// three rows drops the last editor, and the second one now shows what was the third row.
void LinkGroupDetailPage::render()
{
    QPointer<LinkGroupDetailPage> self(this);
    // The returned pointer is good only until the array changes, so the editors fetch it anew for
    // each use.
    auto rowAt = [self](int i) -> Json* {
        if (!self || i < 0 || i >= int(self->state_.rows.size()))
            return nullptr;
        return &self->state_.rows[i];
    };
    auto remove = [self](int i) {
        if (self)
            // Later: the editor whose button was pressed may go in this step.
            QTimer::singleShot(0, self, [self, i] {
                if (self)
                    self->removeLinkRow(i);
            });
    };
    // Editors that were destroyed elsewhere are dropped first; the loops below count on the list's
    // length, and the last one dereferences each entry.
    editors_.removeIf([](const QPointer<QWidget>& e) { return !e; });
    while (editors_.size() < int(state_.rows.size())) {
        auto* e = new LinkRowEditor(int(editors_.size()), form_, rowAt, remove);
        rowsLayout_->addWidget(e);
        editors_ << e;
    }
    while (editors_.size() > int(state_.rows.size())) {
        QPointer<QWidget> e = editors_.takeLast();
        if (e) {
            // deleteLater() acts only when control returns to the event loop, so the editor is
            // hidden and taken out of the layout now; otherwise it would keep its place until
            // then.
            e->hide();
            rowsLayout_->removeWidget(e);
            e->deleteLater();
        }
    }
    // With a single row the remove button is hidden, in step with removeLinkRow(), which would
    // refuse.
    const bool removable = state_.rows.size() >= 2;
    // The cast holds because editors_ is filled only above, with LinkRowEditor objects. That class
    // has no Q_OBJECT, so qobject_cast is not available for it.
    for (int i = 0; i < editors_.size(); ++i)
        static_cast<LinkRowEditor*>(editors_[i].data())->sync(state_.rows[i], removable);
}
