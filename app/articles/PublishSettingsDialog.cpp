#include "articles/PublishSettingsDialog.h"

#include "articles/ChoiceButton.h"
#include "articles/CodeInsertSettingsDialog.h"
#include "articles/DialogRows.h"
#include "articles/ImageInsertSettingsDialog.h"
#include "articles/PublishSchedule.h"
#include "articles/TranslationSettingsDialog.h"
#include "core/AppGlobals.h"
#include "core/Preferences.h"
#include "core/SiteRpc.h"
#include "ui/AiComplianceStatement.h"
#include "ui/ConfirmDialogs.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FormCheckbox.h"
#include "ui/FormNumberField.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/KeyedRows.h"
#include "ui/Overlay.h"
#include "ui/ScrollEnd.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"
#include "ui/TapBox.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int kContentWidth = 760;
constexpr int kContentHeight = 470;
constexpr int kGroupHeight = 50;
constexpr double kChosenGroupBorder = 1.8;
constexpr int kHeadingPx = 16;
constexpr int kTimeFieldWidth = 80;
const QMargins kCompactPadding{8, 6, 8, 6};
constexpr int kNumberFieldWidth = 90;
const char* const kCronPreference = "publish_article_cron2";
const char* const kSetupPreference = "article_publish_setup";

Json defaultWeb()
{
    return Json{{"gid", 0}, {"keyword", ""}, {"check_all", false}, {"check_ids", Json::array()},
                {"uncheck_ids", Json::array()}};
}

Json idList(const Json& list)
{
    Json out = Json::array();
    for (const Json& v : json::asList(list))
        if (auto id = json::toInt(v))
            out.push_back(*id);
    return out;
}

bool holds(const Json& list, qint64 id)
{
    for (const Json& v : json::asList(list))
        if (json::toInt(v) == id)
            return true;
    return false;
}

Json without(const Json& list, qint64 id)
{
    Json out = Json::array();
    for (const Json& v : json::asList(list))
        if (json::toInt(v) != id)
            out.push_back(v);
    return out;
}

Json searchRequest(int page, const Json& web)
{
    Json a = Json::object();
    a["page"] = page;
    a["limit"] = PublishSettingsDialog::pageSize;
    a["status"] = Json::array({1});
    a["gid"] = intOf(web, "gid");
    a["keywords"] = textOf(web, "keyword");
    a["order_by"] = "web.up_time desc";
    return a;
}

QString firstDomain(const Json& site)
{
    const Json d = listOf(site, "domain");
    return d.empty() ? QString() : json::q(json::toText(d[0]).value_or(""));
}

TextView* heading(const QString& text)
{
    TextView* t = buildBoldText(text);
    t->setPixelSize(kHeadingPx);
    return t;
}

Preferences* prefs() { return AppGlobals::appPreferences; }

// The box shows the value even when its own tap flipped it the other way (a refused change).
void showValue(FormCheckbox* box, bool value)
{
    if (box->value() != value)
        box->setValue(!value);
    box->setValue(value);
}

} // namespace

Json PublishSettingsDialog::defaults(const Json& storedCron)
{
    Json s = Json::object();
    s["gid"] = 0;
    s["title"] = "";
    s["one2more"] = false;
    s["only"] = true;
    s["web"] = defaultWeb();
    s["insert_img"] = Json::object();
    s["insert_code"] = Json::object();
    s["trans"] = Json::object();
    s["cron"] = publishschedule::defaults();
    if (storedCron.is_object())
        s["cron"] = normalised(Json{{"cron", storedCron}})["cron"];
    return s;
}

