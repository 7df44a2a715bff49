/*
 * Edits one settings map for publishing articles to websites and hands it back once the user has
 * confirmed it. The constructor fills state_.settings from the caller's map or the remembered
 * schedule, and both columns then write their changes straight into that map. render() goes the
 * other way and repaints the option buttons, the schedule box and its labels from the map.
 * Submitting checks sites and schedule, asks for a task name, and confirmPublishTask() then stores
 * the preferences and finishes the dialog. Many steps wait for another dialog, so they hold a
 * QPointer and test it before touching members again.
 */
#include "articles/PublishSettingsDialog.h"

#include "articles/ChoiceButton.h"
#include "articles/CodeInsertSettingsDialog.h"
#include "articles/ImageInsertSettingsDialog.h"
#include "articles/PublishSchedule.h"
#include "articles/TranslationSettingsDialog.h"
#include "core/AppGlobals.h"
#include "core/Preferences.h"
#include "sites/SiteChoicePane.h"
#include "ui/AiComplianceStatement.h"
#include "ui/ConfirmDialogs.h"
#include "ui/DialogRows.h"
#include "ui/FormCheckbox.h"
#include "ui/FormNumberField.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/Overlay.h"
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

constexpr QSize kPublishSettingsContentSize{760, 470};
constexpr int kPublishSettingsColumnGap = 12;        // the site pane, the divider and the options
constexpr int kPublishSettingsDividerWidth = 1;
constexpr QMargins kOptionColumnInsets{16, 0, 0, 0};
constexpr int kBeforeSchedule = 6;    // a little more room above 开启定时发布
constexpr int kScheduleLineGap = 6;   // the words and fields of one schedule line
constexpr int kGroupHeight = 50;
constexpr int kHeadingPx = 16;
constexpr int kTimeFieldWidth = 80;
constexpr QMargins kCompactPadding{8, 6, 8, 6};
constexpr int kNumberFieldWidth = 90;
constexpr QSize kTaskNameSize{300, 60};  // the content of 确认发布任务
constexpr int kTaskNameLabelWidth = 50;
// Read by the constructor only when the caller passes no settings, and written in
// confirmPublishTask().
const char* const kCronPreference = "publish_article_cron2";
const char* const kPublishSettingsSetupPreference = "article_publish_setup";

// A site's second line: its first domain and the articles it has left to receive.
QString siteDetail(const Json& site)
{
    // Domains ["a.com", "b.com"] with 12 articles left give "a.com  剩余文章：12". Without a domain the
    // line starts at the label, and without a remainder it ends there.
    const Json d = listOf(site, "domain");
    const Json* remain = json::find(site, "article_remain");
    return (d.empty() ? QString() : json::q(json::toText(d[0]).value_or(""))) + QStringLiteral("  剩余文章：")
        + (remain ? json::q(json::toText(*remain).value_or("")) : QString());
}

// "web" as the pane reads it back: the group, the keyword and the ticks by the selection's rule.
Json normalisedWeb(const Json& web)
{
    // Built from an empty object, so a key of the given map survives only when it is copied here
    // or written by the selection.
    Json w = Json::object();
    w["gid"] = intOf(web, "gid");
    w["keyword"] = textOf(web, "keyword");
    Selection::fromFilter(web).addTo(w);
    return w;
}

TextView* heading(const QString& text)
{
    TextView* t = buildBoldText(text);
    t->setPixelSize(kHeadingPx);
    return t;
}

// May be null, so each caller tests it before reading or writing a preference.
Preferences* publishSettingsPrefs() { return AppGlobals::appPreferences; }

// One line of the schedule: its words and fields from the left, the words on the fields' middle line.
QHBoxLayout* scheduleLine(const QList<QWidget*>& parts)
{
    QHBoxLayout* line = lay::row(nullptr, kScheduleLineGap);
    // Only the TextViews are centred; fields get no alignment and fill their cell.
    for (QWidget* w : parts)
        line->addWidget(w, 0, qobject_cast<TextView*>(w) ? Qt::AlignVCenter : Qt::Alignment());
    line->addStretch(1);
    return line;
}

