#include "sites/SitePickerDialog.h"

#include "core/SiteRpc.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FormCheckbox.h"
#include "ui/FormTextField.h"
#include "ui/FramedBox.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/KeyedRows.h"
#include "ui/Overlay.h"
#include "ui/ScrollEnd.h"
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
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace {

constexpr int contentWidth = 560;
constexpr int contentHeight = 470;
constexpr int groupHeight = 60;
constexpr std::uint32_t searchIcon = 0xE8B6;
const QColor panelGrey{0xF5, 0xF5, 0xF5};

Json emptyFilter()
{
    return Json{{"gid", 0}, {"keyword", ""}, {"check_all", false}, {"check_ids", Json::array()},
                {"uncheck_ids", Json::array()}};
}

bool holds(const Json& list, qint64 id)
{
    for (const Json& v : list)
        if (json::toInt(v) == id)
            return true;
    return false;
}

Json without(const Json& list, qint64 id)
{
    Json out = Json::array();
    for (const Json& v : list)
        if (json::toInt(v) != id)
            out.push_back(v);
    return out;
}

// A card that answers a tap anywhere on it.
class TapCard : public FramedBox {
public:
    TapCard(QWidget* child, std::function<void()> tap)
        : FramedBox(child, {.padding = QMargins(12, 6, 12, 6)})
        , tap_(std::move(tap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && tap_)
            tap_();
    }

private:
    std::function<void()> tap_;
};

QString firstDomain(const Json& site)
{
    const Json d = listOf(site, "domain");
    return d.empty() ? QString() : QString::fromStdString(json::toText(d[0]).value_or(""));
}

Json searchRequest(int page, const Json& filter, const QString& keyword)
{
    Json a = Json::object();
    a["page"] = page;
    a["limit"] = SitePickerDialog::pageSize;
    a["status"] = Json::array({1});
    // 0 ("全部网站") is sent as 0: an empty field is not "every group" to every backend.
    a["gid"] = std::max<std::int64_t>(0, intOf(filter, "gid"));
    a["keywords"] = keyword.toStdString();
    a["order_by"] = "web.up_time desc";
    return a;
}

} // namespace

bool SitePickerDialog::isTicked(const Json& filter, qint64 id)
{
    const bool inUnchecked = holds(listOf(filter, "uncheck_ids"), id);
    if (inUnchecked)
        return false;
    return boolOf(filter, "check_all") || holds(listOf(filter, "check_ids"), id)
        || !listOf(filter, "uncheck_ids").empty();
}

qint64 SitePickerDialog::countPicked(const Json& filter, qint64 total)
{
    const Json ticked = listOf(filter, "check_ids");
    if (!ticked.empty())
        return qint64(ticked.size());
    if (boolOf(filter, "check_all"))
        return qMax<qint64>(0, total - qint64(listOf(filter, "uncheck_ids").size()));
    return 0;
}