Json PublishSettingsDialog::normalised(const Json& values)
{
    Json s = defaults();
    if (!values.is_object())
        return s;
    s["gid"] = intOf(values, "gid");
    s["title"] = textOf(values, "title");
    s["one2more"] = boolOf(values, "one2more");
    s["only"] = boolOf(values, "only", true);
    const Json web = mapOf(values, "web");
    s["web"]["gid"] = intOf(web, "gid");
    s["web"]["keyword"] = textOf(web, "keyword");
    s["web"]["check_all"] = boolOf(web, "check_all");
    s["web"]["check_ids"] = idList(listOf(web, "check_ids"));
    s["web"]["uncheck_ids"] = idList(listOf(web, "uncheck_ids"));
    for (const char* key : {"insert_img", "insert_code", "trans"})
        s[key] = mapOf(values, key);
    s["cron"] = publishschedule::normalised(mapOf(values, "cron"));
    return s;
}

bool PublishSettingsDialog::isTicked(const Json& web, qint64 id)
{
    return (holds(listOf(web, "check_ids"), id) || boolOf(web, "check_all")) && !holds(listOf(web, "uncheck_ids"), id);
}

qint64 PublishSettingsDialog::countSelected(const Json& web, qint64 total)
{
    qint64 n = boolOf(web, "check_all") ? qMax<qint64>(0, total - qint64(listOf(web, "uncheck_ids").size())) : 0;
    const Json ticked = listOf(web, "check_ids");
    if (!ticked.empty())
        n = qint64(ticked.size());
    return n;
}

