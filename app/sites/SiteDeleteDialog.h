#pragma once
// Deleting sites in one of three ways: only from this application, from the servers too keeping the sites'
// databases, or with the databases. Two questions pick the way, a typed confirmation seals it, then
// "web.delete" goes out and, on success, the site list opens afresh on its task tab.
#include "core/Json.h"

#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

struct SiteDeleteRequest {
    Json ids = Json::array();  // sites ticked one by one (one id from the site files page)
    bool checkAll = false;     // every site of the filter below, but uncheckIds
    Json uncheckIds = Json::array();
    QString tap;               // the list's filter when it was opened from the list
    Json gid;                  // null: no filter
    Json hostId;
    QString keyword;
    std::optional<Json> args;  // the list's route arguments, reopened after the delete
};

// The way picked by the questions: "local", "server" (database kept) or "database"; nothing when closed.
QCoro::Task<std::optional<QString>> askSiteDeleteWay(QWidget* owner, bool one);
// The whole flow; true when the sites were deleted. Refuses an empty selection without asking.
QCoro::Task<bool> showSiteDeleteDialog(QWidget* owner, SiteDeleteRequest request);
// The request "web.delete" receives for a way (tests and the flow).
Json siteDeleteArgs(const SiteDeleteRequest& request, const QString& way);