SitePickerDialog::SitePickerDialog(const Json& filter, QWidget* parent)
    : SimpleDialog(QStringLiteral("请选择网站"), parent)
{
    setObjectName(QStringLiteral("sitePickerDialog"));
    styleDialogSheet(this);
    QPointer<SitePickerDialog> self(this);

    // A copy of the caller's filter, with every key in its expected type.
    state_.filter = emptyFilter();
    if (filter.is_object() && !filter.empty()) {
        state_.filter["gid"] = intOf(filter, "gid");
        state_.filter["keyword"] = textOf(filter, "keyword");
        state_.filter["check_all"] = boolOf(filter, "check_all");
        state_.filter["check_ids"] = listOf(filter, "check_ids");
        state_.filter["uncheck_ids"] = listOf(filter, "uncheck_ids");
    }
    state_.searched = qtextOf(state_.filter, "keyword");
    state_.groups = Json::array({Json{{"id", 0}, {"name", "全部网站"}}});

    // Groups, a third of the width.
    groupRows_ = new KeyedRows([self](const Json& g) -> QWidget* {
        const qint64 gid = intOf(g, "id");
        TextView* name = buildBoldText(qtextOf(g, "name"));
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* card = new TapCard(name, [self, gid] {
            if (self)
                launch(self->selectPickerGroup(gid));
        });
        card->setObjectName(QStringLiteral("pickerGroup"));
        card->setFixedHeight(groupHeight);
        return card;
    });
    groupRows_->setSpacing(6);
    auto* groupScroll = new QScrollArea;
    groupScroll->setFrameShape(QFrame::NoFrame);
    groupScroll->setWidgetResizable(true);
    auto* groupHolder = new QWidget;
    groupHolder->setAutoFillBackground(true);
    QPalette pal = groupHolder->palette();
    pal.setColor(QPalette::Window, panelGrey);
    groupHolder->setPalette(pal);
    auto* gl = new QVBoxLayout(groupHolder);
    gl->setContentsMargins(8, 8, 8, 8);
    gl->addWidget(groupRows_);
    gl->addStretch(1);
    groupScroll->setWidget(groupHolder);

    // Sites: search, select-all, the cards.
    FormTextFieldOptions so = dialogField(QStringLiteral("搜索网站域名、标题..."));
    so.initialText = state_.searched;
    so.onChange = [self](const QString& t) {
        if (self)
            self->state_.filter["keyword"] = t.toStdString();
    };
    search_ = new FormTextField(so);
    search_->setObjectName(QStringLiteral("pickerSearch"));
    IconButton* go = buildIconButton(searchIcon, [self] {
        if (self)
            launch(self->searchPickerSites());
    }, {.iconSize = 20, .tooltip = QStringLiteral("搜索")});
    go->setObjectName(QStringLiteral("pickerSearchButton"));
    FormCheckboxOptions co;
    co.label = buildPlainText(QStringLiteral("全选"), {.color = st::black87, .maxLines = 1});
    co.onChange = [self](bool v) {
        if (self)
            self->setCheckAll(v);
    };
    all_ = new FormCheckbox(co);
    all_->setObjectName(QStringLiteral("pickerAll"));
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(search_, 1);
    head->addWidget(go);
    head->addWidget(all_);

    rows_ = new KeyedRows(
        [self](const Json& site) -> QWidget* {
            const qint64 id = intOf(site, "id");
            auto* inner = new QWidget;
            auto* lay = new QHBoxLayout(inner);
            lay->setContentsMargins(0, 0, 0, 0);
            auto* text = new QVBoxLayout;
            TextView* title = buildBoldText(qtextOf(site, "title"));
            title->setObjectName(QStringLiteral("siteTitle"));
            TextView* domain = buildPlainText(firstDomain(site), {.maxLines = 1});
            domain->setPixelSize(st::textSmall);
            text->addWidget(title);
            text->addWidget(domain);
            lay->addLayout(text, 1);
            FormCheckboxOptions bo;
            bo.onChange = [self, id](bool) {
                if (self)
                    self->toggleSite(id);
            };
            auto* box = new FormCheckbox(bo);
            box->setObjectName(QStringLiteral("siteBox"));
            lay->addWidget(box);
            auto* card = new TapCard(inner, [self, id] {
                if (self)
                    self->toggleSite(id);
            });
            card->setObjectName(QStringLiteral("pickerSite"));
            card->setProperty("siteId", qlonglong(id));
            return card;
        });
    rows_->setSpacing(6);
    more_ = new FramedBox(buildPlainText(QStringLiteral("正在努力加载中..."), {.maxLines = 1}),
                          {.padding = QMargins(12, 8, 12, 8)});
    more_->setObjectName(QStringLiteral("loadingMore"));
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("pickerList"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* listHolder = new QWidget;
    auto* ll = new QVBoxLayout(listHolder);
    ll->setContentsMargins(0, 0, 4, 0);
    ll->setSpacing(6);
    ll->addWidget(rows_);
    ll->addWidget(more_);
    ll->addStretch(1);
    scroll_->setWidget(listHolder);
    endWatch_ = new ScrollEndWatch(scroll_, [self] {
        if (self)
            self->loadMoreIfAtEnd();
    }, this);
    endWatch_->setEndMarker(more_);

    auto* sitesPanel = new QWidget;
    auto* sp = new QVBoxLayout(sitesPanel);
    sp->setContentsMargins(0, 0, 0, 0);
    sp->setSpacing(8);
    sp->addLayout(head);
    sp->addWidget(scroll_, 1);
    auto* empty = new EmptyPlaceholder(QStringLiteral("暂无网站，请先创建或导入网站。"));
    empty->setObjectName(QStringLiteral("pickerEmpty"));
    right_ = new QStackedWidget;
    right_->addWidget(sitesPanel);
    right_->addWidget(empty);

    auto* box = new QWidget;
    box->setFixedSize(contentWidth, contentHeight);
    auto* cols = new QHBoxLayout(box);
    cols->setContentsMargins(0, 0, 0, 0);
    cols->setSpacing(12);
    cols->addWidget(groupScroll, 1);
    cols->addWidget(right_, 2);
    contentLayout()->addWidget(box);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 12, 0, 0);
    bottom->setSpacing(10);
    count_ = buildPlainText({}, {.color = st::black87, .maxLines = 1});
    count_->setObjectName(QStringLiteral("pickedCount"));
    bottom->addWidget(count_, 1);
    QPushButton* cancel = buildSecondaryButton(QStringLiteral("取消"), [self] {
        if (self && !self->isFinished())
            self->finish();
    });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* submit = buildPrimaryButton(QStringLiteral("提交"), [self] {
        if (self)
            self->submitSitePicker();
    });
    submit->setObjectName(QStringLiteral("submitButton"));
    bottom->addWidget(cancel);
    bottom->addWidget(submit);
    contentLayout()->addLayout(bottom);

    render();
    launch(open());
}

