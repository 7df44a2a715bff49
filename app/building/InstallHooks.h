#pragma once
// The dialogs of other subsystems that the install page opens: the site planning dialog (sites), the server
// edit dialog and the Cloudflare account chooser (servers). Each is reached through one function object, set
// where those dialogs are linked in; unset, the page says the step is not available.
#include "core/Json.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace installhooks {

// Plans one server's sites over plan (its list of planned site records, edited in place); the submitted list,
// or nothing when the dialog was closed. gids: the random package's group ids (null otherwise).
using PlanServerSites =
    std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, Json server, std::shared_ptr<Json> plan, Json gids)>;
PlanServerSites& planServerSites();

// Adds a server; its record, or nothing.
using AddServer = std::function<QCoro::Task<std::optional<Json>>(QWidget* owner)>;
AddServer& addServer();

// Picks or adds a Cloudflare account for an installation; its id, 0 or nothing when closed without a pick.
// Answers nothing as well when the accounts could not be loaded (after showing why); ok tells the cases apart.
struct CloudflarePick {
    bool ok = false;      // false: the accounts could not be loaded, the choice stays
    std::int64_t id = 0;  // the picked account, 0 for none
};
using ChooseCloudflare = std::function<QCoro::Task<CloudflarePick>(QWidget* owner, std::int64_t current)>;
ChooseCloudflare& chooseCloudflareAccountForInstall();

} // namespace installhooks
