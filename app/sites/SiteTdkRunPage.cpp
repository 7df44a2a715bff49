/*
 * Loads one editable line per selected site, then checks the edited text and sends it back in
 * batches. state_.tdk is the text in the box and follows the typing, while state_.tdkList keeps
 * the lines as loaded and only feeds the site count. confirmTdkRun validates and asks, and
 * runTdkLines checks the whole text before the first batch leaves.
 */
#include "sites/SiteTdkRunPage.h"

#include "core/SiteRpc.h"
#include "sites/BatchRun.h"
#include "ui/ConfirmDialogs.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr QMargins kSiteTdkRunBodyInsets{15, 10, 15, 15};
const QString tdkFormat = QStringLiteral("xxx.com||网站标题||网站副标题||网站关键词||网站描述");

// Starts from an explicit array, so tdk_list is an array even for no lines.
Json linesRequest(const QStringList& lines)
{
    Json a = Json::object();
    Json list = Json::array();
    for (const QString& l : lines)
        list.push_back(l.toStdString());
    a["tdk_list"] = list;
    return a;
}

} // namespace

// Arguments that are not a Json object become an empty one. render() runs once before the load, so
// the page shows its format line and a count of 0 meanwhile.
SiteTdkRunPage::SiteTdkRunPage(Json args, QWidget* parent)
    : Page(parent)
    , args_(args.is_object() ? std::move(args) : Json::object())
{
    QPointer<SiteTdkRunPage> self(this);
    form_ = new Form(this);
    ScriptBoxOptions boxOptions = batchrun::scriptOptions(
        QStringLiteral("请按格式批量输入网站tdk信息，一行一个；举例：\n") + tdkFormat, 30, [self](const QString& t) {
            if (self)
                self->state_.tdk = t;
        });
    // Thirty lines where the window is tall enough; a low window keeps the box's bottom edge and its sideways
    // scroll bar in view.
    boxOptions.fewestLines = 8;
    box_ = form_->add(new ScriptBox(boxOptions));
    count_ = buildPlainText({}, {.color = st::black87, .maxLines = 1});
    count_->setObjectName(QStringLiteral("countLine"));

    auto* body = new QWidget;
    QVBoxLayout* col = lay::column(body, st::gap);
    col->setContentsMargins(kSiteTdkRunBodyInsets);
    // Stretch 1 gives the box the spare height, so it grows and shrinks with the window.
    col->addWidget(box_, 1);
    col->addWidget(count_);
    col->addStretch(0);

    QPushButton* run = batchrun::buildRunButton(QStringLiteral("运行设置TDK"), [self] {
        if (self)
            launch(self->confirmTdkRun());
    });

    PageScaffoldOptions o;
    o.title = title();
    o.actions = QList<QWidget*>{run};
    frame(body, o);
    render();
    launch(prepareTdkLines());
}

QString SiteTdkRunPage::title() const
{
    return QStringLiteral("设置TDK");
}

void SiteTdkRunPage::render()
{
    box_->setText(state_.tdk);
    count_->setText(QStringLiteral("已选%1个网站，格式：").arg(state_.tdkList.size()) + tdkFormat);
}

// Returns a message for the first bad line, or nothing if the text is good. Five fields mean
// exactly four separators; a field may be empty, since "a||b||||d||e" still splits into five.
// Empty lines are passed over, but a line holding only spaces counts as one field and is refused.
std::optional<QString> SiteTdkRunPage::findMalformedLine(const QStringList& lines)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (!line.isEmpty() && line.split(QStringLiteral("||")).size() != 5)
            return QStringLiteral("第%1行:").arg(i) + line + QStringLiteral("设置出错请检查后重试！");
    }
    return std::nullopt;
}

QCoro::Task<> SiteTdkRunPage::prepareTdkLines()
{
    QPointer<SiteTdkRunPage> self(this);
    const Json request = batchrun::selectionArgs(args_);
    QCoro::Task<Json> call = rpcWebTdkMake(request);
    // Open on success until the list is found good.
    LoadingStep step;
    step.failText = QStringLiteral("读取网站失败");
    step.failAsInfo = true;
    step.keepOpen = true;
    QCoro::Task<std::optional<Json>> making = requestBehindLoading(this, std::move(call), step);
    const std::optional<Json> reply = co_await making;
    if (!reply)
        co_return;
    const Json* list = json::find(*reply, "tdk_list");
    if (!list || !list->is_array()) {
        // step was passed on without std::move, so its text can be used again here.
        showInfoToast(step.failText);
        co_return;
    }
    closeLoadingOverlay();
    state_.tdkList = Json::array();
    QStringList lines;
    // Entries that give no text are left out of both the list and the box, which keeps the count
    // equal to the lines loaded.
    for (const Json& l : *list)
        if (auto t = json::toText(l)) {
            state_.tdkList.push_back(*t);
            lines << QString::fromStdString(*t);
        }
    state_.tdk = lines.join(QLatin1Char('\n'));
    render();
}

// The form and the selection are checked before the question is asked. self is tested after the
// wait, because the page can be closed while the question is open.
QCoro::Task<> SiteTdkRunPage::confirmTdkRun()
{
    QPointer<SiteTdkRunPage> self(this);
    if (!form_->validate())
        co_return;
    if (!batchrun::hasSelection(args_)) {
        showInfoToast(QStringLiteral("请先在网站列表勾选需要设置的网站"));
        co_return;
    }
    // No count: the lines sent need not match the sites the list was made for.
    auto ask = askConfirmation(this, batchrun::runQuestion(QStringLiteral("请认真检查网站TDK，此操作不可撤回！")));
    const bool yes = co_await ask;
    if (!self || !yes)
        co_return;
    co_await runTdkLines();
}

QCoro::Task<> SiteTdkRunPage::runTdkLines()
{
    QPointer<SiteTdkRunPage> self(this);
    showLoadingOverlay(QStringLiteral("提交并设置TDK"));
    const QStringList lines = state_.tdk.split(QLatin1Char('\n'));
    // The whole text is checked before anything is sent, so one malformed line stops the run with
    // no site changed.
    if (auto bad = findMalformedLine(lines)) {
        showErrorToast(*bad);
        co_return;
    }
    QStringList batch;
    QList<QStringList> batches;
    // Cuts the non-empty lines into groups of batchSize, in their order. If batchSize were 2, five
    // lines would give groups of 2, 2 and 1.
    for (const QString& line : lines) {
        if (line.isEmpty())
            continue;
        batch << line;
        if (batch.size() == batchSize) {
            batches << batch;
            batch.clear();
        }
    }
    // The last group is usually not full and would be lost without this; the test avoids an empty
    // request when the lines divide evenly or there are none.
    if (!batch.isEmpty())
        batches << batch;
    // One batch at a time: a refused batch ends the run and the later ones are not sent.
    for (const QStringList& b : batches) {
        const Json request = linesRequest(b);
        auto call = rpcWebTdkRun(request);
        Json reply = co_await call;
        if (!self) {
            closeLoadingOverlay();
            co_return;
        }
        if (!isOk(reply)) {
            showInfoToast(qtextOf(reply, "msg", QStringLiteral("设置失败")));
            co_return;
        }
    }
    closeLoadingOverlay();
    batchrun::openSiteListTasks(args_);
}
