#pragma once
// "/site/web": every site the user runs, as a paged grid of painted cards under three tabs (installed, with a
// message, with a running task), refreshed once a second; per-card actions and bulk actions on the ticked
// sites. Rows live in a RecordTableModel merged by id, so a refresh of a thousand loaded sites repaints only
// the cards that changed.
#include "core/Selection.h"
#include "shell/CardListPage.h"
#include "sites/SiteCardView.h"
#include "sites/SslChoiceDialog.h"
#include "ui/PagedList.h"

#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class DialogSheet;

struct SiteListPageState {
    explicit SiteListPageState(RecordTableModel* rows) : list(rows) {}
    // The loaded pages; its watched ids are the sites whose card carried a task message since page 1 was loaded.
    PagedList list;
    Json groups = Json::array();
    std::map<std::int64_t, QString> groupNames;
    QString searchText;
    bool tickRunning = false;
};

class SiteListPage : public CardListPage {
    Q_OBJECT
public:
    explicit SiteListPage(Json args, QWidget* parent = nullptr);

    // The dialogs of the servers folder this page opens, with their own signatures. They start as the real ones
    // (SiteListPage.cpp); a test puts a fake in.
    struct Dialogs {
        Dialogs();
        std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, const Json& server)> showServerSiteImportDialog;
        std::function<QCoro::Task<>(QWidget* owner, qint64 hostId)> showPanelLoginInfoDialog;
        // Handed to the HTTPS choice dialog, whose "Cloudflare" option opens it.
        CloudflareChooser chooseCloudflareAccount;
    };
    Dialogs dialogs;

    const SiteListPageState& state() const { return state_; }
    SiteCardView* cards() const { return cards_; }
    QString countLine() const;

    QCoro::Task<bool> loadSiteListPage(std::optional<std::int64_t> page = std::nullopt);
    QCoro::Task<> refreshSiteList();
    QCoro::Task<> switchSiteTab(QString tap);
    QCoro::Task<> searchSites();
    void toggleSiteTick(int row);
    void toggleAllSites(bool value);

    // Row actions, by row.
    QCoro::Task<> changeSiteGroup(int row);
    QCoro::Task<> clearSiteTip(int row);
    // The message of a row, whole, in a question whose "清除" clears it.
    QCoro::Task<> showSiteTip(int row);
    QCoro::Task<> confirmStopSiteTask(int row);
    QCoro::Task<> openSitePanel(int row);
    QCoro::Task<> applySiteSsl(int row);
    QCoro::Task<> editSite(int row);
    QCoro::Task<> exportSitePackage(int row);
    QCoro::Task<> openSiteAdminLogin(int row);
    QCoro::Task<> openSiteFiles(int row);

    // Bulk bar (SiteListBulkActions.cpp).
    QCoro::Task<> confirmStopAllTasks();
    QCoro::Task<> deleteSelectedSites();
    QCoro::Task<> moveSitesToGroup();
    QCoro::Task<> insertCodeIntoSites();
    QCoro::Task<> insertLinkGroupIntoSites();
    QCoro::Task<> applySslToSelection();
    QCoro::Task<> clearSelectedSiteTips();
    void openSqlRunPage();
    void openTdkRunPage();

protected:
    void render() override;

private:
    QCoro::Task<> open() override;
    // Refuses an empty selection with the text; true when something is ticked.
    bool requireSelection(const QString& refusal) const;
    // Picks a code or link group from items, then inserts it into the selected sites and shows the task tab.
    QCoro::Task<> insertIntoSelection(Json items, QString title, QString emptyText, QString busyText, bool linkGroup);
    void openBatchPage(const QString& route, const QString& refusal);
    // A reload from page 1 behind the loading form.
    QCoro::Task<> reloadBehindLoading();
    // The header's actions after the search.
    QList<QWidget*> buildHeaderActions();
    // The bulk stack's rows: the ticked sites' actions (led by 全选), then the task tab's.
    QList<QWidget*> buildBulkRows(const BulkBar& bar, FormCheckbox* tickAll);
    void onSpot(int row, sitecard::Spot spot);
    void maybeLoadMore();
    // Clears one site's message; by id, since the card may be merged away while the request is out.
    QCoro::Task<> clearTipOf(std::int64_t id);
    QCoro::Task<> clearSiteTipFromNotice(std::int64_t id, QPointer<DialogSheet> notice);
    QString tap() const;
    // The list's filter for a request: "tap", "gid", "host_id", "keywords".
    Json filterArgs(bool withTap) const;
    // The filter plus the selection, for the bulk methods.
    Json bulkArgs(bool withTap) const;
    Json searchArgs(std::int64_t page) const;
    // A copy of a row's record, or null when the row is gone.
    Json recordAt(int row) const;
    // A copy of the record shown with the id; null when it is gone.
    Json recordOf(std::int64_t id) const;

    SiteListPageState state_;
    SiteCardDelegate* delegate_ = nullptr;
    SiteCardView* cards_ = nullptr;
    QWidget* clearTipsButton_ = nullptr;
};
