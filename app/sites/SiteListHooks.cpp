/*
 * Fits the real dialogs to the hook variables of the site list: each wrapper takes its hook's
 * arguments, turns a bare id into a record where the dialog wants one, and reduces the result to
 * what the hook returns. The variables start with these wrappers and can be assigned other
 * functions. They share names with several global dialog functions, so the wrappers stand outside
 * sitehooks, where those names still mean the real dialogs.
 */
#include "sites/SiteListHooks.h"

#include "servers/CloudflareAccountChooser.h"
#include "servers/PanelLoginInfoDialog.h"
#include "servers/ServerSiteImportDialog.h"
#include "sites/SiteAdminLoginDialog.h"
#include "sites/SiteEditDialog.h"
#include "sites/SitePackageExportDialog.h"

namespace {

// The site list only needs to know that the import dialog closed.
QCoro::Task<> importServerSites(QWidget* owner)
{
    co_await showServerSiteImportDialog(owner);
}

QCoro::Task<> panelLoginInfo(QWidget* owner, std::int64_t hostId)
{
    co_await showPanelLoginInfoDialog(owner, hostId);
}

// Wraps the picked id in a record, so account 5 gives {"id": 5}; closing the chooser gives
// nothing.
QCoro::Task<std::optional<Json>> chooseCloudflareForSite(QWidget* owner, std::int64_t lastAccountId)
{
    const std::optional<qint64> picked = co_await chooseCloudflareAccount(owner, lastAccountId);
    if (!picked)
        co_return std::nullopt;
    co_return Json{{"id", *picked}};
}

QCoro::Task<std::optional<Json>> editSite(QWidget* owner, std::int64_t siteId)
{
    const Json site{{"id", siteId}};
    co_return co_await showSiteEditDialog(owner, site);
}

// By value: the coroutine outlives the call, a reference could outlive the caller's record.
QCoro::Task<std::optional<Json>> siteAdminLogin(QWidget* owner, Json site)
{
    co_return co_await showSiteAdminLoginDialog(owner, site);
}

// Only the presence of a result counts, so even an empty record means true.
QCoro::Task<bool> exportSitePackage(QWidget* owner, std::int64_t siteId)
{
    const Json site{{"id", siteId}};
    const std::optional<Json> done = co_await showSitePackageExportDialog(owner, site);
    co_return done.has_value();
}

} // namespace

namespace sitehooks {

std::function<QCoro::Task<>(QWidget* owner)> showServerSiteImportDialog = importServerSites;
std::function<QCoro::Task<>(QWidget* owner, std::int64_t hostId)> showPanelLoginInfoDialog = panelLoginInfo;
std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, std::int64_t lastAccountId)> chooseCloudflareAccount =
    chooseCloudflareForSite;
std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, std::int64_t siteId)> showSiteEditDialog = editSite;
std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, const Json& site)> showSiteAdminLoginDialog =
    siteAdminLogin;
std::function<QCoro::Task<bool>(QWidget* owner, std::int64_t siteId)> showSitePackageExportDialog = exportSitePackage;

} // namespace sitehooks