QCoro::Task<> SitePickerDialog::open()
{
    QPointer<SitePickerDialog> self(this);
    showLoadingOverlay();
    auto groupsCall = rpcWebGroupSearch();
    auto first = loadSitePickerPage(1);
    Json groups = co_await groupsCall;
    if (!self)
        co_return;
    const bool sitesOk = co_await first;
    if (!self || isFinished())
        co_return;
    bool groupsOk = isOk(groups) && json::find(groups, "group_list") && json::find(groups, "group_list")->is_array();
    if (groupsOk) {
        for (const Json& g : *json::find(groups, "group_list"))
            if (g.is_object() && intOf(g, "id") > 0)
                state_.groups.push_back(g);
    } else if (sitesOk) {
        showErrorToast(isOk(groups) ? QStringLiteral("分组读取失败") : qtextOf(groups, "msg", QStringLiteral("分组读取失败")));
    }
    render();
    if (groupsOk && sitesOk)
        closeLoadingOverlay();
}

QCoro::Task<bool> SitePickerDialog::loadSitePickerPage(int page)
{
    QPointer<SitePickerDialog> self(this);
    if (page == 1) {
        // A restart always goes out; what an older request brings is dropped.
        ++generation_;
        state_.busy = false;
    } else if (state_.busy) {
        co_return true;
    }
    const quint64 generation = generation_;
    state_.busy = true;
    const Json request = searchRequest(page, state_.filter, state_.searched);
    auto call = rpcWebSearch(request);
    Json reply = co_await call;
    if (!self || generation != generation_)
        co_return false;
    state_.busy = false;
    const Json* list = json::find(reply, "web_list");
    if (!isOk(reply) || !list || !list->is_array()) {
        showErrorToast(isOk(reply) ? QStringLiteral("网站读取失败") : qtextOf(reply, "msg", QStringLiteral("网站读取失败")));
        co_return false;
    }
    if (page == 1)
        state_.sites = Json::array();
    state_.page = page + 1;
    state_.total = intOf(reply, "total");
    for (const Json& s : *list)
        if (s.is_object())
            state_.sites.push_back(s);
    // A page without sites although the total says more: stop asking.
    if (list->empty())
        state_.total = qint64(state_.sites.size());
    render();
    co_return true;
}

