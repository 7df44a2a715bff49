/*
 * Puts planned sites next to a settings form and takes them from plan to titles, to generated
 * code, to installation. The plan arrives in the page arguments; rows, form record, languages and
 * the current run's label sit in one state that the page and its run object share. Buttons launch
 * coroutines that ask the backend, write that state and redraw, while the run object generates on
 * a timer and reports by signals, which mostly end in render(). Rows need titles before code can
 * be generated, and ids before they can be installed. Installing then strikes the sites from the
 * stored plan.
 */
#include "building/AiSiteBuildPage.h"

#include "articles/AiAccounts.h"
#include "building/AiSiteBuildForm.h"
#include "building/AiServicePickerDialog.h"
#include "building/GeneratedSiteRow.h"
#include "building/InstallConfirmDialog.h"
#include "building/InstallPage.h"
#include "core/AiFileRpc.h"
#include "core/AppGlobals.h"
#include "core/PackageRpc.h"
#include "core/Preferences.h"
#include "core/SiteRpc.h"
#include "servers/CloudflareAccountChooser.h"
#include "shell/Navigator.h"
#include "ui/AiComplianceStatement.h"
#include "ui/BrowserLinks.h"
#include "ui/ConfirmDialogs.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FramedBox.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/ListPickerDialog.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kListStretch = 3; // the list takes three fifths of the width, the form two
constexpr int kFormStretch = 2;
constexpr int kAiSiteBuildRowGap = 10;
constexpr int kPageGap = 20;      // around the two columns and between them
constexpr int kAiSiteBuildFieldGap = 10;     // between the form's fields; the scrolled columns' top and bottom room
constexpr int kAiSiteBuildScrollGutter = 8;  // room for the scroll bar right of a scrolled column
const QMargins kListCardPadding{15, 10, 7, 10}; // inside the card of the rows (the scroll bar brings its own gutter)
constexpr int kInstallGap = 8;    // the install button under its line
constexpr int kAiSiteBuildHistoryWidth = 400;
constexpr int kHistoryHeight = 500;
constexpr int kAiSiteBuildHistoryLabelChars = 60;
const char* const kFormKey = "ai_web_setup5";
// The same text as kFormKey but for another store: this one names the entries of the script
// history, kFormKey names the saved preference.
const char* const kHistoryName = "ai_web_setup5";
const char* const kHintKey = "toast_install_web_button";

const Json& listIn(const Json& rec, std::string_view key)
{
    return AiSiteBuildRun::listIn(rec, key);
}

// The form as it is stored and kept in the history: the accounts' settings (their keys) stay out; the page
// loads the accounts afresh at every start.
Json storable(Json form)
{
    // The form comes in by value, so erasing the keys here leaves the page's own record with them;
    // the running page still needs its complete accounts.
    if (Json* list = form.is_object() && form.contains("ai_list") ? &form["ai_list"] : nullptr; list && list->is_array())
        for (Json& account : *list)
            if (account.is_object())
                account.erase("api");
    return form;
}

// --- requests: built here so no temporary sits inside a co_await ---

Json webAccountsArgs()
{
    return Json{{"type", "web"}};
}

Json languagesArgs()
{
    return Json{{"g_name", ""}};
}

Json checkArgs(const QString& prompt)
{
    return Json{{"prompt", prompt.toStdString()}};
}

// The package to install is the row's own id, sent as text, so a row must be generated before it
// comes here; installGeneratedSites() turns back when a row has no id. The choice made in the
// confirmation dialog goes out as ssl_auto.
Json addArgs(const Json& row, std::int64_t ssl)
{
    Json a = Json::object();
    a["gid"] = intOf(row, "gid");
    a["host_id"] = intOf(row, "host_id");
    a["domain"] = textOf(row, "domain");
    a["app_base"] = "AiBuild";
    a["app_pack"] = std::to_string(intOf(row, "id"));
    a["title"] = "";
    a["image"] = "";
    a["a_user"] = "";
    a["a_pwd"] = "";
    a["a_email"] = "";
    a["ssl"] = false;
    a["ssl_auto"] = ssl;
    return a;
}

