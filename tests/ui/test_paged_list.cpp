// The paging of a list, step by step: what is asked for, which replies still count, what a refresh and the
// ticks do across pages.
#include "ui/Guard.h"
#include "ui/Overlay.h"
#include "ui/PagedList.h"
#include "ui/RecordTableModel.h"

#include <QPointer>
#include <QTest>
#include <qcoro/qcorosignal.h>
#include <map>
#include <memory>
#include "support/TestMain.h"

namespace {

// Records with ids from..to, each named after its id.
Json pagedListRecords(int from, int to, const char* name = "r")
{
    // Both ends are included: 3 and 5 give r3, r4 and r5. The name prefix lets a step send a
    // record with a known id but new content.
    Json list = Json::array();
    for (int i = from; i <= to; ++i) {
        Json r = Json::object();
        r["id"] = i;
        r["name"] = std::string(name) + std::to_string(i);
        list.push_back(std::move(r));
    }
    return list;
}

// "3-5" -> {3, 5}; "7" -> {7, 7}.
std::pair<int, int> span(const QString& s)
{
    // Without a dash the second number is read from index 0 again. Text that is no number reads as
    // 0, so callers handle the word "none" before they come here.
    const QStringList p = s.split('-');
    return {p.value(0).toInt(), p.value(p.size() > 1 ? 1 : 0).toInt()};
}

// Joins the ids in row order, so a wrong order fails a comparison just as a missing row does.
QString shownIds(const RecordTableModel& m)
{
    QStringList ids;
    for (int i = 0; i < m.rowCount(); ++i)
        ids << QString::fromStdString(m.idAt(i));
    return ids.join(',');
}

// Shortens "1,2,3,4,5" to "1-5" where ids run on, so the table stays readable.
QString runs(const QString& ids)
{
    // Splitting an empty string yields one empty part, which would read as 0 and show an empty
    // list as "0".
    if (ids.isEmpty())
        return ids;
    QStringList out;
    const QStringList all = ids.split(',');
    int start = all[0].toInt(), prev = start;
    // A run of one id prints as the bare number, a longer one as its first and last. Only rising
    // ids join: 8,7,6,1,2,3 becomes "8,7,6,1-3".
    auto flushRun = [&] { out << (start == prev ? QString::number(start) : QStringLiteral("%1-%2").arg(start).arg(prev)); };
    for (int i = 1; i < all.size(); ++i) {
        const int v = all[i].toInt();
        if (v == prev + 1) {
            prev = v;
            continue;
        }
        flushRun();
        start = prev = v;
    }
    // The loop writes a run only when the next id breaks it, so the last run is still open here.
    flushRun();
    return out.join(',');
}

// Stands in for the backend of load(): each request waits until the test answers it by name.
class FakeRequests : public QObject {
    Q_OBJECT
public:
    std::map<QString, std::int64_t> pages; // the page each named request asked for
    QCoro::Task<Json> send(QString name, std::int64_t page)
    {
        // Noted before the first suspension, so pages also holds requests that are never answered.
        // A request the list refuses to send leaves no entry.
        pages[name] = page;
        QPointer<FakeRequests> self(this);
        for (;;) {
            // Each waiting request wakes on every answer and goes back to waiting unless the name
            // is its own. That lets a script answer B before A, or leave A out for good.
            const std::tuple<QString, Json> answer = co_await qCoro(this, &FakeRequests::answered);
            if (std::get<0>(answer) == name)
                co_return std::get<1>(answer);
        }
    }
signals:
    void answered(QString name, Json reply);
};

// A page holding a list: load() may outlive it.
struct ListOwner : QObject {
    // The list keeps working on this model through its address, so the model is declared first: it
    // is built before the list and destroyed after it.
    RecordTableModel model{std::vector<RecordTableModel::Column>{{"id", {}, {}}}};
    PagedList list{&model, 20};
};

const char* outcomeName(PagedList::Outcome::Kind k)
{
    switch (k) {
    case PagedList::Outcome::NotSent: return "not sent";
    case PagedList::Outcome::Gone: return "gone";
    case PagedList::Outcome::Stale: return "stale";
    case PagedList::Outcome::Failed: return "failed";
    case PagedList::Outcome::Loaded: return "loaded";
    }
    // Reached only by a value outside the kinds above. The switch has no default, so a compiler
    // can warn when a new kind is not named here.
    return "?";
}

} // namespace

