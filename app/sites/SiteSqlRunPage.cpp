/*
 * Prepares a SQL script for the selected sites and runs it part by part. state_ is the source for
 * what the page shows: typing, the checkbox, a dropped workbook and backend replies change it, and
 * render() copies it to the widgets. prepareSqlScript loads the domain list and, in per-site mode,
 * a template, while makeSqlFromExcel replaces the script from a file; both raise generation_, so a
 * late template cannot overwrite newer content. confirmSqlRun checks and asks before runSqlScript
 * sends anything.
 */
#include "sites/SiteSqlRunPage.h"

#include "core/SiteRpc.h"
#include "sites/BatchRun.h"
#include "sites/FileDropZone.h"
#include "ui/ConfirmDialogs.h"
#include "ui/FormCheckbox.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int zoneHeight = 120;
constexpr QMargins kZoneInsets{10, 6, 10, 10};
constexpr QMargins kTemplateLinkPadding{4, 2, 4, 2};
constexpr QMargins kSiteSqlRunBodyInsets{st::barSideInset, st::gap, st::barSideInset, st::barSideInset};
constexpr std::uint32_t siteSqlRunFileIcon = 0xE24D;
constexpr std::uint32_t downloadIcon = 0xE2C4;
const QColor zoneBg{0xF5, 0xF5, 0xF5};

const QString sameHint = QStringLiteral(
    "请输入需要批量执行的sql语句，一行一条；举例：\nupdate `table` set `key`=\"value\" where `id` = 1;\n"
    "update `table` set `key`=\"value\" where `id` = 2;");
const QString separateHint = QStringLiteral(
    "请输入sql语句一行一条，不同网站用两个换行符隔开；举例：\nxxx1.com\nupdate `table` set `key`=\"value\" where "
    "`id` = 1;\nupdate `table` set `key`=\"value\" where `id` = 2;\n\nxxx2.com\nupdate `table` set "
    "`key`=\"value\" where `id` = 1;\n\n");


// Starts from the selection fields, so each request says which sites are meant as well as carrying
// the script.
Json makeRequest(const Json& args, const QString& script)
{
    Json a = batchrun::selectionArgs(args);
    a["script"] = script.toStdString();
    return a;
}

// part is one piece of the split script, not the whole text; all_same passes on the mode chosen
// with the checkbox.
Json runRequest(const Json& args, const QString& part, bool allSame)
{
    Json a = makeRequest(args, part);
    a["all_same"] = allSame;
    return a;
}

Json pathRequest(const QString& path)
{
    Json a = Json::object();
    a["excel_path"] = path.toStdString();
    return a;
}

Json demoRequest(const Json& domains)
{
    Json a = Json::object();
    a["domain_list"] = domains;
    return a;
}

} // namespace

// Arguments that are not a Json object are replaced by an empty one, so later lookups in args_
// have an object to work on. The widgets are created before render(), which writes to them without
// null checks.
SiteSqlRunPage::SiteSqlRunPage(Json args, QWidget* parent)
    : Page(parent)
    , args_(args.is_object() ? std::move(args) : Json::object())
{
    QPointer<SiteSqlRunPage> self(this);
    form_ = new Form(this);

    auto* zone = new FileDropZone;
    zone_ = zone;
    zone->setObjectName(QStringLiteral("excelDropZone"));
    zone->setFixedHeight(zoneHeight);
    // Makes the zone paint its palette's Window colour, which is set just below; a child widget
    // does not fill its background by default.
    zone->setAutoFillBackground(true);
    QPalette pal = zone->palette();
    pal.setColor(QPalette::Window, zoneBg);
    zone->setPalette(pal);
    zone->onHover = [self](bool h) {
        if (self)
            self->setDropHover(h);
    };
    zone->onDrop = [self](QStringList files) {
        if (self)
            launch(self->makeSqlFromExcel(std::move(files)));
    };
    auto* zoneLay = new QVBoxLayout(zone);
    zoneLay->setContentsMargins(kZoneInsets);
    auto* corner = new QHBoxLayout;
    corner->addStretch(1);
    QWidget* demo = buildIconLabelButton(icons::label(downloadIcon, 16, st::indigo), [self] {
        if (self)
            launch(self->downloadSqlTemplate());
    }, buildPlainText(QStringLiteral("下载EXCEL范本"), {.color = st::indigo, .maxLines = 1}),
                                         {.padding = kTemplateLinkPadding, .gap = st::gapIcon});
    demo->setObjectName(QStringLiteral("downloadTemplate"));
    corner->addWidget(demo);
    zoneLay->addLayout(corner);
    zoneLay->addWidget(icons::label(siteSqlRunFileIcon, 40, st::grey), 0, Qt::AlignHCenter);
    zoneText_ = buildPlainText({}, {.maxLines = 1});
    zoneText_->setObjectName(QStringLiteral("dropText"));
    zoneLay->addWidget(zoneText_, 0, Qt::AlignHCenter);
    zoneLay->addStretch(1);

    // Typing goes straight into state_, so a later render(), even one caused by a drag passing
    // over the zone, writes the same text back and not an older one.
    box_ = form_->add(new ScriptBox(batchrun::scriptOptions(sameHint, 20, [self](const QString& t) {
        if (self)
            self->state_.script = t;
    })));

    auto* bar = new QHBoxLayout;
    count_ = buildPlainText({}, {.color = st::black87, .maxLines = 1});
    count_->setObjectName(QStringLiteral("countLine"));
    bar->addWidget(count_, 1);
    FormCheckboxOptions co;
    co.value = state_.allSame;
    co.label = buildPlainText(QStringLiteral("统一执行以下脚本"), {.color = st::black87, .maxLines = 1});
    co.onChange = [self](bool v) {
        if (self)
            self->toggleSqlAllSame(v);
    };
    allSame_ = new FormCheckbox(co);
    allSame_->setObjectName(QStringLiteral("allSameBox"));
    bar->addWidget(allSame_);

    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(kSiteSqlRunBodyInsets);
    col->setSpacing(st::gap);
    col->addWidget(zone);
    col->addWidget(box_);
    col->addLayout(bar);
    col->addStretch(1);

    QPushButton* run = batchrun::buildRunButton(QStringLiteral("执行SQL脚本"), [self] {
        if (self)
            launch(self->confirmSqlRun());
    });

    PageScaffoldOptions o;
    o.title = title();
    o.actions = QList<QWidget*>{run};
    frame(body, o);
    render();
    launch(prepareSqlScript());
}

