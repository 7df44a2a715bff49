/*
 * Fetches titles and site code for the planned rows, paced by a timer. start() only refills the
 * rows from the plan and sets a label; that label is the run's state, and each tick reads it to
 * launch a title pass, launch a site pass or end the run. Site passes overlap, and the list of
 * domains under way keeps two of them off the same row. Rows share their records with the plan
 * until a generated record takes a row's place; from then on titles are copied back by domain.
 */
#include "building/AiSiteBuildRun.h"

#include "articles/AiAccounts.h"
#include "core/AiFileRpc.h"
#include "core/PackageRpc.h"
#include "ui/Guard.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr int kTickMs = 2000;
constexpr int kRetryMs = 10000;

// One line of a field at random; an empty field or an empty line is a piece of its own.
QString pickLine(const QString& field)
{
    // Splitting an empty text still yields one empty piece, so the bound is at least 1 and the
    // index is valid.
    const QStringList pieces = field.split(u'\n');
    return pieces.at(int(QRandomGenerator::global()->bounded(quint32(pieces.size()))));
}

QString firstDomain(const QString& domains)
{
    return domains.section(u';', 0, 0);
}

std::int64_t firstId(const Json& ids)
{
    const Json& list = json::asList(ids);
    return list.empty() ? 0 : json::toInt(list[0]).value_or(0);
}

// --- requests: built here so no temporary sits inside a co_await ---

Json titleArgs(const Json& form, std::size_t rows)
{
    // Two messages: the user's instruction, then a sentence naming the language and how many
    // titles are wanted. Only the first chosen account is asked, or id 0 if none is chosen.
    Json ask = Json::array();
    ask.push_back(textOf(form, "script_title"));
    ask.push_back((QStringLiteral("请根据上面的提示使用") + qtextOf(mapOf(form, "lang"), "name") + QStringLiteral("生成") +
                   QString::number(rows) + QStringLiteral("个网站的标题"))
                      .toStdString());
    Json args = Json::object();
    args["api_id"] = firstId(AiSiteBuildRun::listIn(form, "ai_ids"));
    args["ask"] = ask;
    return args;
}

Json buildArgs(const Json& row, const Json& form, const Json& account, const QString& link, bool rebuild)
{
    Json a = Json::object();
    Json site = Json::object();
    site["gid"] = intOf(row, "gid");
    site["host_id"] = intOf(row, "host_id");
    site["domain"] = textOf(row, "domain");
    site["title"] = textOf(row, "title");
    a["site"] = site;
    a["lang"] = textOf(mapOf(form, "lang"), "name");
    // A first build draws a style, a colour and a layout at random for this one site, so sites of
    // one run can differ. A rebuild sends none of the three.
    if (!rebuild) {
        a["style"] = pickLine(qtextOf(form, "style")).toStdString();
        a["color"] = pickLine(qtextOf(form, "color")).toStdString();
        a["layout"] = pickLine(qtextOf(form, "layout")).toStdString();
    }
    a["script"] = textOf(form, "script");
    a["script_link"] = link.toStdString();
    a["account_id"] = intOf(account, "id");
    a["rebuild"] = rebuild;
    return a;
}

} // namespace

const QString& AiSiteBuildRun::titleRun()
{
    static const QString s = QStringLiteral("生成标题");
    return s;
}

const QString& AiSiteBuildRun::titleBusy()
{
    static const QString s = QStringLiteral("正在生成标题");
    return s;
}

const QString& AiSiteBuildRun::siteRun()
{
    static const QString s = QStringLiteral("生成网站");
    return s;
}

AiSiteBuildRun::AiSiteBuildRun(State& state, QObject* parent) : QObject(parent), state_(state), retryMs_(kRetryMs)
{
    tick_.setInterval(kTickMs);
    connect(&tick_, &QTimer::timeout, this, [this] { tick(); });
}

AiSiteBuildRun::~AiSiteBuildRun()
{
    tick_.stop();
}

