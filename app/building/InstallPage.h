#pragma once
// "/install": one site package, the servers to tick and the sites planned on each of them, kept in the install
// preferences (the install key + "_select_host" / "_web_list") so the plan is there again after leaving. The
// bottom button confirms and creates every planned site ("web.add"), or hands the plan to "/ai_build" for the
// AI entry.
#include "building/InstallConfirmDialog.h"
#include "shell/Page.h"

#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class PackageTileGrid;
class QPushButton;
class QWidget;

class InstallPage : public Page {
    Q_OBJECT
public:
    struct State {
        Json packageRecord = Json::object(); // the page's own copy; "path" is added here only
        Json servers = Json::array();        // "host_list" of "host.search"
        Json banners = Json::array();        // "ad_list" of "ad.search"
        Json selectedServerIds = Json::array(); // ticked servers, in ticking order
        Json sitePlan = Json::object();      // server id as text -> planned site records
        QString installKey;
    };

    explicit InstallPage(Json args, QWidget* parent = nullptr);

    // The dialogs of the sites and servers folders this page opens, with their own signatures. They start as the
    // real ones (InstallPage.cpp); a test puts a fake in.
    struct Dialogs {
        Dialogs();
        // Edits plan (the server's planned site records) in place; the submitted list, or nothing.
        std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, const Json& server, Json* plan,
                                                       std::optional<Json> packageGroupIds)>
            showHostSitePlanDialog;
        std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, Json values)> showServerEditDialog;
        // Handed to the confirmation, whose "Cloudflare" option opens it.
        InstallCloudflareChooser chooseCloudflareAccountForInstall;
    };
    Dialogs dialogs;
    const Json& args() const { return args_; }
    QString title() const override;
    const State& state() const { return state_; }
    bool isAiEntry() const;

    QCoro::Task<bool> planServerSites(Json server);
    QCoro::Task<> toggleServerSelection(Json server, bool ticked);
    QCoro::Task<> addServerFromInstall();
    QCoro::Task<> installSelectedPackage();
    void openCmsSite();

    PackageTileGrid* serverGrid() const { return servers_; }
    PackageTileGrid* bannerGrid() const { return banners_; }
    QPushButton* installButton() const { return install_; }
    bool isLoaded() const { return loaded_; }
    // An installation is under way (confirmation open or sites being added): the button does nothing meanwhile.
    bool isInstalling() const { return running_; }

protected:
    void render() override;

private:
    QCoro::Task<> loadInstallPage();
    QCoro::Task<bool> loadServers();
    QCoro::Task<bool> checkPackagePath();
    QCoro::Task<bool> loadBanners();
    void restorePlan();
    void storeSelection();
    void storePlan();
    bool isSelected(std::int64_t id) const;
    QWidget* buildPackageCard();
    Json selectedPlan() const;

    Json args_;
    State state_;
    bool loaded_ = false;
    bool running_ = false;
    QWidget* body_ = nullptr;
    PackageTileGrid* servers_ = nullptr;
    PackageTileGrid* banners_ = nullptr;
    QWidget* bannerSection_ = nullptr;
    QPushButton* install_ = nullptr;
};

// After an installation: the menu on the sites, and the site list alone on the stack, on its task tab.
void openSiteListOnTaskTab();

// The two preferences of an install key.
QString selectHostKey(const QString& installKey);
QString webListKey(const QString& installKey);