PublishSettingsDialog::PublishSettingsDialog(const Json& values, bool requireSchedule, QWidget* parent)
    : SimpleDialog(QStringLiteral("发布到网站"), parent)
    , requireSchedule_(requireSchedule)
{
    setObjectName(QStringLiteral("publishSettingsDialog"));
    styleDialogSheet(this);
    QPointer<PublishSettingsDialog> self(this);

    // A caller's map wins over the remembered schedule; a damaged preference counts as none.
    if (values.is_object() && !values.empty())
        state_.settings = normalised(values);
    else
        state_.settings = defaults(prefs() ? prefs()->getJson(kCronPreference, Json()) : Json());
    state_.groups = Json::array({Json{{"id", 0}, {"name", "全部网站"}}});
    const Json& cron = state_.settings["cron"];

    // Left: the site groups.
    groupRows_ = new KeyedRows([self](const Json& g) -> QWidget* {
        const qint64 gid = intOf(g, "id");
        TextView* name = buildBoldText(qtextOf(g, "name"));
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* card = new TapBox(name, [self, gid] {
            if (self)
                launch(self->pickPublishSiteGroup(gid));
        }, {.padding = QMargins(12, 6, 12, 6)});
        card->setObjectName(QStringLiteral("siteGroup"));
        card->setProperty("groupId", qlonglong(gid));
        card->setFixedHeight(kGroupHeight);
        return card;
    });
    groupRows_->setSpacing(6);
    auto* groupHolder = new QWidget;
    auto* gl = new QVBoxLayout(groupHolder);
    gl->setContentsMargins(0, 0, 4, 0);
    gl->addWidget(groupRows_);
    gl->addStretch(1);
    auto* groupScroll = new QScrollArea;
    groupScroll->setFrameShape(QFrame::NoFrame);
    groupScroll->setWidgetResizable(true);
    groupScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    groupScroll->setWidget(groupHolder);

    // Middle: search, "全选", the site rows.
    FormTextFieldOptions so = dialogField(QStringLiteral("搜索网站域名、标题..."));
    so.initialText = qtextOf(state_.settings["web"], "keyword");
    so.onChange = [self](const QString& t) {
        if (self)
            self->state_.settings["web"]["keyword"] = t.toStdString();
    };
    search_ = new FormTextField(so);
    search_->setObjectName(QStringLiteral("siteSearch"));
    searchButton_ = buildIconButton(icon::search, [self] {
        if (self)
            launch(self->searchPublishSites());
    }, {.iconSize = 18, .tooltip = QStringLiteral("搜索")});
    searchButton_->setObjectName(QStringLiteral("siteSearchButton"));
    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(6);
    searchRow->addWidget(search_, 1);
    searchRow->addWidget(searchButton_);
    FormCheckboxOptions ao;
    ao.onChange = [self](bool v) {
        if (self)
            launch(self->setAllSitesChecked(v));
    };
    all_ = new FormCheckbox(ao);
    all_->setObjectName(QStringLiteral("allSites"));
    auto* allRow = new QHBoxLayout;
    allRow->setContentsMargins(4, 0, 12, 0);
    allRow->addWidget(buildBoldText(QStringLiteral("全选")));
    allRow->addStretch(1);
    allRow->addWidget(all_);

    siteRows_ = new KeyedRows(
        [self](const Json& site) -> QWidget* {
            const qint64 id = intOf(site, "id");
            auto* inner = new QWidget;
            auto* lay = new QHBoxLayout(inner);
            lay->setContentsMargins(0, 0, 0, 0);
            auto* text = new QVBoxLayout;
            text->setSpacing(2);
            TextView* title = buildBoldText(qtextOf(site, "title"));
            title->setObjectName(QStringLiteral("siteTitle"));
            const Json* remain = json::find(site, "article_remain");
            TextView* domain = buildWrapAnywhereText(
                firstDomain(site) + QStringLiteral("  剩余文章：")
                + (remain ? json::q(json::toText(*remain).value_or("")) : QString()));
            domain->setObjectName(QStringLiteral("siteDomain"));
            domain->setPixelSize(st::textSmall);
            text->addWidget(title);
            text->addWidget(domain);
            lay->addLayout(text, 1);
            FormCheckboxOptions bo;
            bo.onChange = [self, id](bool v) {
                if (self)
                    self->setSiteRowChecked(id, v);
            };
            auto* box = new FormCheckbox(bo);
            box->setObjectName(QStringLiteral("siteBox"));
            lay->addWidget(box);
            auto* card = new TapBox(inner, [self, id] {
                if (self)
                    self->toggleSiteRow(id);
            }, {.padding = QMargins(12, 6, 12, 6)});
            card->setObjectName(QStringLiteral("siteRow"));
            card->setProperty("siteId", qlonglong(id));
            return card;
        });
    siteRows_->setSpacing(6);
    more_ = new FramedBox(buildPlainText(QStringLiteral("正在努力加载中..."), {.maxLines = 1}),
                          {.padding = QMargins(12, 8, 12, 8)});
    more_->setObjectName(QStringLiteral("loadingMore"));
    auto* listHolder = new QWidget;
    auto* ll = new QVBoxLayout(listHolder);
    ll->setContentsMargins(0, 0, 4, 0);
    ll->setSpacing(6);
    ll->addWidget(siteRows_);
    ll->addWidget(more_);
    ll->addStretch(1);
    siteScroll_ = new QScrollArea;
    siteScroll_->setObjectName(QStringLiteral("siteList"));
    siteScroll_->setFrameShape(QFrame::NoFrame);
    siteScroll_->setWidgetResizable(true);
    siteScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    siteScroll_->setWidget(listHolder);
    endWatch_ = new ScrollEndWatch(siteScroll_, [self] {
        if (self)
            self->loadMoreIfAtEnd();
    }, this);
    endWatch_->setEndMarker(more_);
    auto* sitesPanel = new QWidget;
    auto* sp = new QVBoxLayout(sitesPanel);
    sp->setContentsMargins(0, 0, 0, 0);
    sp->setSpacing(8);
    sp->addLayout(searchRow);
    sp->addLayout(allRow);
    sp->addWidget(siteScroll_, 1);
    empty_ = new EmptyPlaceholder(QStringLiteral("暂无网站，请先创建或导入网站。"));
    empty_->setObjectName(QStringLiteral("noSites"));
    middle_ = new QStackedWidget;
    middle_->addWidget(sitesPanel);
    middle_->addWidget(empty_);

    // Right: modes, options, schedule.
    auto* right = new QWidget;
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(16, 0, 0, 0);
    rl->setSpacing(10);
    auto option = [&](const QString& key, const QString& text, std::function<void()> action) {
        QPushButton* b = buildChoiceButton(text, false, std::move(action));
        b->setObjectName(QStringLiteral("option_") + key);
        options_.insert(key, b);
        return b;
    };
    rl->addWidget(heading(QStringLiteral("发布模式")));
    auto* modes = new QHBoxLayout;
    modes->setSpacing(8);
    modes->addWidget(option(QStringLiteral("one"), QStringLiteral("每篇文章只发1个站"), [self] {
        if (self)
            self->setOneToMany(false);
    }));
    modes->addWidget(option(QStringLiteral("all"), QStringLiteral("每篇文章发所有站"), [self] {
        if (self)
            self->setOneToMany(true);
    }));
    modes->addStretch(1);
    rl->addLayout(modes);
    rl->addWidget(heading(QStringLiteral("更多设置")));
    auto* more = new QHBoxLayout;
    more->setSpacing(8);
    more->addWidget(option(QStringLiteral("only"), QStringLiteral("去重"), [self] {
        if (self)
            launch(self->toggleDeduplication());
    }));
    const std::pair<const char*, const char*> toggles[] = {
        {"trans", "翻译"}, {"insert_img", "插入图片"}, {"insert_code", "插入代码"}};
    for (const auto& [key, text] : toggles) {
        const QString k = QString::fromLatin1(key);
        more->addWidget(option(k, QString::fromUtf8(text), [self, k] {
            if (self)
                launch(self->togglePublishOption(k));
        }));
    }
    more->addStretch(1);
    rl->addLayout(more);

    FormCheckboxOptions oo;
    oo.value = boolOf(cron, "open");
    oo.label = heading(QStringLiteral("开启定时发布"));
    oo.onChange = [self](bool v) {
        if (!self)
            return;
        self->state_.settings["cron"]["open"] = v;
        self->render();
    };
    open_ = new FormCheckbox(oo);
    open_->setObjectName(QStringLiteral("scheduleOpen"));
    rl->addSpacing(6);
    rl->addWidget(open_);

    auto label = [this](const QString& text) {
        TextView* t = buildPlainText(text, {.maxLines = 1});
        scheduleLabels_ << t;
        return t;
    };
    auto timeField = [&](const char* key, const QString& hint, const char* name) {
        FormTextFieldOptions o = dialogField(hint);
        o.initialText = qtextOf(cron, key);
        o.width = kTimeFieldWidth;
        o.padding = kCompactPadding;
        const std::string k = key;
        o.onChange = [self, k](const QString& t) {
            if (!self)
                return;
            self->state_.settings["cron"][k] = t.toStdString();
            if (t.size() == 5 && self->validatePublishSchedule())
                self->render();
        };
        auto* f = new FormTextField(o);
        f->setObjectName(QString::fromLatin1(name));
        return f;
    };
    start_ = timeField("start_time", QStringLiteral("00:00"), "startTime");
    end_ = timeField("end_time", QStringLiteral("23:59"), "endTime");
    auto* window = new QHBoxLayout;
    window->setSpacing(6);
    window->addWidget(label(QStringLiteral("每天从")));
    window->addWidget(start_);
    window->addWidget(label(QStringLiteral(" 至 ")));
    window->addWidget(end_);
    window->addStretch(1);
    rl->addLayout(window);

    FormNumberFieldOptions eo;
    eo.hint = QStringLiteral("3");
    eo.minimum = 1;
    eo.keepOwnText = true;
    eo.width = kNumberFieldWidth;
    eo.initialText = json::q(json::toText(cron["every"]).value_or(""));
    eo.onChange = [self](const Json& n) {
        if (!self)
            return;
        self->state_.settings["cron"]["every"] = publishschedule::intervalValue(n);
        if (self->validatePublishSchedule())
            self->render();
    };
    every_ = new FormNumberField(eo);
    every_->setObjectName(QStringLiteral("every"));
    auto* interval = new QHBoxLayout;
    interval->setSpacing(6);
    interval->addWidget(label(QStringLiteral("最少间隔")));
    interval->addWidget(every_);
    interval->addWidget(label(QStringLiteral(" 分钟，发布1篇")));
    interval->addStretch(1);
    rl->addLayout(interval);

    FormTextFieldOptions mo = dialogField(QStringLiteral("10"));
    mo.initialText = json::q(json::toText(cron["max"]).value_or(""));
    mo.width = kNumberFieldWidth;
    mo.padding = kCompactPadding;
    mo.onChange = [self](const QString& t) {
        if (self)
            self->saveDailyMaximum(t);
    };
    max_ = new FormTextField(mo);
    max_->setObjectName(QStringLiteral("dailyMax"));
    auto* daily = new QHBoxLayout;
    daily->setSpacing(6);
    daily->addWidget(label(QStringLiteral("每天发布")));
    daily->addWidget(max_);
    daily->addWidget(label(QStringLiteral(" 篇")));
    daily->addStretch(1);
    rl->addLayout(daily);
    rl->addStretch(1);

    auto* divider = new QFrame;
    divider->setFixedWidth(1);
    divider->setAutoFillBackground(true);
    QPalette pal = divider->palette();
    pal.setColor(QPalette::Window, st::divider);
    divider->setPalette(pal);

    auto* box = new QWidget;
    box->setFixedSize(kContentWidth, kContentHeight);
    auto* cols = new QHBoxLayout(box);
    cols->setContentsMargins(0, 0, 0, 0);
    cols->setSpacing(12);
    cols->addWidget(groupScroll, 1);
    cols->addWidget(middle_, 2);
    cols->addWidget(divider);
    cols->addWidget(right, 2);
    contentLayout()->addWidget(box);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 12, 0, 0);
    bottom->setSpacing(10);
    count_ = buildPlainText({}, {.color = st::black87, .maxLines = 1});
    count_->setObjectName(QStringLiteral("selectedCount"));
    bottom->addWidget(count_, 1);
    cancel_ = buildSecondaryButton(QStringLiteral("取消"), [self] {
        if (self && !self->isFinished())
            self->finish();
    });
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    submit_ = buildSubmitButton(QStringLiteral("提交"), [self] {
        if (self)
            launch(self->submitPublishSettings());
    });
    bottom->addWidget(cancel_);
    bottom->addWidget(submit_);
    contentLayout()->addLayout(bottom);

    render();
    launch(open());
}