// The box shows the value even when its own tap flipped it the other way (a refused change).
void showValue(FormCheckbox* box, bool value)
{
    // If the box reports true and false is wanted, it is given true first and then false, so the
    // last call is a change from the state it reports. When both agree, only the last call runs.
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
    s["web"] = normalisedWeb(Json::object());
    s["insert_img"] = Json::object();
    s["insert_code"] = Json::object();
    s["trans"] = Json::object();
    s["cron"] = publishschedule::defaults();
    // The schedule goes through normalised(), which itself calls defaults(). That inner call has
    // no argument, so its storedCron is null, this branch is skipped and the recursion ends.
    if (storedCron.is_object())
        s["cron"] = normalised(Json{{"cron", storedCron}})["cron"];
    return s;
}

Json PublishSettingsDialog::normalised(const Json& values)
{
    // Starts from the defaults and copies known keys only, so an unknown key of the caller is
    // dropped and later code can rely on "web" and "cron" being maps.
    Json s = defaults();
    if (!values.is_object())
        return s;
    s["gid"] = intOf(values, "gid");
    s["title"] = textOf(values, "title");
    s["one2more"] = boolOf(values, "one2more");
    s["only"] = boolOf(values, "only", true);
    s["web"] = normalisedWeb(mapOf(values, "web"));
    for (const char* key : {"insert_img", "insert_code", "trans"})
        s[key] = mapOf(values, key);
    s["cron"] = publishschedule::normalised(mapOf(values, "cron"));
    return s;
}

// The order matters: the settings must be complete before the site pane and the fields take their
// first values from them, and the option column must exist before render() reaches its buttons and
// labels.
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
        state_.settings = defaults(publishSettingsPrefs() ? publishSettingsPrefs()->getJson(kCronPreference, Json()) : Json());

    // Left: the sites to publish to.
    SiteChoicePaneOptions po;
    po.groupHeight = kGroupHeight;
    po.greyGroupColumn = false;
    po.thickChosenGroup = true;
    po.groupClearsTicks = false;
    po.allOnItsOwnRow = true;
    po.siteDetail = siteDetail;
    po.groupsFailedText = QStringLiteral("网站分组读取失败");
    // The extra question about choosing all sites is installed only for callers that insist on a
    // schedule.
    if (requireSchedule_)
        po.confirmAll = [self]() -> QCoro::Task<bool> {
            if (!self)
                co_return false;
            ConfirmDialogOptions o;
            o.title = QStringLiteral("发布到当前所有网站");
            o.message = QStringLiteral("后续新创建的网站如果满足当前分组或搜索条件的将自动加入定时写发");
            o.confirmText = QStringLiteral("继续");
            co_return co_await askConfirmation(self, o);
        };
    // Keeps "web" in step with the pane. pane_ is still null while the pane's own constructor
    // runs, so a change reported that early is ignored.
    po.changed = [self] {
        if (self && self->pane_)
            self->state_.settings["web"] = self->pane_->filter();
    };
    pane_ = new SiteChoicePane(state_.settings["web"], std::move(po), this);

    // Right: modes, options, schedule.
    QWidget* right = buildOptionColumn();
    auto* divider = new QFrame;
    divider->setFixedWidth(kPublishSettingsDividerWidth);
    // Without this a plain child widget does not paint its Window colour, and the line would not
    // show.
    divider->setAutoFillBackground(true);
    QPalette pal = divider->palette();
    pal.setColor(QPalette::Window, st::divider);
    divider->setPalette(pal);

    auto* box = new QWidget;
    box->setFixedSize(kPublishSettingsContentSize);
    QHBoxLayout* cols = lay::row(box, kPublishSettingsColumnGap);
    // The 3 and the 2 are stretch factors: the width left by the divider and the gaps is shared in
    // that ratio, as far as the minimum sizes allow.
    cols->addWidget(pane_, 3);
    cols->addWidget(divider);
    cols->addWidget(right, 2);
    contentLayout()->addWidget(box);

    pane_->countLine()->setObjectName(QStringLiteral("selectedCount"));
    // Finishes without a value, which the opener receives as nothing. The test keeps a second tap
    // from finishing the dialog twice.
    cancel_ = buildSecondaryButton(QStringLiteral("取消"), [self] {
        if (self && !self->isFinished())
            self->finish();
    });
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    submit_ = buildSubmitButton(QStringLiteral("提交"), [self] {
        if (self)
            launch(self->submitPublishSettings());
    });
    contentLayout()->addLayout(pane_->buildFooter({cancel_, submit_}));

    // The buttons show the stored choices at once; the site pane loads afterwards and is not
    // waited for.
    render();
    launch(pane_->loadBehindLoading());
}