// The whole form travels as one JSON text. showAiBuildInstructionHistory() parses such a text from
// an entry's content to bring the form back.
Json historyAddArgs(const Json& form)
{
    return Json{{"name", kHistoryName}, {"script", json::dump(storable(form))}};
}

Json historySearchArgs()
{
    return Json{{"name", kHistoryName}};
}

// A frameless area that scrolls up and down only.
QScrollArea* verticalScroll(const QString& name)
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

} // namespace

// --- the page ---

AiSiteBuildPage::Dialogs::Dialogs() : chooseCloudflareAccountForAiBuild(::chooseCloudflareAccountForAiBuild) {}

// The order matters: the default form and the plan are in place before the widgets that read them,
// the signals are connected before anything can start a run, and loading comes last because its
// first part already runs inside this constructor and draws the rows.
AiSiteBuildPage::AiSiteBuildPage(Json args, QWidget* parent) : Page(parent), args_(std::move(args))
{
    QPointer<AiSiteBuildPage> self(this);
    state_.form = AiSiteBuildForm::defaultForm();
    state_.installKey = qtextOf(args_, "cache_key");
    if (const Json* plan = json::find(args_, "web_map"))
        run_.setPlan(*plan);
    // Only the loading form the run itself left up goes; any message stays.
    connect(&run_, &AiSiteBuildRun::ticked, this, [this] {
        if (!tickClosesLoading_)
            return;
        // Cleared before closing, so one successful instruction check lets just one tick close the
        // loading form. Later ticks of the same run leave a loading form opened by some other
        // action alone.
        tickClosesLoading_ = false;
        if (OverlayLayer::currentForm() == QLatin1String("loading"))
            closeLoadingOverlay();
    });
    connect(&run_, &AiSiteBuildRun::changed, this, [this] { render(); });
    connect(&run_, &AiSiteBuildRun::titlesChanged, this, [this] { publishTitles(); });
    connect(&run_, &AiSiteBuildRun::failed, this, [](const QString& text) { showErrorToast(text); });
    connect(&run_, &AiSiteBuildRun::notice, this, [](const QString& text) { showInfoToast(text); });

    auto* body = new QWidget;
    auto* split = new QHBoxLayout(body);
    split->setContentsMargins(kPageGap, 0, kPageGap, kPageGap);
    split->setSpacing(kPageGap);

    // Left: the rows.
    auto* listCard = new QWidget;
    QVBoxLayout* listCol = lay::column(listCard);
    listCol->addWidget(buildSectionHeading(QStringLiteral("网站生成")));
    QScrollArea* listScroll = verticalScroll(QStringLiteral("rowsScroll"));
    auto* rowsHolder = new QWidget;
    rowsLayout_ = new QVBoxLayout(rowsHolder);
    rowsLayout_->setContentsMargins(QMargins(0, kAiSiteBuildFieldGap, kAiSiteBuildScrollGutter, kAiSiteBuildFieldGap));
    rowsLayout_->setSpacing(kAiSiteBuildRowGap);
    emptyRows_ = new EmptyPlaceholder(QStringLiteral("暂无需要生成的网站"));
    rowsLayout_->addWidget(emptyRows_);
    rowsLayout_->addStretch(1);
    listScroll->setWidget(rowsHolder);
    listCol->addWidget(listScroll, 1);
    // The heading and its rows inside one card.
    auto* listFrame = new FramedBox(listCard, {.padding = kListCardPadding});
    listFrame->setObjectName(QStringLiteral("listCard"));
    split->addWidget(listFrame, kListStretch);

    // Right: the form, with the install button under a thin line.
    auto* formSide = new QWidget;
    QVBoxLayout* formCol = lay::column(formSide, kInstallGap);
    QScrollArea* formScroll = verticalScroll(QStringLiteral("formScroll"));
    // The form calls these long after the constructor has returned, so each goes through the
    // guarded pointer and does nothing once the page is gone.
    AiSiteBuildForm::Actions actions;
    actions.chooseModels = [self] {
        if (self)
            launch(self->chooseAiBuildModels());
    };
    actions.showHistory = [self] {
        if (self)
            launch(self->showAiBuildInstructionHistory());
    };
    actions.generateTitles = [self] {
        if (self)
            launch(self->generateSiteTitles());
    };
    actions.startGeneration = [self] {
        if (self)
            launch(self->startSiteGeneration());
    };
    actions.changed = [self] {
        if (self)
            self->render();
    };
    // The form keeps references to both records. Later code therefore assigns new contents to
    // state_.form and state_.languages, and the widget sees them without being rebuilt.
    form_ = new AiSiteBuildForm(state_.form, state_.languages, std::move(actions));
    formScroll->setWidget(form_);
    formCol->addWidget(formScroll, 1);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setObjectName(QStringLiteral("installDivider"));
    formCol->addWidget(line);
    install_ = buildSmallTextButton(QStringLiteral("安装"), [self] {
        if (self)
            launch(self->installGeneratedSites());
    });
    install_->setObjectName(QStringLiteral("installButton"));
    formCol->addWidget(install_, 0, Qt::AlignLeft);
    split->addWidget(formSide, kFormStretch);

    PageScaffoldOptions o;
    o.title = title();
    frame(body, o);
    // From here on render() may work: it returns early before this point, when the form, the row
    // layout or the placeholder might not exist yet. The form goes live next, so the texts it was
    // filled with while being built do not count as the user's edits.
    built_ = true;
    form_->setLive();
    launch(loadAiBuildPage());
}