QString SiteSqlRunPage::title() const
{
    return QStringLiteral("执行SQL");
}

// Change state_ first, then call this; a value set only on a widget is overwritten by the next
// call. The number of sites is the length of the last accepted domain list, so it reads 0 until
// the first reply is in.
void SiteSqlRunPage::render()
{
    zoneText_->setText(state_.dropHover ? QStringLiteral("请请松开鼠标")
                                        : QStringLiteral("将EXCEL文件拖到此处，自动生成SQL脚本。"));
    zoneText_->setColor(state_.dropHover ? st::indigo : st::grey);
    box_->setHint(state_.allSame ? sameHint : separateHint);
    box_->setText(state_.script);
    allSame_->setValue(state_.allSame);
    count_->setText(QStringLiteral("已选%1个网站，%2执行脚本")
                        .arg(state_.domainList.size())
                        .arg(state_.allSame ? QStringLiteral("统一") : QStringLiteral("分别")));
}

void SiteSqlRunPage::setDropHover(bool hover)
{
    state_.dropHover = hover;
    render();
}

// Sends the selection with the current script. In shared mode only the domain list is taken from
// the reply and the typed text stays; in per-site mode the reply's script replaces the text.
QCoro::Task<> SiteSqlRunPage::prepareSqlScript()
{
    QPointer<SiteSqlRunPage> self(this);
    // The latest request decides; an older reply that arrives late is dropped.
    const quint64 generation = ++generation_;
    showLoadingOverlay();
    const Json request = makeRequest(args_, state_.script);
    auto call = rpcWebSqlMake(request);
    Json reply = co_await call;
    // The loading form does not belong to the page, so it is closed even when the page no longer
    // exists.
    if (!self) {
        closeLoadingOverlay();
        co_return;
    }
    // The first load has generation 1, and two quick toggles make 2 and 3; the reply to 2 then
    // finds 3 and is dropped. This comes before the reply is examined, so an outdated failure
    // shows no message, and the loading form is left to the newer request.
    if (generation != generation_)
        co_return;
    const Json* domains = json::find(reply, "domain_list");
    if (!isOk(reply) || !domains || !domains->is_array()) {
        // An ok reply can still lack a usable domain list, and then the general text is shown; a
        // failed one shows the backend's msg if it has one.
        showInfoToast(isOk(reply) ? QStringLiteral("读取网站失败") : qtextOf(reply, "msg", QStringLiteral("读取网站失败")));
        co_return;
    }
    closeLoadingOverlay();
    // allSame still has the value it had when the request was sent: the methods that change it
    // also raise generation_, which would have ended this call above.
    if (!state_.allSame)
        state_.script = qtextOf(reply, "script");
    state_.domainList = *domains;
    render();
}

// Switching either way discards the script. It is cleared before the request starts, because
// prepareSqlScript sends state_.script along. The render() at the end shows the empty box and the
// new hint without waiting for the reply.
void SiteSqlRunPage::toggleSqlAllSame(bool value)
{
    state_.allSame = value;
    state_.script.clear();
    launch(prepareSqlScript());
    render();
}