QWidget* PublishSettingsDialog::buildOptionColumn()
{
    auto* right = new QWidget;
    QVBoxLayout* rl = lay::column(right, st::gap);
    rl->setContentsMargins(kOptionColumnInsets);
    buildOptions(rl);
    buildSchedule(rl);
    rl->addStretch(1);
    return right;
}

QPushButton* PublishSettingsDialog::addOption(const QString& key, const QString& text, std::function<void()> action)
{
    // The key is used twice: "one" names the widget "option_one" and files it in options_, where
    // render() and optionButton() look it up by the same text.
    QPushButton* b = buildChoiceButton(text, false, std::move(action));
    b->setObjectName(QStringLiteral("option_") + key);
    options_.insert(key, b);
    return b;
}

void PublishSettingsDialog::buildOptions(QVBoxLayout* rl)
{
    QPointer<PublishSettingsDialog> self(this);
    rl->addWidget(heading(QStringLiteral("发布模式")));
    QHBoxLayout* modes = lay::row(nullptr, st::gapItem);
    // The two mode buttons share the one boolean "one2more", so choosing one always releases the
    // other in render().
    modes->addWidget(addOption(QStringLiteral("one"), QStringLiteral("每篇文章只发1个站"), [self] {
        if (self)
            self->setOneToMany(false);
    }));
    modes->addWidget(addOption(QStringLiteral("all"), QStringLiteral("每篇文章发所有站"), [self] {
        if (self)
            self->setOneToMany(true);
    }));
    modes->addStretch(1);
    rl->addLayout(modes);
    rl->addWidget(heading(QStringLiteral("更多设置")));
    QHBoxLayout* more = lay::row(nullptr, st::gapItem);
    more->addWidget(addOption(QStringLiteral("only"), QStringLiteral("去重"), [self] {
        if (self)
            launch(self->toggleDeduplication());
    }));
    // These keys are also the names in the settings map and the ones render() goes through; a new
    // option has to be added in both places, and togglePublishOption() needs a branch for it.
    const std::pair<const char*, const char*> toggles[] = {
        {"trans", "翻译"}, {"insert_img", "插入图片"}, {"insert_code", "插入代码"}};
    for (const auto& [key, text] : toggles) {
        const QString k = QString::fromLatin1(key);
        more->addWidget(addOption(k, QString::fromUtf8(text), [self, k] {
            if (self)
                launch(self->togglePublishOption(k));
        }));
    }
    more->addStretch(1);
    rl->addLayout(more);
}

TextView* PublishSettingsDialog::scheduleLabel(const QString& text)
{
    TextView* t = buildPlainText(text, {.maxLines = 1});
    // Collected so that render() can recolour the words when the schedule is switched on or off.
    scheduleLabels_ << t;
    return t;
}

FormTextField* PublishSettingsDialog::buildTimeField(const char* key, const QString& hint, const char* name)
{
    QPointer<PublishSettingsDialog> self(this);
    FormTextFieldOptions o = dialogField(hint);
    o.initialText = qtextOf(state_.settings["cron"], key);
    o.width = kTimeFieldWidth;
    o.padding = kCompactPadding;
    // An owned copy, so the callback does not depend on the caller's pointer.
    const std::string k = key;
    o.onChange = [self, k](const QString& t) {
        if (!self)
            return;
        // Stored at every keystroke, even when the text is not a time yet. The check waits for
        // five characters: "08:3" is only stored, "08:30" is checked. A four-character "8:30" is
        // therefore first judged by a change in another field or on submitting.
        self->state_.settings["cron"][k] = t.toStdString();
        if (t.size() == 5 && self->validatePublishSchedule())
            self->render();
    };
    auto* f = new FormTextField(o);
    f->setObjectName(QString::fromLatin1(name));
    return f;
}

