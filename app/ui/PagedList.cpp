/*
 * Keeps the paging state of a list whose rows live in a RecordTableModel. restart() or next()
 * hands out a ticket, and accept() or fail() takes it back once the reply is in; load() runs that
 * whole path for an owner. A restart or clear raises generation_, which makes earlier tickets
 * stale, while stamps keep an older total from overwriting a newer one. busy_ holds next() back
 * while a request is out, and loadMoreFailed_ does so after a failed further page until the list
 * is restarted, cleared or given a new first page.
 */
#include "ui/PagedList.h"

#include "ui/Overlay.h"
#include "ui/RecordTableModel.h"

#include <QPointer>

#include <algorithm>

PagedList::PagedList(RecordTableModel* rows, int pageSize)
    : rows_(rows)
    , pageSize_(pageSize > 0 ? pageSize : 1)
{
}

int PagedList::rowCount() const
{
    return rows_ ? rows_->rowCount() : 0;
}

bool PagedList::wantsMore() const
{
    const int shown = rowCount();
    // With 20 rows of 45 more is wanted; with no rows it is not, since the first page comes from
    // restart().
    return !busy_ && !loadMoreFailed_ && shown > 0 && shown < total_;
}

PagedList::Ticket PagedList::restart(bool keepTicks)
{
    ++generation_;
    nextPage_ = 1;
    // Set at once, so next() refuses until this first page is accepted or fails.
    busy_ = true;
    loadMoreFailed_ = false;
    if (!keepTicks)
        selection_.clear();
    watched_.clear();
    if (rows_)
        rows_->clear();
    return Ticket{generation_, 1, true, stamp()};
}

void PagedList::clearRows()
{
    ++generation_;
    nextPage_ = 1;
    busy_ = false; // a request under way is stale now: nothing is out for the list
    loadMoreFailed_ = false;
    selection_.clear();
    watched_.clear();
    if (rows_)
        rows_->clear();
}

std::optional<PagedList::Ticket> PagedList::next(std::optional<std::int64_t> page)
{
    if (busy_ || loadMoreFailed_)
        return std::nullopt;
    if (page && *page >= 1)
        nextPage_ = *page;
    busy_ = true;
    return Ticket{generation_, nextPage_, false, stamp()};
}

bool PagedList::accept(const Ticket& ticket, const Json& fresh, std::int64_t total)
{
    if (!isCurrent(ticket))
        return false;
    busy_ = false;
    // Counted from the page that was answered: accepting page 3 makes page 4 the next.
    nextPage_ = ticket.page + 1;
    setTotal(total, ticket.stamp);
    const bool none = !fresh.is_array() || fresh.empty();
    if (!none && rows_)
        rows_->append(fresh);
    // An empty page although the total promises more, say 20 rows of 45, would keep wantsMore()
    // true and the same gap would be asked for again and again. The total must be set before this
    // test.
    if (none && rowCount() < total_)
        loadMoreFailed_ = true;
    return true;
}

void PagedList::fail(const Ticket& ticket)
{
    if (!isCurrent(ticket))
        return;
    busy_ = false;
    // A failed first page does not set the flag, so next() can still hand out a ticket.
    if (!ticket.fromStart)
        loadMoreFailed_ = true;
}

Json PagedList::unseen(const Json& list) const
{
    Json out = Json::array();
    if (!list.is_array())
        return out;
    std::vector<std::string> taken;
    for (const Json& r : list) {
        if (!r.is_object())
            continue;
        const std::string id = textOf(r, "id");
        if (id.empty() || (rows_ && rows_->rowOf(id) >= 0))
            continue;
        if (std::find(taken.begin(), taken.end(), id) != taken.end())
            continue; // the same id twice in one page shows once
        taken.push_back(id);
        out.push_back(r);
    }
    return out;
}

void PagedList::setTotal(std::int64_t total, std::uint64_t stamp)
{
    // An equal stamp passes; only a strictly older one is dropped.
    if (stamp < totalFrom_)
        return;
    total_ = std::max<std::int64_t>(0, total);
    totalFrom_ = stamp;
}

void PagedList::lowerTotal(std::uint64_t stamp)
{
    // A total stamped at or after the removal is taken to count it already. With 45 from stamp 7,
    // a call with 7 changes nothing and one with 8 gives 44. totalFrom_ stays at 7, so a second
    // removal at 8 gives 43.
    if (totalFrom_ < stamp)
        total_ = std::max<std::int64_t>(0, total_ - 1);
}