// steps() drives the list by hand, one ticket at a time, to check its state after odd orders of
// events. loadThroughTheKit() sends the same kind of scripts through load(), where the list itself
// makes the request and judges the reply.
class PagedListTest : public QObject {
    Q_OBJECT
private slots:
    void steps_data()
    {
        // Steps are split at ";" and their words at single spaces. The letter after a step names a
        // ticket or a stamp, so that a later step can come back to it: "restart A" takes ticket A,
        // and "reply A 1-20 of 45" answers it with records 1 to 20 and a total of 45.
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("rows");     // shown ids, runs shortened
        // The page that would be asked for next: 1 after a restart or a clear, and one past the
        // page of the last accepted reply.
        QTest::addColumn<int>("nextPage");
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("failed");
        // In these rows it is true only with some rows shown, fewer than the total, nothing under
        // way and no failed next page.
        QTest::addColumn<bool>("wantsMore");
        QTest::addColumn<QString>("ticked"); // shown ids the selection ticks

        // Paging.
        QTest::newRow("first page") << "restart A; reply A 1-20 of 45" << "1-20" << 2 << 45 << false << false << true << "";
        // 45 rows of 45 are shown, so wantsMore turns false although the page number still moves
        // on to 4.
        QTest::newRow("to the end") << "restart A; reply A 1-20 of 45; next B; reply B 21-40 of 45; next C; reply C 41-45 of 45"
                                    << "1-45" << 4 << 45 << false << false << false << "";
        // "none" expects next() to refuse: B is still out, and a second request would ask for the
        // same page.
        QTest::newRow("one next page at a time") << "restart A; reply A 1-20 of 45; next B; next C none; reply B 21-40 of 45"
                                                 << "1-40" << 3 << 45 << false << false << true << "";
        // A restart counts as under way too, so a scroll before its reply must not send page 2.
        QTest::newRow("no next page before page 1 is back") << "restart A; next B none; reply A 1-20 of 45" << "1-20" << 2
                                                            << 45 << false << false << true << "";
        // Paging goes on from the page that was named, 4 + 1 = 5. Pages 2 and 3 are not filled in.
        QTest::newRow("a named page") << "restart A; reply A 1-20 of 90; page B 4; reply B 61-80 of 90" << "1-20,61-80" << 5
                                      << 90 << false << false << true << "";
        // Page 2 repeats 15-20, as happens when records shift between two requests. Those six are
        // dropped and 21-30 added, which makes 30 rows. The page still counts as read, so the next
        // is 3.
        QTest::newRow("rows shown already are not shown twice") << "restart A; reply A 1-20 of 45; next B; reply B 15-30 of 45"
                                                                << "1-30" << 3 << 45 << false << false << true << "";
        // Stale replies.
        QTest::newRow("reload outdates the reload before") << "restart A; restart B; reply A 101-120 of 99; reply B 1-20 of 45"
                                                           << "1-20" << 2 << 45 << false << false << true << "";
        QTest::newRow("late reply after the new one") << "restart A; restart B; reply B 1-20 of 45; reply A 101-120 of 99"
                                                      << "1-20" << 2 << 45 << false << false << true << "";
        // Restart C empties the rows and goes back to page 1 but keeps the total of 45. The list
        // stays busy because C has no reply yet, and B's late one must not end that.
        QTest::newRow("reload outdates a next page") << "restart A; reply A 1-20 of 45; next B; restart C; reply B 21-40 of 45"
                                                     << "" << 1 << 45 << true << false << false << "";
        // A's failure comes while B is out. Were it taken as B's, the reply to B would be refused
        // afterwards.
        QTest::newRow("stale failure changes nothing") << "restart A; restart B; fail A; reply B 1-20 of 45" << "1-20" << 2
                                                       << 45 << false << false << true << "";
        // Failures.
        QTest::newRow("failed next page waits for a scroll")
            << "restart A; reply A 1-20 of 45; next B; fail B; next C none" << "1-20" << 2 << 45 << false << true << false << "";
        // retry clears the failure, so next() gives a ticket again. The failed page was never
        // counted, so C asks for page 2 and the list goes on to 3.
        QTest::newRow("after the scroll it asks again")
            << "restart A; reply A 1-20 of 45; next B; fail B; retry; next C; reply C 21-40 of 45" << "1-40" << 3 << 45
            << false << false << true << "";
        // With no rows shown there is no next page to have failed, so the flag stays off.
        QTest::newRow("failed reload is no load-more failure") << "restart A; fail A" << "" << 1 << 0 << false << false
                                                               << false << "";
        // 20 of 45 are shown and the page brings nothing. Without the failure mark wantsMore would
        // stay true and the list would ask for page after page.
        QTest::newRow("empty page short of the total") << "restart A; reply A 1-20 of 45; next B; reply B none of 45"
                                                       << "1-20" << 3 << 45 << false << true << false << "";
        // Nothing out of a total of 0 is a complete list, not a failure. The page counts as read,
        // so the next is 2.
        QTest::newRow("empty first page") << "restart A; reply A none of 0" << "" << 2 << 0 << false << false << false << "";
        // Refresh merge.
        QTest::newRow("refresh makes the list page 1 again")
            << "restart A; reply A 1-20 of 45; next B; reply B 21-40 of 45; refresh 1-20 of 44" << "1-20" << 2 << 44 << false
            << false << true << "";
        // The refresh leaves 20 of 45 rows with no failure, so scrolling may load page 2 again.
        QTest::newRow("refresh clears a load-more failure")
            << "restart A; reply A 1-20 of 45; next B; fail B; refresh 1-20 of 45" << "1-20" << 2 << 45 << false << false
            << true << "";
        // The records go in one by one, each at the top, so the last of 6, 7, 8 ends up first.
        QTest::newRow("new ones go on top") << "restart A; reply A 1-5 of 5; prepend 6-8 of 8" << "8,7,6,1-5" << 2 << 8
                                            << false << false << false << "";
        // remove takes the row away but leaves the total at 5, and lower D then makes it 4.
        // Replacing 99, which is not shown, adds no row.
        QTest::newRow("remove and replace") << "restart A; reply A 1-5 of 5; remove 3; stamp D; lower D; replace 99; replace 4"
                                            << "1-2,4-5" << 2 << 4 << false << false << false << "";
        // Totals against deletes sent meanwhile.
        QTest::newRow("delete after the last total lowers it") << "restart A; reply A 1-5 of 5; stamp D; lower D" << "1-5"
                                                               << 2 << 4 << false << false << false << "";
        // The refresh is stamped after D and its total of 4 already leaves the deleted record out.
        // Lowering it again for D would give 3.
        QTest::newRow("a later list reply already counted the delete")
            << "restart A; reply A 1-5 of 5; stamp D; refresh 1-4 of 4; lower D" << "1-4" << 2 << 4 << false << false
            << false << "";
        // T was stamped after S, so its 3 stands and the 9 that belongs to S is ignored although
        // it arrives last.
        QTest::newRow("an older reply's total does not win") << "restart A; reply A 1-5 of 5; stamp S; stamp T; total T 3; total S 9"
                                                             << "1-5" << 2 << 3 << false << false << false << "";
        // Ticks across pages.
        QTest::newRow("select all reaches the next pages")
            << "restart A; reply A 1-20 of 45; all; next B; reply B 21-40 of 45" << "1-40" << 3 << 45 << false << false
            << true << "1-40";
        // The selection is kept as "all but 3", so page 2 arrives ticked. Unticking 25 adds a
        // second exception, which leaves 1-2, 4-24 and 26-40.
        QTest::newRow("select all with exceptions across pages")
            << "restart A; reply A 1-20 of 45; all; untick 3; next B; reply B 21-40 of 45; untick 25" << "1-40" << 3 << 45
            << false << false << true << "1-2,4-24,26-40";
        QTest::newRow("single ticks stay their own") << "restart A; reply A 1-20 of 45; tick 2; next B; reply B 21-40 of 45"
                                                     << "1-40" << 3 << 45 << false << false << true << "2";
        // Both parts go with the reload, the select-all and its exception: the same ids come back
        // unticked.
        QTest::newRow("reload clears the ticks") << "restart A; reply A 1-20 of 45; all; untick 3; restart B; reply B 1-20 of 45"
                                                 << "1-20" << 2 << 45 << false << false << true << "";
        // Ticking all again drops the exception, so 3 is ticked once more.
        QTest::newRow("select all clears the exceptions") << "restart A; reply A 1-20 of 45; all; untick 3; tickall on"
                                                          << "1-20" << 2 << 45 << false << false << true << "1-20";
        QTest::newRow("select all off") << "restart A; reply A 1-20 of 45; tick 2; tickall off" << "1-20" << 2 << 45 << false
                                        << false << true << "";
        // A refused select-all must not leave the earlier one in force, or records the user was
        // just told cannot all be chosen would stay chosen.
        QTest::newRow("select all refused drops an earlier one")
            << "restart A; reply A 1-20 of 45; all; tickall refused" << "1-20" << 2 << 45 << false << false << true << "";
        // Here no select-all was in force, so there is nothing to drop and the tick on 2 stays.
        QTest::newRow("select all refused keeps single ticks")
            << "restart A; reply A 1-20 of 45; tick 2; tickall refused" << "1-20" << 2 << 45 << false << false << true << "2";
        // Clearing the rows (every task stopped): the kit forgets what it kept of them.
        QTest::newRow("clear drops the rows and their ticks, not the total")
            << "restart A; reply A 1-20 of 45; tick 2; next B; reply B 21-40 of 45; clear" << "" << 1 << 45 << false
            << false << false << "";
        // Clearing ends the request as far as the list is concerned: it is no longer busy, and B's
        // ticket is stale.
        QTest::newRow("a page under way when the rows are cleared is stale")
            << "restart A; reply A 1-20 of 45; next B; clear; reply B 21-40 of 45" << "" << 1 << 45 << false << false
            << false << "";
        // B was never answered, yet C gets a ticket because the clear ended B. Its page is 1, so
        // the next is 2 after the reply.
        QTest::newRow("after a clear the next page is page 1 again")
            << "restart A; reply A 1-20 of 45; next B; clear; next C; reply C 1-20 of 45" << "1-20" << 2 << 45 << false
            << false << true << "";
        QTest::newRow("clear ends a load-more failure") << "restart A; reply A 1-20 of 45; next B; fail B; clear" << ""
                                                        << 1 << 45 << false << false << false << "";
        // Ticks are held by id and not by row: 2 stays chosen while the rows are gone and shows
        // again when the record comes back.
        QTest::newRow("reload keeping the ticks") << "restart A; reply A 1-20 of 45; tick 2; keep B; reply B 1-20 of 45"
                                                  << "1-20" << 2 << 45 << false << false << true << "2";
    }
    void steps()
    {
        QFETCH(QString, script);
        QFETCH(QString, rows);
        QFETCH(int, nextPage);
        QFETCH(int, total);
        QFETCH(bool, busy);
        QFETCH(bool, failed);
        QFETCH(bool, wantsMore);
        QFETCH(QString, ticked);

        RecordTableModel model(std::vector<RecordTableModel::Column>{{"id", {}, {}}});
        PagedList list(&model, 20);
        // Tickets are kept after their reply or failure, so a script can answer an old one once a
        // newer request has been made.
        std::map<QString, PagedList::Ticket> tickets;
        std::map<QString, std::uint64_t> stamps;
        for (const QString& raw : script.split(';')) {
            const QStringList w = raw.trimmed().split(' ');
            const QString& op = w[0];
            if (op == "restart" || op == "keep") {
                tickets[w[1]] = list.restart(op == "keep");
            } else if (op == "next" || op == "page") {
                // Left empty, it asks for the list's own next page. A named page overrides that.
                std::optional<std::int64_t> page;
                if (op == "page")
                    page = w[2].toInt();
                std::optional<PagedList::Ticket> t = list.next(page);
                // value(2) gives an empty string when the step has only two words, where w[2]
                // would be out of range.
                if (w.value(2) == "none") {
                    QVERIFY2(!t, qPrintable(raw));
                } else {
                    QVERIFY2(t, qPrintable(raw));
                    tickets[w[1]] = *t;
                }
            } else if (op == "reply") {
                const PagedList::Ticket& t = tickets.at(w[1]);
                // "none" has to be caught first: span() would read it as 0-0 and make a record
                // with id 0.
                const Json page = w[2] == "none" ? Json::array()
                                                 : pagedListRecords(span(w[2]).first, span(w[2]).second);
                // accept() must agree with isCurrent(): it takes a current reply and refuses a
                // stale one. The comparisons at the end then show that a refused reply changed
                // nothing.
                if (list.isCurrent(t))
                    QVERIFY(list.accept(t, list.unseen(page), w[4].toInt()));
                else
                    QVERIFY(!list.accept(t, list.unseen(page), w[4].toInt()));
            } else if (op == "fail") {
                list.fail(tickets.at(w[1]));
            } else if (op == "clear") {
                list.clearRows();
            } else if (op == "retry") {
                list.retry();
            } else if (op == "refresh") {
                // The stamp is taken here, so it is newer than those of earlier steps and its
                // total wins over theirs. The "x" names make the records differ in content from
                // the ones already shown.
                list.replaceWithFirstPage(pagedListRecords(span(w[1]).first, span(w[1]).second, "x"), w[3].toInt(), list.stamp());
            } else if (op == "prepend") {
                // All of them have to count as new: 6-8 expects 8 - 6 + 1 = 3. The total is not
                // part of this call and is set on the next line.
                QCOMPARE(list.prependNew(pagedListRecords(span(w[1]).first, span(w[1]).second)), span(w[1]).second - span(w[1]).first + 1);
                list.setTotal(w[3].toInt(), list.stamp());
            } else if (op == "remove") {
                list.remove(std::int64_t(w[1].toInt()));
            } else if (op == "replace") {
                Json r = pagedListRecords(w[1].toInt(), w[1].toInt(), "new")[0];
                list.replace(r);
                // An id that is not shown has no row, so there is no name to compare. That it
                // added none is seen from the rows at the end.
                if (model.rowOf(w[1].toStdString()) >= 0)
                    QCOMPARE(textOf(model.record(model.rowOf(w[1].toStdString())), "name"), "new" + w[1].toStdString());
            } else if (op == "stamp") {
                // Marks the moment a request is sent. The total or the delete that belongs to it
                // is applied by a later step, perhaps after a newer total has come in.
                stamps[w[1]] = list.stamp();
            } else if (op == "lower") {
                list.lowerTotal(stamps.at(w[1]));
            } else if (op == "total") {
                list.setTotal(w[2].toInt(), stamps.at(w[1]));
            } else if (op == "all") {
                list.selection().setAll(true);
            } else if (op == "tickall") {
                const bool refused = w[1] == "refused";
                // A refused call reports false. "off" is not a refusal, so it reports true like
                // "on".
                QCOMPARE(list.tickAll(w[1] == "on", refused), !refused);
            } else if (op == "untick" || op == "tick") {
                // Both words flip the tick, and the script's choice of word only tells the reader
                // which way it goes. "untick" on a record that is not ticked would tick it.
                list.selection().toggle(w[1].toStdString());
            } else {
                // Without this a misspelt step would be skipped and its row might still pass.
                QFAIL(qPrintable("unknown step " + raw));
            }
        }
        QCOMPARE(runs(shownIds(model)), rows);
        QCOMPARE(list.nextPage(), std::int64_t(nextPage));
        QCOMPARE(list.total(), std::int64_t(total));
        QCOMPARE(list.busy(), busy);
        QCOMPARE(list.loadMoreFailed(), failed);
        QCOMPARE(list.wantsMore(), wantsMore);
        QStringList tick;
        // The selection is asked about each shown record because a select-all holds no list of
        // ids: it is "all" with exceptions, and what it ticks depends on the rows loaded so far.
        for (int i = 0; i < model.rowCount(); ++i)
            if (list.selection().isSelected(model.record(i)))
                tick << QString::fromStdString(model.idAt(i));
        QCOMPARE(runs(tick.join(',')), ticked);
    }

