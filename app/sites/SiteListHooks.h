#pragma once
// Dialogs that the site list opens: the server site import, the panel login info and the Cloudflare account
// chooser (servers), and the site edit, admin login and package export dialogs. Each starts as the real dialog
// (SiteListHooks.cpp); tests put a fake in for the dialogs they script.
#include "core/Json.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace sitehooks {

// The server site import dialog; its result is not used.
extern std::function<QCoro::Task<>(QWidget* owner)> showServerSiteImportDialog;
// The panel login info dialog of one server.
extern std::function<QCoro::Task<>(QWidget* owner, std::int64_t hostId)> showPanelLoginInfoDialog;
// The Cloudflare account chooser with the given account marked; the picked account record, or nothing.
extern std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, std::int64_t lastAccountId)>
    chooseCloudflareAccount;
// The site edit dialog for one site: the saved site record, or nothing.
extern std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, std::int64_t siteId)> showSiteEditDialog;
// The site admin login dialog: the updated site record (empty until a reset succeeded), or nothing.
extern std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, const Json& site)> showSiteAdminLoginDialog;
// The package export dialog for one site: true after a successful export.
extern std::function<QCoro::Task<bool>(QWidget* owner, std::int64_t siteId)> showSitePackageExportDialog;

// The message an action shows when its dialog is not there.
inline constexpr const char* notReady = "该功能暂不可用";

} // namespace sitehooks
