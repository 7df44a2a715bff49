#pragma once
// "/site/web": every site the user runs, as a paged grid of painted cards under three tabs (installed, with a
// message, with a running task), refreshed once a second; per-card actions and bulk actions on the ticked
// sites. Rows live in a RecordTableModel merged by id, so a refresh of a thousand loaded sites repaints only
// the cards that changed.
#include "core/Selection.h"
#include "shell/Page.h"
#include "sites/SiteCardView.h"

#include <QPointer>
#include <QTimer>
#include <map>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class DialogSheet;
class EmptyPlaceholder;
class FormCheckbox;
class FormTextField;
class QStackedWidget;
class TextView;
class TabStrip;

struct SiteListPageState {
    bool busy = false;          // a page request is under way
    int pageSize = 20;
    std::int64_t page = 1;      // the next page to ask for
    std::int64_t total = 0;
    Json groups = Json::array();
    std::map<std::int64_t, QString> groupNames;
    std::vector<std::int64_t> runningIds; // sites whose card carried a task message since page 1 was loaded
    Selection selection;
    QString searchText;
    std::uint64_t generation = 0; // raised by every reload from page 1; older replies are dropped
    bool tickRunning = false;
    bool loadMoreFailed = false;  // a failed next page waits for a scroll or a tab change
    std::uint64_t sent = 0;       // numbers list requests and message clears in the order they go out
    std::uint64_t totalFrom = 0;  // the number of the list request whose reply gave "total"
};

class SiteListPage : public Page {
    Q_OBJECT
public:
    explicit SiteListPage(Json args, QWidget* parent = nullptr);
    const Json& args() const { return args_; }
    QString title() const override;

    const SiteListPageState& state() const { return state_; }
    RecordTableModel* rows() const { return model_; }
    SiteCardView* cards() const { return cards_; }
    QString countLine() const;
    // The refresh timer (tests run a tick without waiting a second).
    QTimer* refreshTimer() { return &refreshTimer_; }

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

    // Bulk bar (SiteListBulkActions).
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
    friend struct SiteListBulkActions;
    QCoro::Task<> open();
    // A reload from page 1 behind the loading form.
    QCoro::Task<> reloadBehindLoading();
    QList<QWidget*> buildHeaderActions();
    QWidget* buildBulkBar();
    void onSpot(int row, sitecard::Spot spot);
    void maybeLoadMore();
    void addRunning(std::int64_t id);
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
    // Puts a changed record in the place of the row holding its id.
    void replaceRecord(const Json& record);
    void removeRecord(std::int64_t id);

    Json args_;
    SiteListPageState state_;
    RecordTableModel* model_ = nullptr;
    SiteCardDelegate* delegate_ = nullptr;
    SiteCardView* cards_ = nullptr;
    QStackedWidget* bodyStack_ = nullptr;
    EmptyPlaceholder* empty_ = nullptr;
    TextView* count_ = nullptr;
    TextView* loadingMore_ = nullptr;
    TabStrip* tabs_ = nullptr;
    FormTextField* search_ = nullptr;
    FormCheckbox* checkAll_ = nullptr;
    QStackedWidget* bulkStack_ = nullptr;
    QWidget* clearTipsButton_ = nullptr;
    QTimer refreshTimer_;
};