// Stops the timer before the members that a tick works on are destroyed. Coroutines still waiting
// for a reply end at their own check of the guarded pointer.
AiSiteBuildPage::~AiSiteBuildPage()
{
    run_.stopTicking();
}

QString AiSiteBuildPage::title() const
{
    return QStringLiteral("AI建站");
}

// Follows the order of the rows, not of the map, which is sorted by record address. A row that has
// not been drawn since it was added has no view yet and is left out.
QList<GeneratedSiteRow*> AiSiteBuildPage::rowViews() const
{
    QList<GeneratedSiteRow*> out;
    for (const Record& r : state_.rows)
        if (auto it = rowViews_.find(r.get()); it != rowViews_.end())
            out << it->second;
    return out;
}

// --- start ---

void AiSiteBuildPage::normaliseForm()
{
    AiSiteBuildForm::normalise(state_.form);
}

// Writes the form without the accounts' settings. It runs after a model choice and when a title or
// site run is requested, not at every edit, so text typed since then is not stored yet.
void AiSiteBuildPage::saveForm() const
{
    if (AppGlobals::appPreferences)
        AppGlobals::appPreferences->setText(QString::fromLatin1(kFormKey), QString::fromStdString(json::dump(storable(state_.form))));
}

QCoro::Task<> AiSiteBuildPage::loadAiBuildPage()
{
    // The page can be closed while a request is out. The guarded pointer turns null then, so every
    // co_await here is followed by a check before a member is touched; the other coroutines of the
    // page do the same.
    QPointer<AiSiteBuildPage> self(this);
    if (AppGlobals::appPreferences)
        AppGlobals::appPreferences->setBool(QString::fromLatin1(kHintKey), true);
    run_.takeRowsFromPlan();
    state_.form = aiaccounts::storedMap(QString::fromLatin1(kFormKey), AiSiteBuildForm::defaultForm());
    normaliseForm();
    // Draws the planned rows and the saved form at once, before the two requests below have been
    // answered.
    render();

    showLoadingOverlay();
    // Both loads run at once; each shows its own failure.
    QCoro::Task<bool> accounts = loadAiBuildAccounts();
    // A QCoro task starts running when it is created, up to its first wait, so this request is
    // already under way before the accounts are awaited below.
    QCoro::Task<bool> languages = loadAiBuildLanguages();
    const bool accountsOk = co_await accounts;
    if (!self)
        co_return;
    const bool languagesOk = co_await languages;
    if (!self)
        co_return;
    // The language shown is the one sent: a saved language whose id the backend lists takes its current record.
    const std::string langId = textOf(mapOf(state_.form, "lang"), "id");
    for (const Json& l : json::asList(state_.languages))
        if (!langId.empty() && textOf(l, "id") == langId) {
            state_.form["lang"] = l;
            break;
        }
    loaded_ = true;
    // The timer then keeps going between runs as well; a tick returns at once while no run is set.
    // Starting it only here means that no run makes progress before accounts and languages have
    // been dealt with.
    run_.startTicking();
    render();
    // After a failure the message put up by the failing load is left standing instead of being
    // closed with the loading form.
    if (accountsOk && languagesOk)
        closeLoadingOverlay();
}