// Returns a reference into the given record, which must outlive its use. A missing key gives a
// shared empty array that lasts for the whole program, so callers can loop without a test.
const Json& AiSiteBuildRun::listIn(const Json& rec, std::string_view key)
{
    static const Json none = Json::array();
    const Json* v = json::find(rec, key);
    return v ? json::asList(*v) : none;
}

QString AiSiteBuildRun::linkInstruction(const Json& previous)
{
    // Takes the title up to the first hyphen, underscore, space, # or @: "Tea-Shop online" gives
    // "Tea". A title that begins with one of these does not match and is used whole. Of the
    // domains "a.com;b.com" the link gets a.com.
    static const QRegularExpression lead(QStringLiteral("^[^-_ #@]+"));
    const QString title = qtextOf(previous, "title");
    const QRegularExpressionMatch m = lead.match(title);
    const QString name = m.hasMatch() ? m.captured(0) : title;
    return QStringLiteral("底部增加友情链接 标题 ") + name + QStringLiteral(" 链接到 http://") +
           firstDomain(qtextOf(previous, "domain"));
}

bool AiSiteBuildRun::isPending(const Json& row)
{
    return !textOf(row, "title").empty() && !json::find(row, "id");
}

void AiSiteBuildRun::setTimings(int tickMs, int retryMs)
{
    retryMs_ = retryMs;
    tick_.setInterval(tickMs);
}

void AiSiteBuildRun::setPlan(const Json& webMap)
{
    state_.sitePlan.clear();
    if (!webMap.is_object())
        return;
    for (auto it = webMap.begin(); it != webMap.end(); ++it) {
        PlanEntry entry{it.key(), {}};
        for (const Json& site : json::asList(it.value()))
            if (site.is_object())
                entry.sites.push_back(std::make_shared<Json>(site));
        state_.sitePlan.push_back(std::move(entry));
    }
}

void AiSiteBuildRun::takeRowsFromPlan()
{
    // Appends the plan's own records, not copies, so a title later written to a row is in the plan
    // as well.
    for (PlanEntry& entry : state_.sitePlan)
        for (Record& site : entry.sites) {
            (*site)["msg"] = "";
            state_.rows.push_back(site);
        }
}

// Compares record identity, not contents: a row that has been replaced by its generated record is
// no longer found, even though the domain is the same.
qsizetype AiSiteBuildRun::indexOf(const Record& row) const
{
    auto it = std::find(state_.rows.begin(), state_.rows.end(), row);
    return it == state_.rows.end() ? -1 : qsizetype(it - state_.rows.begin());
}

Json AiSiteBuildRun::titles() const
{
    Json titles = Json::object();
    for (const PlanEntry& entry : state_.sitePlan)
        for (const Record& site : entry.sites)
            titles[textOf(*site, "domain")] = textOf(*site, "title");
    return titles;
}

void AiSiteBuildRun::start(const QString& label)
{
    if (label.isEmpty())
        return;
    state_.runLabel = label;
    // Going back to the planned records drops the generated ones from the rows, so a new site run
    // builds those sites again. Nothing is requested here; the next tick does that.
    state_.rows.clear();
    for (PlanEntry& entry : state_.sitePlan)
        for (Record& site : entry.sites) {
            (*site)["msg"] = (QStringLiteral("准备") + label).toStdString();
            state_.rows.push_back(site);
        }
    emit changed();
}

// A generation run lasts while a row still waits or is under way, so a row that failed late is taken again.
void AiSiteBuildRun::settle()
{
    if (state_.runLabel != siteRun())
        return;
    // A domain stays in the building list during its retry pause too, so the run does not end
    // between two attempts.
    for (const Record& r : state_.rows)
        if (isPending(*r) || state_.buildingDomains.contains(qtextOf(*r, "domain")))
            return;
    state_.runLabel.clear();
}