    // load() runs the protocol for a page: one request per ticket, stale and failed replies handled in the kit.
    // Steps: "restart A" / "next A" send a named request; "reply A 1-20 of 45", "error A", "odd A" (a list the
    // page cannot read) answer it; "close" destroys the owner. `outcomes` lists each request's end, in order.
    void loadThroughTheKit_data()
    {
        QTest::addColumn<QString>("script");
        // In the order the requests end, not the order they were sent.
        QTest::addColumn<QString>("outcomes");
        QTest::addColumn<QString>("rows");
        // Each request sent, as its name and the page it asked for, sorted by name.
        QTest::addColumn<QString>("pages");
        QTest::addColumn<QString>("message");
        QTest::newRow("two pages") << "restart A; reply A 1-20 of 45; next B; reply B 21-40 of 45"
                                   << "A loaded, B loaded" << "1-40" << "A1 B2" << "";
        // C ends at once, before B's reply, and never reaches the backend, so it has no entry
        // among the pages.
        QTest::newRow("one next page at a time") << "restart A; reply A 1-20 of 45; next B; next C; reply B 21-40 of 45"
                                                 << "A loaded, C not sent, B loaded" << "1-40" << "A1 B2" << "";
        // B's load still has to end, as stale, so that its caller does not wait for ever. C asks
        // for page 1 again.
        QTest::newRow("a reload outdates the page under way")
            << "restart A; reply A 1-20 of 45; next B; restart C; reply B 21-40 of 45; reply C 1-20 of 45"
            << "A loaded, B stale, C loaded" << "1-20" << "A1 B2 C1" << "";
        QTest::newRow("a failed reply shows its message") << "restart A; error A" << "A failed" << "" << "A1" << "坏了";
        // The reply has code 0 but its list is text. take() returns nothing for it, which the kit
        // treats as a failure, and with no msg in the reply the request's failText is shown.
        QTest::newRow("an unreadable list fails with the page's text") << "restart A; odd A" << "A failed" << ""
                                                                       << "A1" << "读取失败";
        QTest::newRow("a failed next page waits for a retry")
            << "restart A; reply A 1-20 of 45; next B; error B; next C" << "A loaded, B failed, C not sent" << "1-20"
            << "A1 B2" << "坏了";
        // The backend answers after the owner is gone. The load must end as "gone" without
        // touching the deleted list, and "-" stands for there being no model to read.
        QTest::newRow("the owner closes while the request is out") << "restart A; close; reply A 1-20 of 45"
                                                                   << "A gone" << "-" << "A1" << "";
    }
    void loadThroughTheKit()
    {
        QFETCH(QString, script);
        QFETCH(QString, outcomes);
        QFETCH(QString, rows);
        QFETCH(QString, pages);
        QFETCH(QString, message);
        // Not owned by the page, so a request can still be answered after "close".
        FakeRequests backend;
        auto* owner = new ListOwner;
        // Turns null when the owner is deleted, which is how the end of the test knows whether the
        // model can still be read.
        QPointer<QObject> alive(owner);
        QStringList ended;
        closeLoadingOverlay();
        for (const QString& raw : script.split(';')) {
            const QStringList w = raw.trimmed().split(' ');
            const QString& op = w[0];
            if (op == "restart" || op == "next") {
                PagedList::Request r{.restart = op == "restart", .failText = QStringLiteral("读取失败")};
                const QString name = w[1];
                // This lambda is no coroutine itself. It passes the name on by value and returns
                // the task, so the request does not depend on the lambda living on.
                r.send = [&backend, name](std::int64_t page) { return backend.send(name, page); };
                // Returning nothing says that the reply cannot be read. The list is looked up and
                // checked to be an array before it is dereferenced.
                r.take = [](const Json& reply, const PagedList::Ticket&) -> std::optional<Json> {
                    if (!json::find(reply, "list") || !json::find(reply, "list")->is_array())
                        return std::nullopt;
                    return *json::find(reply, "list");
                };
                // The captures of a coroutine lambda live in the lambda and not in the coroutine's
                // frame, so launch() has to keep it until the coroutine ends. It is mutable
                // because r is moved out of it.
                launch([&ended, owner, name, r = std::move(r)]() mutable -> QCoro::Task<> {
                    const PagedList::Outcome o = co_await owner->list.load(owner, std::move(r));
                    // The owner may be deleted by now, so only the test's own list, the name and
                    // the outcome are used after the wait.
                    ended << name + " " + outcomeName(o.kind);
                });
            } else if (op == "reply" || op == "error" || op == "odd") {
                Json reply{{"code", 0}};
                if (op == "reply")
                    reply["list"] = pagedListRecords(span(w[2]).first, span(w[2]).second), reply["total"] = w[4].toInt();
                if (op == "error")
                    reply = Json{{"code", 1}, {"msg", "坏了"}};
                if (op == "odd")
                    reply["list"] = "not a list";
                // Taken before the answer goes out, because the load may end while the signal is
                // still being emitted.
                const qsizetype before = ended.size();
                emit backend.answered(w[1], reply);
                // Waits until this request has ended before the next step runs, so the outcomes
                // stay in the script's order. Stale and gone requests have to report an end as
                // well.
                QTRY_VERIFY2(ended.size() > before, qPrintable(raw));
            } else if (op == "close") {
                // The owner pointer dangles from here on, so no restart or next may follow "close"
                // in a script.
                delete owner;
            } else {
                QFAIL(qPrintable("unknown step " + raw));
            }
        }
        QCOMPARE(ended.join(", "), outcomes);
        QCOMPARE(alive ? runs(shownIds(owner->model)) : QStringLiteral("-"), rows);
        QStringList asked;
        // The map is ordered by name, so the text does not depend on when each request was sent.
        for (const auto& [name, page] : backend.pages)
            asked << name + QString::number(page);
        QCOMPARE(asked.join(' '), pages);
        if (!message.isEmpty())
            QCOMPARE(OverlayLayer::currentText(), message);
        // Null when the script has closed the owner, and deleting null does nothing, so the owner
        // is not deleted twice.
        delete alive.data();
    }