QCoro::Task<bool> AiSiteBuildPage::loadAiBuildAccounts()
{
    QPointer<AiSiteBuildPage> self(this);
    const Json args = webAccountsArgs();
    auto searching = rpcApiAccountSearch(args);
    const Json reply = co_await searching;
    if (!self)
        co_return false;
    if (!isOk(reply)) {
        showErrorToast(aiaccounts::failureText(reply));
        co_return false;
    }
    // Only chosen accounts that still exist stay chosen, ids and records side by side.
    const Json& chosen = json::asList(state_.form["ai_ids"]);
    // The result follows the order of the reply, not of the earlier choice: with 7, 3 and 9 chosen
    // and a reply listing 3, 5 and 7, the ids become 3, 7 and the list holds the records of 3 and
    // 7. Site generation pairs the two by position, so they must be filled together.
    Json ids = Json::array();
    Json list = Json::array();
    for (const Json& account : listIn(reply, "account_list")) {
        if (!account.is_object())
            continue;
        const std::int64_t id = intOf(account, "id");
        const bool wanted = std::any_of(chosen.begin(), chosen.end(),
                                        [id](const Json& v) { return json::toInt(v).value_or(0) == id; });
        // A chosen entry that cannot be read as a number counts as 0 above. Requiring a positive
        // id keeps it from matching an account whose own id is 0.
        if (wanted && id > 0) {
            ids.push_back(id);
            list.push_back(account);
        }
    }
    // Written only after the loop, since the loop still reads the old choice through a reference
    // into this same field.
    state_.form["ai_ids"] = ids;
    state_.form["ai_list"] = list;
    co_return true;
}

QCoro::Task<bool> AiSiteBuildPage::loadAiBuildLanguages()
{
    QPointer<AiSiteBuildPage> self(this);
    showLoadingOverlay();
    const Json args = languagesArgs();
    auto searching = rpcLanSearch(args);
    const Json reply = co_await searching;
    if (!self)
        co_return false;
    if (!isOk(reply)) {
        showInfoToast(aiaccounts::failureText(reply));
        co_return false;
    }
    Json languages = Json::array();
    for (const Json& l : listIn(reply, "lan_list"))
        if (l.is_object())
            languages.push_back(l);
    // Assigned into the existing member because the form holds a reference to it; setLanguages()
    // then refills the drop-down.
    state_.languages = languages;
    // The list is filled once per load, not at every redraw: a run redraws often, and an open list would close.
    form_->setLanguages(state_.languages);
    co_return true;
}

// --- models and history ---

QCoro::Task<> AiSiteBuildPage::chooseAiBuildModels()
{
    QPointer<AiSiteBuildPage> self(this);
    // A copy, because the form record may be changed elsewhere while the picker is open.
    const Json chosen = json::asList(state_.form["ai_ids"]);
    auto picking = showAiServicePicker(this, chosen);
    const std::optional<Json> picked = co_await picking;
    if (!self)
        co_return;
    // Closing the picker without a choice keeps the current accounts and saves nothing; the form
    // is only redrawn.
    if (!picked || !picked->is_object()) {
        render();
        co_return;
    }
    // Ids and records are replaced together: the number of ids sets how many sites are built at
    // once, and the record at the same position supplies the account.
    state_.form["ai_ids"] = listOf(*picked, "select_ids");
    state_.form["ai_list"] = listOf(*picked, "select_gpt");
    render();
    saveForm();
}