QPushButton* PublishSettingsDialog::optionButton(const QString& key) const
{
    return options_.value(key);
}

QCoro::Task<> PublishSettingsDialog::open()
{
    QPointer<PublishSettingsDialog> self(this);
    showLoadingOverlay();
    auto groupsCall = rpcWebGroupSearch();
    auto first = loadPublishSites(1);
    Json groups = co_await groupsCall;
    if (!self) {
        closeLoadingOverlay();
        co_return;
    }
    const bool sitesOk = co_await first;
    if (!self || isFinished()) {
        // The loading form is the application's: it goes with the dialog.
        closeLoadingOverlay();
        co_return;
    }
    const Json* list = json::find(groups, "group_list");
    const bool groupsOk = isOk(groups) && list && list->is_array();
    if (groupsOk) {
        for (const Json& g : *list)
            if (g.is_object())
                state_.groups.push_back(g);
    } else if (sitesOk) {
        showErrorToast(qtextOf(groups, "msg", QStringLiteral("网站分组读取失败")));
    }
    render();
    if (groupsOk && sitesOk)
        closeLoadingOverlay();
}

QCoro::Task<bool> PublishSettingsDialog::loadPublishSites(int page)
{
    QPointer<PublishSettingsDialog> self(this);
    if (page == 1) {
        // A restart always goes out; whatever an older request brings back is dropped.
        ++generation_;
    } else if (state_.busy) {
        co_return true;
    }
    const quint64 generation = generation_;
    state_.busy = true;
    if (page == 1)
        state_.sites = Json::array();
    state_.page = page;
    const Json request = searchRequest(page, state_.settings["web"]);
    auto call = rpcWebSearch(request);
    Json reply = co_await call;
    if (!self || generation != generation_)
        co_return false;
    state_.busy = false;
    const Json* list = json::find(reply, "web_list");
    if (!isOk(reply) || !list || !list->is_array()) {
        showErrorToast(qtextOf(reply, "msg", QStringLiteral("网站读取失败")));
        render();
        co_return false;
    }
    state_.page = page + 1;
    state_.total = intOf(reply, "total");
    for (const Json& s : *list)
        if (s.is_object())
            state_.sites.push_back(s);
    // A page without sites although the total says more: stop asking.
    if (list->empty())
        state_.total = qint64(state_.sites.size());
    if (!isFinished())
        render();
    co_return true;
}