void AiSiteBuildRun::tick()
{
    // The busy label for titles is deliberately not among these two: while a title request is out,
    // ticks pass by and no second request is sent.
    if (state_.runLabel != titleRun() && state_.runLabel != siteRun())
        return;
    emit ticked();
    if (state_.runLabel == titleRun()) {
        launch(runTitlePass());
        return;
    }
    settle();
    if (state_.runLabel == siteRun())
        launch(runSitePass());
    else
        emit changed();
}

QCoro::Task<> AiSiteBuildRun::runTitlePass()
{
    QPointer<AiSiteBuildRun> self(this);
    state_.runLabel = titleBusy();
    const Json args = titleArgs(state_.form, state_.rows.size());
    auto making = rpcAiTitleMake(args);
    const Json reply = co_await making;
    if (!self)
        co_return;
    // Cleared before the reply is judged, so a failure or an unusable answer also frees the page
    // for the next run.
    state_.runLabel.clear();
    if (!isOk(reply)) {
        emit failed(aiaccounts::failureText(reply));
        emit changed();
        co_return;
    }
    QStringList titles;
    for (const Json& t : listIn(reply, "title_list"))
        if (t.is_string() || t.is_number())
            titles << QString::fromStdString(json::toText(t).value_or(""));
    if (titles.isEmpty()) {
        emit notice(QStringLiteral("GPT无法理解指令，请优化指令。"));
        emit changed();
        co_return;
    }
    for (std::size_t i = 0; i < state_.rows.size(); ++i) {
        Json& row = *state_.rows[i];
        // Too few titles are used in turn: three titles for five rows give 1, 2, 3, 1, 2. Surplus
        // titles are dropped.
        row["title"] = titles.at(int(i % std::size_t(titles.size()))).toStdString();
        row["msg"] = "";
    }
    emit changed();
    emit titlesChanged();
}

// Each pass builds one site at a time; several run side by side because every tick launches
// another. With three accounts, three successive ticks can put rows 0, 1 and 2 under way, and a
// fourth pass finds the limit reached and ends.
QCoro::Task<> AiSiteBuildRun::runSitePass()
{
    QPointer<AiSiteBuildRun> self(this);
    const int concurrency = int(json::asList(state_.form["ai_ids"]).size());
    state_.concurrency = concurrency;
    if (concurrency == 0)
        co_return;
    for (std::size_t i = 0; i < state_.rows.size(); ++i) {
        Record row = state_.rows[i];
        const QString domain = qtextOf(*row, "domain");
        // Read again for each row, as the models can be changed during a wait, while the limit
        // stays as it was when the pass began. The slot is therefore checked against the present
        // list before it is used.
        const Json& accounts = json::asList(state_.form["ai_list"]);
        const std::size_t slot = i % std::size_t(concurrency);
        if (!isPending(*row) || state_.buildingDomains.size() >= concurrency || state_.buildingDomains.contains(domain) ||
            slot >= accounts.size())
            continue;
        const Json account = accounts[slot];
        // The row names its account by its alias; an account without one by its service.
        QString alias = qtextOf(account, "alias");
        if (alias.isEmpty())
            alias = qtextOf(account, "name");
        (*row)["msg"] = (QStringLiteral("正在生成网站 [") + alias + QStringLiteral("]")).toStdString();
        emit changed();
        // Entered before the request goes out, so a pass launched by the next tick skips this row.
        state_.buildingDomains << domain;
        QString link;
        if (boolOf(state_.form, "link")) {
            // The links form a ring: with three rows, row 0 links to row 2, row 1 to row 0 and row
            // 2 to row 1.
            const std::size_t prev = i == 0 ? state_.rows.size() - 1 : i - 1;
            link = linkInstruction(*state_.rows[prev]);
        }
        const Json args = buildArgs(*row, state_.form, account, link, false);
        auto building = rpcWebAiBuild(args);
        const Json reply = co_await building;
        if (!self)
            co_return; // the run is gone: no further request, nothing touched
        const Json* web = json::find(reply, "web");
        if (isOk(reply) && web && web->is_object() && json::find(*web, "id")) {
            auto made = std::make_shared<Json>(*web);
            // The page reads these of a generated row; a record without them keeps the planned values.
            for (const char* key : {"domain", "title", "gid", "host_id", "host_name"})
                if (!json::find(*made, key) && json::find(*row, key))
                    (*made)[key] = (*row)[key];
            (*made)["msg"] = "";
            state_.buildingDomains.removeOne(domain);
            // Rows may have been removed during the wait, so the place is looked up again.
            // Continuing from it keeps the loop from skipping a row that has moved up; a removed
            // row is not put back.
            const qsizetype at = indexOf(row);
            if (at >= 0) {
                state_.rows[std::size_t(at)] = made;
                i = std::size_t(at);
            }
            const std::string madeDomain = textOf(*made, "domain");
            // The plan keeps its own record for the site, so the title the backend returned is
            // copied over by domain for titles() to report.
            for (PlanEntry& entry : state_.sitePlan)
                for (Record& site : entry.sites)
                    if (textOf(*site, "domain") == madeDomain)
                        (*site)["title"] = textOf(*made, "title");
            settle();
            emit changed();
            emit titlesChanged();
            continue;
        }
        const QString why = isOk(reply) ? QStringLiteral("生成结果无效") : aiaccounts::failureText(reply);
        (*row)["msg"] = (QStringLiteral("准备重试 [") + alias + QStringLiteral("] ") + why).toStdString();
        emit changed();
        // The domain is still listed as building during the pause, which holds this row back and
        // keeps its place in the limit taken. Afterwards this pass goes on to the next row, and a
        // later tick's pass takes the failed one again.
        co_await QCoro::sleepFor(std::chrono::milliseconds(retryMs_));
        if (!self)
            co_return;
        state_.buildingDomains.removeOne(domain);
        if (const qsizetype at = indexOf(row); at >= 0)
            i = std::size_t(at);
    }
}