QCoro::Task<> AiSiteBuildPage::showAiBuildInstructionHistory()
{
    QPointer<AiSiteBuildPage> self(this);
    showLoadingOverlay();
    const Json args = historySearchArgs();
    auto searching = rpcScriptHistorySearch(args);
    const Json reply = co_await searching;
    if (!self)
        co_return;
    if (!isOk(reply)) {
        showInfoToast(aiaccounts::failureText(reply));
        co_return;
    }
    closeLoadingOverlay();
    // Each entry shows its title instruction, so entries of one day can be told apart.
    Json items = Json::array();
    for (const Json& h : listIn(reply, "script_list")) {
        if (!h.is_object())
            continue;
        Json item = h;
        // An entry whose content does not parse keeps its plain title and stays in the list, where
        // it can still be deleted. Picking it leads to the message further down.
        const std::optional<Json> content = json::parse(textOf(h, "content"));
        const QString prompt = content && content->is_object() ? qtextOf(*content, "script_title").simplified() : QString();
        // The instruction was flattened to one line above and is cut to 60 characters here, so a
        // long one does not fill the picker. The user sees the entry's own title, two spaces, then
        // this excerpt.
        if (!prompt.isEmpty())
            item["title"] = (qtextOf(h, "title") + QStringLiteral("  ") + prompt.left(kAiSiteBuildHistoryLabelChars)).trimmed().toStdString();
        items.push_back(item);
    }
    ListPickerOptions o;
    o.width = kAiSiteBuildHistoryWidth;
    o.height = kHistoryHeight;
    o.onDelete = [self](QString id) { return aiaccounts::deleteScriptHistoryEntry(self.data(), std::move(id)); };
    o.label = aiaccounts::scriptHistoryLabel;
    auto picking = showListPickerDialog(this, QStringLiteral("历史指令"), new EmptyPlaceholder(QStringLiteral("暂无历史指令")),
                                        items, o);
    const std::optional<Json> picked = co_await picking;
    if (!self || !picked)
        co_return;
    const std::optional<Json> form = json::parse(textOf(*picked, "content"));
    if (!form || !form->is_object()) {
        showInfoToast(QStringLiteral("该历史指令已损坏，无法使用"));
        co_return;
    }
    // Replaces the contents of the record the form widget refers to. An older entry may lack
    // fields, so it is normalised before drawing. It becomes the saved form only at the next
    // saveForm(), for instance when a run is started.
    state_.form = *form;
    normaliseForm();
    render();
}

// --- runs ---

bool AiSiteBuildPage::refuseWhileRunning() const
{
    // The label is both the run's state and its display text: during a site run the user reads
    // "生成网站中，请稍后再试！". A true result means the message has been shown and the caller must stop.
    if (state_.runLabel.isEmpty())
        return false;
    showInfoToast(state_.runLabel + QStringLiteral("中，请稍后再试！"));
    return true;
}

// Takes the prompt by value, since callers pass a temporary and the coroutine outlives the call.
// On true the loading form is still up and waits for a tick, so the caller has to start a run
// straight away; on false a message has already been shown.
QCoro::Task<bool> AiSiteBuildPage::passesInstructionCheck(QString prompt)
{
    QPointer<AiSiteBuildPage> self(this);
    showLoadingOverlay();
    const Json args = checkArgs(prompt);
    auto checking = rpcAiCheck(args);
    const Json reply = co_await checking;
    if (!self)
        co_return false;
    if (!isOk(reply)) {
        showInfoToast(aiaccounts::failureText(reply));
        co_return false;
    }
    // Another action may have started a run while the check was out.
    if (!state_.runLabel.isEmpty()) {
        closeLoadingOverlay();
        refuseWhileRunning();
        co_return false;
    }
    // The loading form stays until the run's first tick.
    tickClosesLoading_ = true;
    co_return true;
}

QCoro::Task<> AiSiteBuildPage::generateSiteTitles()
{
    QPointer<AiSiteBuildPage> self(this);
    if (textOf(state_.form, "script_title").empty()) {
        showInfoToast(QStringLiteral("请输入标题生成指令"));
        co_return;
    }
    if (json::asList(state_.form["ai_ids"]).empty()) {
        showInfoToast(QStringLiteral("请选择AI模型"));
        co_return;
    }
    if (refuseWhileRunning())
        co_return;
    // A run takes its rows from the plan. With none there would be nothing to title, so this stops
    // before the instruction is sent for checking.
    if (state_.rows.empty()) {
        showInfoToast(QStringLiteral("暂无需要生成的网站！"));
        co_return;
    }
    auto checking = passesInstructionCheck(qtextOf(state_.form, "script_title"));
    const bool passed = co_await checking;
    if (!self || !passed)
        co_return;
    // This only sets the label and resets the rows; the request for titles goes out at the run's
    // next tick, which also closes the loading form.
    run_.start(AiSiteBuildRun::titleRun());
    saveForm();
}