QCoro::Task<> PublishSettingsDialog::loadNextPage()
{
    co_await loadPublishSites(state_.page);
}

void PublishSettingsDialog::loadMoreIfAtEnd()
{
    if (isFinished() || state_.busy || qint64(state_.sites.size()) >= state_.total || !endWatch_->endInView())
        return;
    launch(loadNextPage());
}

QCoro::Task<> PublishSettingsDialog::reloadFromFirstPage()
{
    QPointer<PublishSettingsDialog> self(this);
    showLoadingOverlay();
    const bool ok = co_await loadPublishSites(1);
    if (!self || ok)
        closeLoadingOverlay();
}

QCoro::Task<> PublishSettingsDialog::pickPublishSiteGroup(qint64 gid)
{
    state_.settings["web"]["gid"] = gid;
    state_.settings["web"]["keyword"] = "";
    search_->setText({});
    render();
    co_await reloadFromFirstPage();
}

QCoro::Task<> PublishSettingsDialog::searchPublishSites()
{
    if (textOf(state_.settings["web"], "keyword").empty()) {
        showInfoToast(QStringLiteral("请输入网站域名或标题"));
        co_return;
    }
    co_await reloadFromFirstPage();
}

void PublishSettingsDialog::setOneToMany(bool value)
{
    state_.settings["one2more"] = value;
    render();
}