QCoro::Task<Json> AiSiteBuildRun::rebuild(Record row)
{
    QPointer<AiSiteBuildRun> self(this);
    const Json& accounts = json::asList(state_.form["ai_list"]);
    const qsizetype at = indexOf(row);
    if (accounts.empty() || at < 0)
        co_return Json::object();
    // The account by the row's place among the accounts there are now.
    const Json account = accounts[std::size_t(at) % accounts.size()];
    const Json args = buildArgs(*row, state_.form, account, QString(), true);
    auto building = rpcWebAiBuild(args);
    const Json reply = co_await building;
    if (!self || !isOk(reply))
        co_return reply;
    // Without its id the row is pending again, and with the label set the next tick picks it up
    // for a normal build. No signal is sent, so the caller has to redraw.
    row->erase("id");
    (*row)["msg"] = "准备重构网站";
    state_.runLabel = siteRun();
    co_return reply;
}

void AiSiteBuildRun::removeRow(Record row)
{
    const qsizetype at = indexOf(row);
    if (at < 0)
        return;
    state_.rows.erase(state_.rows.begin() + at);
    // A generated row is the backend's record: its planned site goes by its domain.
    const std::string domain = textOf(*row, "domain");
    const bool generated = json::find(*row, "id") != nullptr;
    std::vector<PlanEntry> plan;
    for (PlanEntry& entry : state_.sitePlan) {
        PlanEntry kept{entry.hostId, {}};
        bool taken = false;
        for (Record& site : entry.sites) {
            // A row not yet generated is found by identity, a generated one by domain. At most one
            // site per host entry is dropped, so a second site of the same domain under that host
            // stays; a host left without sites goes as well.
            const bool same = site == row || (generated && !taken && textOf(*site, "domain") == domain);
            if (same && !taken) {
                taken = true;
                continue;
            }
            kept.sites.push_back(site);
        }
        if (!kept.sites.empty())
            plan.push_back(std::move(kept));
    }
    state_.sitePlan = std::move(plan);
    // The removed row may have been the last one the run was waiting for, in which case the run
    // ends here and not at the next tick.
    settle();
    emit changed();
    emit titlesChanged();
}
