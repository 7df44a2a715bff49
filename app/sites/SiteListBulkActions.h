#pragma once
// The site list's bulk bar: the actions on the ticked sites (the list's filter plus its selection), and "全部停止"
// on the task tab. Each takes the page and checks it is still there after every wait.
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/Json.h"

class SiteListPage;

struct SiteListBulkActions {
    static QCoro::Task<> confirmStopAllTasks(SiteListPage* page);
    static QCoro::Task<> deleteSelectedSites(SiteListPage* page);
    static QCoro::Task<> moveSitesToGroup(SiteListPage* page);
    static QCoro::Task<> insertCodeIntoSites(SiteListPage* page);
    static QCoro::Task<> insertLinkGroupIntoSites(SiteListPage* page);
    static QCoro::Task<> applySslToSelection(SiteListPage* page);
    static QCoro::Task<> clearSelectedSiteTips(SiteListPage* page);
    static void openSqlRunPage(SiteListPage* page);
    static void openTdkRunPage(SiteListPage* page);

private:
    // Refuses an empty selection with the text; true when something is ticked.
    static bool requireSelection(const SiteListPage* page, const QString& refusal);
    // Opens the list afresh with the route arguments (tab changed or not).
    static void reopen(SiteListPage* page, std::optional<QString> tap);
    // Picks a code or link group from items, then inserts it into the selected sites and shows the task tab.
    static QCoro::Task<> insertIntoSelection(SiteListPage* page, Json items, QString title, QString emptyText,
                                             QString busyText, bool linkGroup);
    static void openBatchPage(SiteListPage* page, const QString& route, const QString& refusal);
};