QCoro::Task<> PublishSettingsDialog::toggleDeduplication()
{
    QPointer<PublishSettingsDialog> self(this);
    if (boolOf(state_.settings, "only", true)) {
        state_.settings["only"] = false;
        showInfoToast(QStringLiteral("已取消文章去重"));
        render();
        co_return;
    }
    ConfirmDialogOptions o;
    o.title = QStringLiteral("开启文章去重");
    o.message = QStringLiteral("开启去重，自动识别检测重复文章。");
    const bool yes = co_await askConfirmation(this, o);
    if (!self || !yes)
        co_return;
    state_.settings["only"] = true;
    render();
}

QCoro::Task<> PublishSettingsDialog::togglePublishOption(QString key)
{
    QPointer<PublishSettingsDialog> self(this);
    const std::string k = key.toStdString();
    if (!mapOf(state_.settings, k).empty()) {
        state_.settings[k] = Json::object();
        if (key == QLatin1String("trans"))
            showInfoToast(QStringLiteral("已取消翻译"));
        else if (key == QLatin1String("insert_img"))
            showInfoToast(QStringLiteral("已取消插入图片"));
        else
            showInfoToast(QStringLiteral("已取消插入代码"));
        render();
        co_return;
    }
    std::optional<Json> chosen;
    if (key == QLatin1String("trans"))
        chosen = co_await showTranslationSettingsDialog(this);
    else if (key == QLatin1String("insert_img"))
        chosen = co_await showImageInsertSettingsDialog(this);
    else
        chosen = co_await showCodeInsertSettingsDialog(this);
    if (!self || !chosen || !chosen->is_object())
        co_return;
    state_.settings[k] = *chosen;
    render();
}