// The checks come before generation_ is raised, so a refused drop leaves a template request under
// way in force. If the backend fails, script and mode stay as they were.
QCoro::Task<> SiteSqlRunPage::makeSqlFromExcel(QStringList files)
{
    QPointer<SiteSqlRunPage> self(this);
    if (files.isEmpty())
        co_return;
    if (files.size() > 1) {
        showInfoToast(QStringLiteral("每次最多只能导入一个文档"));
        co_return;
    }
    // Only the name is checked, ignoring case: "a.XLSX" passes, "a.xls" does not.
    if (!getDroppedFileName(files.first()).endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) {
        showInfoToast(QStringLiteral("请检查EXCEL文档类型是否正确"));
        co_return;
    }
    ++generation_; // a template still on its way must not replace the generated script
    const Json request = pathRequest(files.first());
    QCoro::Task<Json> call = rpcWebSqlExcelMake(request);
    LoadingStep making{.failText = QStringLiteral("生成脚本失败"), .failAsInfo = true,
                       .loadingText = QStringLiteral("正在生成脚本")};
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(this, std::move(call), std::move(making));
    const std::optional<Json> reply = co_await step;
    if (!reply)
        co_return;
    state_.script = qtextOf(*reply, "script");
    // Set directly and not through toggleSqlAllSame, which would clear the script just received
    // and ask for a template in its place.
    state_.allSame = false;
    render();
}

// No member is used after the wait, so no QPointer is needed. Until the sites have been loaded the
// domain list goes out as an empty array.
QCoro::Task<> SiteSqlRunPage::downloadSqlTemplate()
{
    const Json request = demoRequest(state_.domainList);
    QCoro::Task<Json> call = rpcWebSqlExcelDemo(request);
    // The success message takes the loading form's place.
    LoadingStep making{.failText = QStringLiteral("范本生成失败"), .failAsInfo = true, .keepOpen = true};
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(this, std::move(call), std::move(making));
    const std::optional<Json> reply = co_await step;
    if (!reply)
        co_return;
    // Ten seconds, so the path can be read.
    showSuccessToast(QStringLiteral("已保存至 ") + qtextOf(*reply, "excel_path"), st::pathMessageMs);
}

// The form and the selection are checked first, so the question appears only for a run that could
// start. The page can disappear while it is open, hence the test of self before going on.
QCoro::Task<> SiteSqlRunPage::confirmSqlRun()
{
    QPointer<SiteSqlRunPage> self(this);
    if (!form_->validate())
        co_return;
    if (!batchrun::hasSelection(args_)) {
        showInfoToast(QStringLiteral("请先在网站列表勾选需要执行的网站"));
        co_return;
    }
    auto ask = askConfirmation(this, batchrun::runQuestion(QStringLiteral("请认真检查SQL脚本，此操作不可撤回！")));
    const bool yes = co_await ask;
    if (!self || !yes)
        co_return;
    co_await runSqlScript();
}

// Sends the parts strictly in order, each only after the previous one was accepted, so a refusal
// keeps the rest from being sent.
QCoro::Task<> SiteSqlRunPage::runSqlScript()
{
    QPointer<SiteSqlRunPage> self(this);
    showLoadingOverlay(QStringLiteral("提交并执行SQL脚本"));
    // Script and mode are read once, before the first wait, so edits made during the run do not
    // change what is sent.
    const QStringList parts = state_.script.split(QStringLiteral("\n\n"));
    const bool allSame = state_.allSame;
    int sent = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // Extra blank lines make empty parts: four line breaks between A and B split into A, an
        // empty string and B.
        if (!batchrun::hasContent(parts[i]))
            continue;
        const Json request = runRequest(args_, parts[i], allSame);
        auto call = rpcWebSqlRun(request);
        Json reply = co_await call;
        if (!self) {
            closeLoadingOverlay();
            co_return;
        }
        if (!isOk(reply)) {
            // What was handed over leaves the box, so that a retry never runs it twice.
            QString msg = qtextOf(reply, "msg", QStringLiteral("执行失败"));
            // i counts skipped parts too, sent only accepted ones. With A, blank, B, C and C
            // refused, i is 3 and sent is 2: the box keeps C alone and the message names 2 parts.
            // If the very first request is refused, the box stays as it is.
            if (sent > 0) {
                state_.script = parts.mid(i).join(QStringLiteral("\n\n"));
                msg += QStringLiteral("（前 %1 段已提交）").arg(sent);
                render();
            }
            showInfoToast(msg);
            co_return;
        }
        ++sent;
    }
    closeLoadingOverlay();
    batchrun::openSiteListTasks(args_);
}