void SitePickerDialog::render()
{
    groupRows_->sync(state_.groups);
    const qint64 gid = intOf(state_.filter, "gid");
    for (int i = 0; i < groupRows_->rows().size() && i < int(state_.groups.size()); ++i)
        static_cast<FramedBox*>(groupRows_->rows()[i])->setSelected(intOf(state_.groups[size_t(i)], "id") == gid);
    right_->setCurrentIndex(state_.sites.empty() ? 1 : 0);
    rows_->sync(state_.sites);
    for (QWidget* card : rows_->rows()) {
        const qint64 id = card->property("siteId").toLongLong();
        const bool ticked = isTicked(state_.filter, id);
        static_cast<FramedBox*>(card)->setSelected(ticked);
        card->findChild<FormCheckbox*>(QStringLiteral("siteBox"))->setValue(ticked);
    }
    all_->setValue(boolOf(state_.filter, "check_all") && listOf(state_.filter, "uncheck_ids").empty());
    more_->setVisible(qint64(state_.sites.size()) < state_.total);
    count_->setText(QStringLiteral("共选中%1个网站").arg(countPicked(state_.filter, state_.total)));
    endWatch_->check();
}

void SitePickerDialog::loadMoreIfAtEnd()
{
    if (isFinished() || state_.busy || qint64(state_.sites.size()) >= state_.total || !endWatch_->endInView())
        return;
    launch(loadNextPage());
}

QCoro::Task<> SitePickerDialog::loadNextPage()
{
    co_await loadSitePickerPage(state_.page);
}

void SitePickerDialog::toggleSite(qint64 id)
{
    Json& f = state_.filter;
    const bool all = boolOf(f, "check_all");
    if (!isTicked(f, id)) {
        Json ids = without(listOf(f, "check_ids"), id);
        ids.push_back(id);
        f["check_ids"] = all ? Json::array() : ids;
        f["uncheck_ids"] = without(listOf(f, "uncheck_ids"), id);
    } else {
        f["check_ids"] = without(listOf(f, "check_ids"), id);
        if (all) {
            Json un = without(listOf(f, "uncheck_ids"), id);
            un.push_back(id);
            f["uncheck_ids"] = un;
        }
    }
    render();
}

void SitePickerDialog::setCheckAll(bool value)
{
    state_.filter["check_all"] = value;
    state_.filter["check_ids"] = Json::array();
    state_.filter["uncheck_ids"] = Json::array();
    render();
}

QCoro::Task<> SitePickerDialog::selectPickerGroup(qint64 gid)
{
    QPointer<SitePickerDialog> self(this);
    state_.filter["gid"] = gid;
    state_.filter["keyword"] = "";
    state_.filter["check_all"] = false;
    state_.filter["check_ids"] = Json::array();
    state_.filter["uncheck_ids"] = Json::array();
    state_.searched.clear();
    search_->setText({});
    showLoadingOverlay();
    render();
    const bool ok = co_await loadSitePickerPage(1);
    if (self && ok)
        closeLoadingOverlay();
}

QCoro::Task<> SitePickerDialog::searchPickerSites()
{
    QPointer<SitePickerDialog> self(this);
    const QString keyword = qtextOf(state_.filter, "keyword");
    if (keyword.isEmpty()) {
        showInfoToast(QStringLiteral("请输入网站域名或标题"));
        co_return;
    }
    state_.searched = keyword;
    showLoadingOverlay();
    const bool ok = co_await loadSitePickerPage(1);
    if (self && ok)
        closeLoadingOverlay();
}

void SitePickerDialog::submitSitePicker()
{
    if (isFinished())
        return;
    Json f = state_.filter;
    if (listOf(f, "check_ids").empty() && listOf(f, "uncheck_ids").empty() && !boolOf(f, "check_all")) {
        showInfoToast(QStringLiteral("请选择网站"));
        return;
    }
    if (!boolOf(f, "check_all")) {
        f["gid"] = 0;
        f["keyword"] = "";
    } else {
        // The sites meant are those of the last search that ran, not of text typed since.
        f["keyword"] = state_.searched.toStdString();
    }
    finish(f);
}

QCoro::Task<std::optional<Json>> showSitePickerDialog(QWidget* owner, const Json& filter)
{
    co_return co_await dialogs::showSheet(new SitePickerDialog(filter), owner);
}