void PublishSettingsDialog::setSiteRowChecked(qint64 id, bool value)
{
    Json& w = state_.settings["web"];
    const bool all = boolOf(w, "check_all");
    if (value) {
        Json ids = without(listOf(w, "check_ids"), id);
        ids.push_back(id);
        w["check_ids"] = all ? Json::array() : ids;
        w["uncheck_ids"] = without(listOf(w, "uncheck_ids"), id);
    } else {
        w["check_ids"] = without(listOf(w, "check_ids"), id);
        if (all) {
            Json un = without(listOf(w, "uncheck_ids"), id);
            un.push_back(id);
            w["uncheck_ids"] = un;
        }
    }
    render();
}

void PublishSettingsDialog::toggleSiteRow(qint64 id)
{
    setSiteRowChecked(id, !isTicked(state_.settings["web"], id));
}

QCoro::Task<> PublishSettingsDialog::setAllSitesChecked(bool value)
{
    QPointer<PublishSettingsDialog> self(this);
    if (requireSchedule_ && value) {
        ConfirmDialogOptions o;
        o.title = QStringLiteral("发布到当前所有网站");
        o.message = QStringLiteral("后续新创建的网站如果满足当前分组或搜索条件的将自动加入定时写发");
        o.confirmText = QStringLiteral("继续");
        const bool yes = co_await askConfirmation(this, o);
        if (!self)
            co_return;
        if (!yes) {
            render();
            co_return;
        }
    }
    Json& w = state_.settings["web"];
    w["check_all"] = value;
    w["check_ids"] = Json::array();
    w["uncheck_ids"] = Json::array();
    render();
}

bool PublishSettingsDialog::validatePublishSchedule()
{
    const publishschedule::Verdict v = publishschedule::check(state_.settings["cron"]);
    if (!v.message.isEmpty()) {
        if (v.asError)
            showErrorToast(v.message);
        else
            showInfoToast(v.message);
    }
    if (v.loweredMax) {
        state_.settings["cron"]["max"] = *v.loweredMax;
        max_->setText(QString::number(*v.loweredMax));
    }
    return v.runs;
}

void PublishSettingsDialog::saveDailyMaximum(const QString& text)
{
    Json& cron = state_.settings["cron"];
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        cron["max"] = 1;
    } else {
        bool ok = false;
        const qint64 n = t.toLongLong(&ok);
        if (!ok)
            return;
        cron["max"] = n;
    }
    if (validatePublishSchedule())
        render();
}

QCoro::Task<> PublishSettingsDialog::submitPublishSettings()
{
    QPointer<PublishSettingsDialog> self(this);
    if (isFinished())
        co_return;
    Json& s = state_.settings;
    const Json& web = s["web"];
    if (listOf(web, "check_ids").empty() && listOf(web, "uncheck_ids").empty() && !boolOf(web, "check_all")) {
        showInfoToast(QStringLiteral("请选择网站"));
        co_return;
    }
    const bool scheduled = boolOf(s["cron"], "open");
    if (scheduled && !validatePublishSchedule())
        co_return;
    if (requireSchedule_ && !scheduled) {
        showInfoToast(QStringLiteral("请开启并设置定时发布"));
        co_return;
    }
    if (textOf(s, "title").empty())
        s["title"] = QStringLiteral("任务_%1").arg(QRandomGenerator::global()->bounded(1000, 9999)).toStdString();
    if (!boolOf(s["web"], "check_all")) {
        // Ticked sites carry no filter.
        s["web"]["gid"] = 0;
        s["web"]["keyword"] = "";
    }

    auto* content = new QWidget;
    content->setFixedSize(300, 60);
    auto* cl = new QHBoxLayout(content);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(8);
    TextView* nameLabel = buildPlainText(QStringLiteral("任务名"), {.color = st::black87, .maxLines = 1});
    nameLabel->setFixedWidth(50);
    cl->addWidget(nameLabel);
    FormTextFieldOptions no = dialogField(QStringLiteral("请输入任务名称"));
    no.initialText = qtextOf(s, "title");
    no.onChange = [self](const QString& t) {
        if (self)
            self->state_.settings["title"] = t.toStdString();
    };
    auto* name = new FormTextField(no);
    name->setObjectName(QStringLiteral("taskName"));
    cl->addWidget(name, 1);

    ConfirmDialogOptions o;
    o.title = QStringLiteral("确认发布任务");
    o.content = content;
    // The question stays open until the statement is accepted and a name is there.
    auto asking = showConfirmDialog(this, [self](DialogSheet* question) {
        if (self)
            launch(self->confirmPublishTask(question));
    }, o);
    co_await asking;
}