QCoro::Task<> AiSiteBuildPage::startSiteGeneration()
{
    QPointer<AiSiteBuildPage> self(this);
    if (json::asList(state_.form["ai_ids"]).empty()) {
        showInfoToast(QStringLiteral("请选择AI模型"));
        co_return;
    }
    // A row without a title is never picked up by a site run, so one such row would simply be
    // passed over. With no rows at all this loop finds nothing and the later check gives the
    // message.
    for (const Record& r : state_.rows)
        if (textOf(*r, "title").empty()) {
            showInfoToast(QStringLiteral("请先生成网站标题"));
            co_return;
        }
    if (refuseWhileRunning())
        co_return;
    if (state_.rows.empty()) {
        showInfoToast(QStringLiteral("暂无需要生成的网站！"));
        co_return;
    }
    // Saved before the check, so the instructions survive even when the backend refuses them.
    saveForm();
    auto checking = passesInstructionCheck(qtextOf(state_.form, "script"));
    const bool passed = co_await checking;
    if (!self || !passed)
        co_return;
    run_.start(AiSiteBuildRun::siteRun());
}

void AiSiteBuildPage::runAiBuildTick()
{
    run_.tick();
}

// --- row actions ---

QCoro::Task<> AiSiteBuildPage::askRebuild(Record row)
{
    QPointer<AiSiteBuildPage> self(this);
    ConfirmDialogOptions o;
    o.title = QStringLiteral("重构网站");
    o.message = QStringLiteral("即将重新生成 ") + qtextOf(*row, "domain");
    // The sheet is handed on instead of being closed here: rebuildGeneratedSite() closes it once
    // the backend has agreed, so after a refusal the user still has it open and can try again. The
    // captured row keeps its record alive meanwhile.
    auto asking = showConfirmDialog(this, [self, row](DialogSheet* sheet) {
        if (self)
            launch(self->rebuildGeneratedSite(row, QPointer<QWidget>(sheet)));
    }, o);
    co_await asking;
}

QCoro::Task<> AiSiteBuildPage::rebuildGeneratedSite(Record row, QPointer<QWidget> confirmation)
{
    QPointer<AiSiteBuildPage> self(this);
    if (json::asList(state_.form["ai_list"]).empty()) {
        showInfoToast(QStringLiteral("请选择AI模型"));
        co_return;
    }
    // While the confirmation was open the row may have been removed, or replaced by a newly
    // generated record. Either way this record is no longer in the list and there is nothing to
    // rebuild.
    if (run_.indexOf(row) < 0)
        co_return;
    showLoadingOverlay();
    auto building = run_.rebuild(row);
    const Json reply = co_await building;
    if (!self)
        co_return;
    if (!isOk(reply)) {
        showInfoToast(aiaccounts::failureText(reply));
        co_return;
    }
    closeLoadingOverlay();
    // The user may have closed the sheet during the request. The guarded pointer is null if it was
    // destroyed, and the second test avoids finishing it twice.
    if (auto* sheet = qobject_cast<DialogSheet*>(confirmation.data()); sheet && !sheet->isFinished())
        sheet->finish();
    // The run object changes the row in rebuild() without sending a signal, so the page has to
    // redraw by itself.
    render();
}

QCoro::Task<> AiSiteBuildPage::askRemove(Record row)
{
    QPointer<AiSiteBuildPage> self(this);
    ConfirmDialogOptions o;
    o.title = QStringLiteral("移除网站");
    o.message = QStringLiteral("是否移除网站 ") + qtextOf(*row, "domain") + QStringLiteral("？");
    o.confirmText = QStringLiteral("移除网站");
    // Removal needs no request, so the sheet closes first and the row goes at once. removeRow()
    // ignores a record that has left the list in the meantime.
    auto asking = showConfirmDialog(this, [self, row](DialogSheet* sheet) {
        sheet->finish();
        if (self)
            self->run_.removeRow(row);
    }, o);
    co_await asking;
}