void PublishSettingsDialog::buildSchedule(QVBoxLayout* rl)
{
    QPointer<PublishSettingsDialog> self(this);
    const Json& cron = state_.settings["cron"];
    FormCheckboxOptions oo;
    oo.value = boolOf(cron, "open");
    oo.label = heading(QStringLiteral("开启定时发布"));
    oo.onChange = [self](bool v) {
        if (!self)
            return;
        // Switching the schedule on does not check it; submitPublishSettings() does that.
        self->state_.settings["cron"]["open"] = v;
        self->render();
    };
    open_ = new FormCheckbox(oo);
    open_->setObjectName(QStringLiteral("scheduleOpen"));
    rl->addSpacing(kBeforeSchedule);
    rl->addWidget(open_);

    start_ = buildTimeField("start_time", QStringLiteral("00:00"), "startTime");
    end_ = buildTimeField("end_time", QStringLiteral("23:59"), "endTime");
    rl->addLayout(scheduleLine({scheduleLabel(QStringLiteral("每天从")), start_, scheduleLabel(QStringLiteral(" 至 ")), end_}));

    FormNumberFieldOptions eo;
    eo.hint = QStringLiteral("3");
    eo.minimum = 1;
    eo.keepOwnText = true;
    eo.width = kNumberFieldWidth;
    eo.initialText = json::q(json::toText(cron["every"]).value_or(""));
    eo.onChange = [self](const Json& n) {
        if (!self)
            return;
        // The value is stored before it is judged, so a refused interval stays in the map and is
        // refused again on submitting while the schedule is on.
        self->state_.settings["cron"]["every"] = publishschedule::intervalValue(n);
        if (self->validatePublishSchedule())
            self->render();
    };
    every_ = new FormNumberField(eo);
    every_->setObjectName(QStringLiteral("every"));
    rl->addLayout(scheduleLine({scheduleLabel(QStringLiteral("最少间隔")), every_, scheduleLabel(QStringLiteral(" 分钟，发布1篇"))}));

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
    rl->addLayout(scheduleLine({scheduleLabel(QStringLiteral("每天发布")), max_, scheduleLabel(QStringLiteral(" 篇"))}));
}

KeyedRows* PublishSettingsDialog::groupRows() const { return pane_->groupRows(); }
KeyedRows* PublishSettingsDialog::siteRows() const { return pane_->siteRows(); }
FormTextField* PublishSettingsDialog::searchField() const { return pane_->searchField(); }
QWidget* PublishSettingsDialog::searchButton() const { return pane_->searchButton(); }
FormCheckbox* PublishSettingsDialog::allBox() const { return pane_->allBox(); }
QWidget* PublishSettingsDialog::loadingMore() const { return pane_->loadingMore(); }
TextView* PublishSettingsDialog::countLine() const { return pane_->countLine(); }

QPushButton* PublishSettingsDialog::optionButton(const QString& key) const
{
    // An unknown key gives a null pointer.
    return options_.value(key);
}

QCoro::Task<> PublishSettingsDialog::pickPublishSiteGroup(qint64 gid)
{
    return pane_->chooseGroup(gid);
}

void PublishSettingsDialog::setOneToMany(bool value)
{
    state_.settings["one2more"] = value;
    render();
}

QCoro::Task<> PublishSettingsDialog::toggleDeduplication()
{
    QPointer<PublishSettingsDialog> self(this);
    // Switching off takes effect at once, while switching on needs a confirmation, so "only" stays
    // false until the user has agreed.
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
    // The dialog may have been destroyed while the question was open, so self is tested before any
    // member is used.
    if (!self || !yes)
        co_return;
    state_.settings["only"] = true;
    render();
}

// The key is taken by value: the coroutine outlives the caller's statement, and a reference could
// dangle after the first wait.
QCoro::Task<> PublishSettingsDialog::togglePublishOption(QString key)
{
    QPointer<PublishSettingsDialog> self(this);
    const std::string k = key.toStdString();
    // A non-empty map means the option is on. A tap then empties it without asking; otherwise the
    // matching dialog supplies the new map.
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
    // A closed dialog returns nothing and leaves the option off.
    if (!self || !chosen || !chosen->is_object())
        co_return;
    state_.settings[k] = *chosen;
    render();
}

