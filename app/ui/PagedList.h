#pragma once
// A list the backend hands out a page at a time: one next-page request at a time, a reload from page 1 that
// makes every reply before it stale, the total, the rows (a RecordTableModel merged by id, so a refresh repaints
// only what changed), the ids a page keeps watching (running tasks) and the user's ticks. No widgets: the page
// asks it what to request and hands it what came back.
//
//     PagedList::Request r{.restart = true, .failText = QStringLiteral("网站读取失败")};
//     r.send = [this](std::int64_t page) { return rpcXxxSearch(searchArgs(page)); };
//     r.take = [this](const Json& reply, const PagedList::Ticket&) { return list.unseen(listOf(reply, "xxx_list")); };
//     PagedList::Outcome o = co_await list.load(this, std::move(r));
//     if (o.gone()) co_return;   // the owner, and the list with it, are gone
#include "core/Json.h"
#include "core/Selection.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QObject;
class RecordTableModel;

class PagedList {
public:
    // One request's claim on the list. Its reply counts only while no reload from page 1 came after it.
    struct Ticket {
        std::uint64_t generation = 0;
        std::int64_t page = 1;
        bool fromStart = false; // page 1 of a reload: the rows were cleared for it
        std::uint64_t stamp = 0; // its place among the page's requests, for the total (see stamp())
    };

    // One page request as the page describes it; load() does the rest of the protocol.
    struct Request {
        // A reload from page 1, which always goes out and outdates every reply before it; otherwise `page` (or
        // the next one), not while a page request is out or after a failure (until retry()).
        bool restart = false;
        std::optional<std::int64_t> page;
        // Shown when the request fails: the reply's own "msg" if it has one.
        QString failText;
        bool failAsNotice = false; // shown as a notice rather than an error
        // After the ticket is taken, before the request goes (a reload clears what the page keeps of its own).
        std::function<void(const Ticket&)> started;
        // The request for a page.
        std::function<QCoro::Task<Json>(std::int64_t page)> send;
        // A current successful reply: the records to append to the rows (none when the page keeps its rows
        // itself), or nullopt when the reply cannot be read as the list (it then counts as failed).
        std::function<std::optional<Json>(const Json& reply, const Ticket&)> take;
        // The total a reply gives; by default its "total".
        std::function<std::int64_t(const Json& reply)> total;
    };
    struct Outcome {
        enum Kind { NotSent, Gone, Stale, Failed, Loaded };
        Kind kind = NotSent;
        Json reply;
        Ticket ticket;
        // Gone: the owner was destroyed while the request was out, and the list with it; touch neither.
        bool gone() const { return kind == Gone; }
        bool loaded() const { return kind == Loaded; }
    };
    // Sends one page request for this list, which lives as long as `owner`: takes the ticket, drops a reply a
    // reload has outdated, fails the ticket (with its message) or hands the reply's records to accept().
    QCoro::Task<Outcome> load(QObject* owner, Request request);

    // `rows` stays the caller's (a child of the page); `pageSize` is what each request asks for.
    explicit PagedList(RecordTableModel* rows, int pageSize = 20);

    RecordTableModel* rows() const { return rows_; }
    int rowCount() const;
    int pageSize() const { return pageSize_; }
    void setPageSize(int size) { pageSize_ = size > 0 ? size : 1; }
    // The page the next request asks for.
    std::int64_t nextPage() const { return nextPage_; }
    std::int64_t total() const { return total_; }
    // A page request (from start or next) is out.
    bool busy() const { return busy_; }
    // A next page failed or came back empty short of the total: no more is asked for until retry().
    bool loadMoreFailed() const { return loadMoreFailed_; }
    std::uint64_t generation() const { return generation_; }
    // More rows than shown, nothing out, nothing failed: the view may ask for the next page.
    bool wantsMore() const;

    Selection& selection() { return selection_; }
    const Selection& selection() const { return selection_; }
    // 全选 turned on (every row of every page, no exception) or off (no tick). While `refused` (rows with a
    // running task), nothing is ticked and a select-all made before is dropped; false then, for the page to say why.
    bool tickAll(bool on, bool refused);

    // A reload from page 1. Always starts: the rows, the watched ids and a failure are cleared (the ticks too,
    // unless kept), and every reply of an earlier ticket becomes stale.
    Ticket restart(bool keepTicks = false);
    // The rows go, and with them what the list keeps of them: the watched ids, the ticks and a failure; the paging
    // starts again at page 1 and every reply under way becomes stale. The total stays until a reply gives another.
    void clearRows();
    // The next page, or nothing while a page request is out or after a failure (until retry()). `page` asks for
    // that page instead of the next one (a page going back to a place it was at).
    std::optional<Ticket> next(std::optional<std::int64_t> page = std::nullopt);
    // The user scrolled again after a failed next page.
    void retry() { loadMoreFailed_ = false; }

    // Whether the ticket's reply still counts; the caller drops it otherwise (and must not call accept or fail).
    bool isCurrent(const Ticket& ticket) const { return ticket.generation == generation_; }
    // The ticket's page came back: `fresh` (records the list does not show yet, see unseen()) are appended, the
    // total read, the next page moves on. An empty page short of the total counts as a failure, so a backend that
    // reports more but sends none is not asked again and again. False (and nothing changes) for a stale ticket.
    bool accept(const Ticket& ticket, const Json& fresh, std::int64_t total);
    // The ticket's request failed: the request is over; a failed next page waits for retry().
    void fail(const Ticket& ticket);
    // The records of `list` that are maps with an id and not shown yet, in order.
    Json unseen(const Json& list) const;

    // Numbers list requests and other changes of the total in the order they go out. A reply's total is kept
    // only if no later request's total came back already; a change sent after the last total came back (a
    // delete) may lower it at once.
    std::uint64_t stamp() { return ++sent_; }
    void setTotal(std::int64_t total, std::uint64_t stamp);
    // One row fewer, unless a list reply sent after `stamp` has given the total already.
    void lowerTotal(std::uint64_t stamp);

    // A refresh of page 1 (the once-a-second read): the list becomes `list` and the next page is 2 again.
    void replaceWithFirstPage(const Json& list, std::int64_t total, std::uint64_t stamp);
    // A refresh that only adds: records not shown yet go on top, in the list's order; the rest stays.
    // Returns how many were added.
    int prependNew(const Json& list);
    // Records already shown take the given ones' place (by id); others are left out.
    void updateShown(const Json& list);
    // One record in the place of the row holding its id; nothing when that row is gone.
    void replace(const Json& record);
    void remove(const std::string& id);
    void remove(std::int64_t id) { remove(std::to_string(id)); }

    // Ids the page keeps reading (rows with a running task), in the order they were added, each once.
    void watch(std::int64_t id);
    bool isWatched(std::int64_t id) const;
    void unwatch(const std::vector<std::int64_t>& ids);
    const std::vector<std::int64_t>& watched() const { return watched_; }

private:
    RecordTableModel* rows_;
    int pageSize_;
    std::int64_t nextPage_ = 1;
    std::int64_t total_ = 0;
    bool busy_ = false;
    bool loadMoreFailed_ = false;
    std::uint64_t generation_ = 0;
    std::uint64_t sent_ = 0;
    std::uint64_t totalFrom_ = 0;
    Selection selection_;
    std::vector<std::int64_t> watched_;
};