void PagedList::replaceWithFirstPage(const Json& list, std::int64_t total, std::uint64_t stamp)
{
    if (rows_)
        rows_->merge(list.is_array() ? list : Json::array());
    setTotal(total, stamp);
    nextPage_ = 2;
    loadMoreFailed_ = false;
}

int PagedList::prependNew(const Json& list)
{
    const Json fresh = unseen(list);
    if (fresh.empty() || !rows_)
        return 0;
    // Each new one goes on top in turn: the list's last new record ends up first.
    Json all = Json::array();
    // New records a, b over a shown x give b, a, x. The total is left to the caller.
    for (auto it = fresh.rbegin(); it != fresh.rend(); ++it)
        all.push_back(*it);
    for (int i = 0; i < rows_->rowCount(); ++i)
        all.push_back(rows_->record(i));
    rows_->merge(all);
    return int(fresh.size());
}

void PagedList::updateShown(const Json& list)
{
    if (!rows_ || !list.is_array())
        return;
    Json known = Json::array();
    for (const Json& r : list)
        if (r.is_object() && rows_->rowOf(textOf(r, "id")) >= 0)
            known.push_back(r);
    rows_->append(known); // in place; only rows that differ are announced
}

void PagedList::replace(const Json& record)
{
    // An unknown id must stop here, because append() also serves to add new rows.
    if (!rows_ || !record.is_object() || rows_->rowOf(textOf(record, "id")) < 0)
        return;
    Json one = Json::array();
    one.push_back(record);
    rows_->append(one);
}

void PagedList::remove(const std::string& id)
{
    if (!rows_ || rows_->rowOf(id) < 0)
        return;
    Json kept = Json::array();
    for (int i = 0; i < rows_->rowCount(); ++i)
        if (rows_->idAt(i) != id)
            kept.push_back(rows_->record(i));
    rows_->merge(kept);
}

void PagedList::watch(std::int64_t id)
{
    if (!isWatched(id))
        watched_.push_back(id);
}

bool PagedList::isWatched(std::int64_t id) const
{
    return std::find(watched_.begin(), watched_.end(), id) != watched_.end();
}

void PagedList::unwatch(const std::vector<std::int64_t>& ids)
{
    std::erase_if(watched_, [&ids](std::int64_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); });
}

bool PagedList::tickAll(bool on, bool refused)
{
    if (refused) {
        if (selection_.checkAll())
            selection_.clear();
        return false;
    }
    if (!on)
        selection_.clear();
    else if (!selection_.isAll())
        selection_.setAll(true);
    return true;
}

QCoro::Task<PagedList::Outcome> PagedList::load(QObject* owner, Request request)
{
    QPointer<QObject> self(owner);
    // Without a ticket nothing is sent, and the default Outcome is returned.
    const std::optional<Ticket> ticket = request.restart ? std::optional(restart()) : next(request.page);
    if (!ticket)
        co_return Outcome{};
    if (request.started)
        request.started(*ticket);
    QCoro::Task<Json> call = request.send(ticket->page);
    Json reply = co_await call;
    // Tested before isCurrent() reads this list's members, so the list must live at least as long
    // as its owner.
    if (!self)
        co_return Outcome{.kind = Outcome::Gone};
    // The rows and busy_ now belong to a newer request or a cleared list, so a stale reply changes
    // nothing and shows no message.
    if (!isCurrent(*ticket))
        co_return Outcome{.kind = Outcome::Stale, .reply = std::move(reply), .ticket = *ticket};
    std::optional<Json> fresh;
    // take may return nothing to reject a successful reply, which then fails with failText.
    // Without take, an empty page is accepted.
    if (isOk(reply))
        fresh = request.take ? request.take(reply, *ticket) : std::optional(Json::array());
    if (!fresh) {
        fail(*ticket);
        const QString text = isOk(reply) ? request.failText : qtextOf(reply, "msg", request.failText);
        if (request.failAsNotice)
            showInfoToast(text);
        else
            showErrorToast(text);
        co_return Outcome{.kind = Outcome::Failed, .reply = std::move(reply), .ticket = *ticket};
    }
    accept(*ticket, *fresh, request.total ? request.total(reply) : intOf(reply, "total"));
    co_return Outcome{.kind = Outcome::Loaded, .reply = std::move(reply), .ticket = *ticket};
}