void AiSiteBuildPage::copyGeneratedSiteMessage(const Record& row)
{
    if (QClipboard* clip = QGuiApplication::clipboard())
        clip->setText(qtextOf(*row, "msg"));
    showSuccessToast(QStringLiteral("已成功复制到粘贴板"));
}

// The install page below sees the titles made here when the user goes back to it.
void AiSiteBuildPage::publishTitles()
{
    setPageResult(Json{{"titles", run_.titles()}});
}

// --- installing ---

QCoro::Task<> AiSiteBuildPage::installGeneratedSites()
{
    QPointer<AiSiteBuildPage> self(this);
    // Covers the whole way from the statement to the last request, so a second press cannot send
    // the same sites twice. Every exit that leaves the page alive after the flag is set has to
    // clear it again.
    if (installing_)
        co_return;
    if (refuseWhileRunning())
        co_return;
    QStringList domains;
    for (const Record& r : state_.rows) {
        // The id is what marks a row as generated and is also what gets installed, so a single row
        // without one stops the whole installation before any dialog opens.
        if (!json::find(*r, "id")) {
            showInfoToast(QStringLiteral("请生成网站代码后再安装！"));
            co_return;
        }
        domains << qtextOf(*r, "domain");
    }
    if (state_.rows.empty()) {
        showInfoToast(QStringLiteral("暂无需要安装的网站！"));
        co_return;
    }
    installing_ = true;
    auto stating = showAiComplianceStatement(this);
    const bool accepted = co_await stating;
    if (!self)
        co_return;
    if (!accepted) {
        installing_ = false;
        co_return;
    }
    // The confirmation gets the sites grouped by host, keyed by host id, from the plan records
    // rather than from the generated rows.
    Json plan = Json::object();
    for (const PlanEntry& entry : state_.sitePlan) {
        Json sites = Json::array();
        for (const Record& s : entry.sites)
            sites.push_back(*s);
        plan[entry.hostId] = sites;
    }
    auto confirming = showAiBuildInstallConfirm(this, plan, dialogs.chooseCloudflareAccountForAiBuild);
    const Json settings = co_await confirming;
    if (!self)
        co_return;
    // An empty result means that no settings were confirmed; nothing has been sent at this point.
    if (settings.empty()) {
        installing_ = false;
        co_return;
    }
    const std::int64_t ssl = intOf(settings, "ssl_auto");
    // Rows a refused earlier attempt already installed are not sent again.
    const std::vector<Record> rows = state_.rows;
    QStringList installed;
    for (const Record& r : rows) {
        if (installedIds_.count(intOf(*r, "id"))) {
            installed << qtextOf(*r, "domain");
            continue;
        }
        const Json args = addArgs(*r, ssl);
        auto adding = rpcWebAdd(args);
        const Json reply = co_await adding;
        if (!self)
            co_return;
        // The first refusal ends the attempt. With rows A, B and C and B refused, A is struck from
        // the stored plan and its id stays remembered; the next attempt skips A and sends B and C.
        if (!isOk(reply)) {
            showInfoToast(aiaccounts::failureText(reply));
            pruneInstalledSitesFromPlan(installed);
            installing_ = false;
            co_return;
        }
        installedIds_.insert(intOf(*r, "id"));
        installed << qtextOf(*r, "domain");
    }
    const Json historyArgs = historyAddArgs(state_.form);
    auto remembering = rpcScriptHistoryAdd(historyArgs);
    // The reply is not looked at: the sites are installed by now, and a failed history entry
    // changes nothing about that.
    co_await remembering;
    if (!self)
        co_return;
    pruneInstalledSitesFromPlan(domains);
    installing_ = false;
    // Moves on only if this page is still the one in view, so a user who has gone elsewhere during
    // the installation is not pulled away.
    if (isVisible())
        openSiteListOnTaskTab();
}

