#pragma once
// The dialogs of other subsystems that the install page opens: the site planning dialog (sites), the server
// edit dialog and the Cloudflare account chooser (servers). Each is reached through one function object that
// starts as the real dialog (InstallHooks.cpp); tests put a fake in for the dialogs they script.
#include "core/Json.h"

#include <QWidget>
#include <cstdint>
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

// Picks or adds a Cloudflare account for an installation: the new HTTPS choice, the picked id, 0 after the picker
// closed without a pick, or current unchanged when no picker opened (the accounts could not be loaded).
using ChooseCloudflare = std::function<QCoro::Task<std::int64_t>(QWidget* owner, std::int64_t current)>;
ChooseCloudflare& chooseCloudflareAccountForInstall();
// The same for installing AI-generated sites.
ChooseCloudflare& chooseCloudflareAccountForAiBuild();

} // namespace installhooks