// Checks the map as it stands, whether or not the schedule is switched on. max_ must exist by
// then, because a lowered maximum is written into that field.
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
        // The map is lowered before the field. Should setText() report a change,
        // saveDailyMaximum() stores the same number, which no longer exceeds the cap, and the
        // chain ends without a second message.
        state_.settings["cron"]["max"] = *v.loweredMax;
        max_->setText(QString::number(*v.loweredMax));
    }
    return v.runs;
}

void PublishSettingsDialog::saveDailyMaximum(const QString& text)
{
    Json& cron = state_.settings["cron"];
    const QString t = text.trimmed();
    // An emptied field counts as 1. Text that is no whole number, such as "12a", leaves the last
    // stored maximum alone, while "0" is stored and then refused by the check.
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
    if (pane_->ticks().isEmpty()) {
        showInfoToast(QStringLiteral("请选择网站"));
        co_return;
    }
    const bool scheduled = boolOf(s["cron"], "open");
    // Times and numbers are judged only when the schedule is on, so a bad interval does not block
    // publishing without one.
    if (scheduled && !validatePublishSchedule())
        co_return;
    if (requireSchedule_ && !scheduled) {
        showInfoToast(QStringLiteral("请开启并设置定时发布"));
        co_return;
    }
    // bounded() excludes its upper limit, so the names run from 任务_1000 to 任务_9998. A title that
    // is already there is kept.
    if (textOf(s, "title").empty())
        s["title"] = QStringLiteral("任务_%1").arg(QRandomGenerator::global()->bounded(1000, 9999)).toStdString();
    s["web"] = pane_->chosenFilter();

    auto* content = new QWidget;
    content->setFixedSize(kTaskNameSize);
    QHBoxLayout* cl = lay::row(content, st::gapItem);
    TextView* nameLabel = buildPlainText(QStringLiteral("任务名"), {.color = st::black87, .maxLines = 1});
    nameLabel->setFixedWidth(kTaskNameLabelWidth);
    // On the field's middle line, clear of the heading above.
    cl->addWidget(nameLabel, 0, Qt::AlignVCenter);
    FormTextFieldOptions no = dialogField(QStringLiteral("请输入任务名称"));
    no.initialText = qtextOf(s, "title");
    // Each keystroke goes into the settings, which is where confirmPublishTask() reads the name
    // from.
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
    // Declining the statement closes the question but leaves the settings dialog open with its
    // choices.
    if (!accepted) {
        if (asked && !asked->isFinished())
            asked->finish();
        co_return;
    }
    Json& s = state_.settings;
    // The question stays open here, so the user can type a name and confirm again.
    if (textOf(s, "title").empty()) {
        showErrorToast(QStringLiteral("请输入任务名"));
        co_return;
    }
    // Either sheet may have been closed during the statement. Nothing is stored in that case.
    if (!asked || asked->isFinished() || isFinished())
        co_return;
    if (Preferences* p = publishSettingsPrefs())
        p->setJson(kCronPreference, s["cron"]);
    // Replaces the "gid" that came in with the current time: 1700000000123 ms becomes
    // 1700000000123000. It is set before the whole map is stored, so the remembered copy and the
    // returned one carry the same number.
    s["gid"] = QDateTime::currentMSecsSinceEpoch() * 1000;
    if (Preferences* p = publishSettingsPrefs())
        p->setJson(kPublishSettingsSetupPreference, s);
    asked->finish();
    finish(s);
}

void PublishSettingsDialog::render()
{
    // Leaves the text fields alone, so repainting does not disturb what the user is typing.
    const Json& s = state_.settings;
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
}

QCoro::Task<std::optional<Json>> showPublishSettingsDialog(QWidget* owner, Json values, bool requireSchedule)
{
    co_return co_await dialogs::showSheet(new PublishSettingsDialog(values, requireSchedule), owner);
}