    // Watched ids keep their order, each once; a reload or a clear forgets them.
    void watchedIds()
    {
        RecordTableModel model(std::vector<RecordTableModel::Column>{{"id", {}, {}}});
        PagedList list(&model);
        list.watch(5);
        list.watch(3);
        list.watch(5);
        // The second watch(5) neither adds an entry nor moves the first, so 5 stays in front of 3.
        QCOMPARE(list.watched(), (std::vector<std::int64_t>{5, 3}));
        QVERIFY(list.isWatched(3));
        list.unwatch({5});
        QCOMPARE(list.watched(), (std::vector<std::int64_t>{3}));
        list.restart();
        QVERIFY(list.watched().empty());
        // The restart has just emptied the list, so an id is watched again to give clearRows()
        // something to forget.
        list.watch(4);
        list.clearRows();
        QVERIFY(list.watched().empty());
    }

    // What a hostile page holds is skipped, not shown: non-maps, records without an id, the same id twice.
    void unseenSkipsWhatCannotShow()
    {
        RecordTableModel model(std::vector<RecordTableModel::Column>{{"id", {}, {}}});
        PagedList list(&model);
        // Two of the eight can be shown: the first record with id 7, and the one with id "8", as
        // an id may be text. The three non-maps, the missing id, the empty id and the second 7 are
        // dropped.
        const Json page = Json::parse(R"([1, "x", null, {"name":"no id"}, {"id":""}, {"id":7}, {"id":7}, {"id":"8"}])");
        QCOMPARE(list.unseen(page).size(), size_t(2));
        // A map in place of the list gives no records, even though it looks like a record itself.
        QCOMPARE(list.unseen(Json::parse(R"({"id":1})")).size(), size_t(0));
    }
};

TV_TEST_GUILESS_MAIN(PagedListTest)
#include "test_paged_list.moc"