// Works on the stored plan, not on the rows on screen. Stored as host 4 with a.com and host 7 with
// b.com and c.com, and given a.com and b.com, it leaves host 7 with c.com and takes 4 out of the
// selected hosts.
void AiSiteBuildPage::pruneInstalledSitesFromPlan(const QStringList& domains) const
{
    Preferences* prefs = AppGlobals::appPreferences;
    if (!prefs || domains.isEmpty())
        return;
    const QString hostKey = selectHostKey(state_.installKey);
    const QString listKey = webListKey(state_.installKey);
    Json ids = prefs->getJson(hostKey, Json::array());
    const Json stored = prefs->getJson(listKey, Json::object());
    if (!ids.is_array())
        ids = Json::array();
    Json plan = Json::object();
    if (stored.is_object())
        for (auto it = stored.begin(); it != stored.end(); ++it) {
            Json kept = Json::array();
            for (const Json& site : json::asList(it.value()))
                if (!domains.contains(qtextOf(site, "domain")))
                    kept.push_back(site);
            if (!kept.empty()) {
                plan[it.key()] = kept;
                continue;
            }
            // The host id is an object key and so a text, while the selected ids may be numbers;
            // both are compared as numbers. The fallbacks differ, -1 here and -2 below, so two
            // unreadable values never count as equal.
            const std::int64_t id = json::toInt(Json(it.key())).value_or(-1);
            for (auto v = ids.begin(); v != ids.end(); ++v)
                if (json::toInt(*v).value_or(-2) == id) {
                    // Erasing makes the iterator invalid, so the loop has to end here.
                    ids.erase(v);
                    break;
                }
        }
    // Once no host has a site left, both entries are removed instead of being stored empty.
    if (plan.empty()) {
        prefs->remove(hostKey);
        prefs->remove(listKey);
        return;
    }
    prefs->setJson(hostKey, ids);
    prefs->setJson(listKey, plan);
}

// --- drawing ---

void AiSiteBuildPage::render()
{
    if (!built_)
        return;
    QPointer<AiSiteBuildPage> self(this);
    // Rows: one view per row record, kept while the record stays.
    std::map<const Json*, GeneratedSiteRow*> views;
    // Views are keyed by the address of their record. A generated site comes as a new record in
    // its row's place, so that row gets a new view, while a row whose record was only edited keeps
    // its view and shows the new values.
    for (const Record& r : state_.rows) {
        GeneratedSiteRow* view = nullptr;
        if (auto it = rowViews_.find(r.get()); it != rowViews_.end()) {
            view = it->second;
            // Views in use move from the old map to the new one, so whatever is left in the old
            // map after the loop belongs to records that are gone.
            rowViews_.erase(it);
        } else {
            // The view's buttons hold the record weakly, so a view waiting to be deleted neither
            // keeps a dropped record alive nor acts on one that has been freed.
            std::weak_ptr<Json> weak = r;
            auto withRow = [self, weak](auto act) {
                return [self, weak, act] {
                    if (Record row = weak.lock(); self && row)
                        act(self.data(), row);
                };
            };
            GeneratedSiteRow::Actions a;
            a.preview = withRow([](AiSiteBuildPage*, const Record& row) { openInBrowser(qtextOf(*row, "preview")); });
            a.rebuild = withRow([](AiSiteBuildPage* p, const Record& row) { launch(p->askRebuild(row)); });
            a.remove = withRow([](AiSiteBuildPage* p, const Record& row) { launch(p->askRemove(row)); });
            a.copy = withRow([](AiSiteBuildPage* p, const Record& row) { p->copyGeneratedSiteMessage(row); });
            view = new GeneratedSiteRow(a);
        }
        view->setRecord(*r);
        views[r.get()] = view;
    }
    // Deletion waits for the event loop, so a handler still running inside one of these views can
    // finish first.
    for (auto& [key, view] : rowViews_)
        view->deleteLater();
    rowViews_ = std::move(views);
    int at = 0;
    for (const Record& r : state_.rows) {
        GeneratedSiteRow* view = rowViews_[r.get()];
        // Rows take the layout positions from 0 up, with the placeholder and the stretch behind
        // them. Only a view out of place is moved; a new one is not in the layout yet, gives -1
        // and is inserted.
        if (rowsLayout_->indexOf(view) != at) {
            rowsLayout_->removeWidget(view);
            rowsLayout_->insertWidget(at, view);
        }
        view->show();
        ++at;
    }
    emptyRows_->setVisible(state_.rows.empty());

    form_->render(state_.rows.size());
}