QCoro::Task<> PublishSettingsDialog::confirmPublishTask(DialogSheet* question)
{
    QPointer<PublishSettingsDialog> self(this);
    QPointer<DialogSheet> asked(question);
    const bool accepted = co_await showAiComplianceStatement(this);
    if (!self)
        co_return;
    if (!accepted) {
        if (asked && !asked->isFinished())
            asked->finish();
        co_return;
    }
    Json& s = state_.settings;
    if (textOf(s, "title").empty()) {
        showErrorToast(QStringLiteral("请输入任务名"));
        co_return;
    }
    if (!asked || asked->isFinished() || isFinished())
        co_return;
    if (Preferences* p = prefs())
        p->setJson(kCronPreference, s["cron"]);
    s["gid"] = QDateTime::currentMSecsSinceEpoch() * 1000;
    if (Preferences* p = prefs())
        p->setJson(kSetupPreference, s);
    asked->finish();
    finish(s);
}

void PublishSettingsDialog::render()
{
    const Json& s = state_.settings;
    const Json& web = s["web"];
    groupRows_->sync(state_.groups);
    const qint64 gid = intOf(web, "gid");
    for (QWidget* card : groupRows_->rows()) {
        // The chosen group stands out with the thick accent border, not only the accent colour.
        const bool chosen = card->property("groupId").toLongLong() == gid;
        static_cast<FramedBox*>(card)->setSelected(chosen);
        static_cast<FramedBox*>(card)->setBorderWidth(chosen ? kChosenGroupBorder : FramedBoxOptions().borderWidth);
    }
    middle_->setCurrentIndex(state_.sites.empty() ? 1 : 0);
    siteRows_->sync(state_.sites);
    for (QWidget* card : siteRows_->rows()) {
        const bool ticked = isTicked(web, card->property("siteId").toLongLong());
        static_cast<FramedBox*>(card)->setSelected(ticked);
        showValue(card->findChild<FormCheckbox*>(QStringLiteral("siteBox")), ticked);
    }
    showValue(all_, boolOf(web, "check_all") && listOf(web, "uncheck_ids").empty());
    more_->setVisible(qint64(state_.sites.size()) < state_.total);
    count_->setText(QStringLiteral("共选中%1个网站").arg(countSelected(web, state_.total)));

    const bool many = boolOf(s, "one2more");
    setChosenLook(options_.value(QStringLiteral("one")), !many);
    setChosenLook(options_.value(QStringLiteral("all")), many);
    setChosenLook(options_.value(QStringLiteral("only")), boolOf(s, "only", true));
    for (const char* key : {"trans", "insert_img", "insert_code"})
        setChosenLook(options_.value(QString::fromLatin1(key)), !mapOf(s, key).empty());
    const bool scheduled = boolOf(s["cron"], "open");
    showValue(open_, scheduled);
    for (TextView* t : scheduleLabels_)
        t->setColor(scheduled ? st::indigo : st::black45);
    endWatch_->check();
}

QCoro::Task<std::optional<Json>> showPublishSettingsDialog(QWidget* owner, Json values, bool requireSchedule)
{
    co_return co_await dialogs::showSheet(new PublishSettingsDialog(values, requireSchedule), owner);
}
