#pragma once
// "绑定域名": plans the sites an installation creates on one server, one row per site (domains, title, group and,
// with theme packages, a package), edited row by row or as bulk text. "提交" checks every row's domains locally
// and then against the server's existing sites before it hands the rows back.
//
// Given a plan, the dialog edits that very list in place (rows added, removed, typed and normalised reach the
// caller also when the dialog is cancelled); the caller keeps it alive while the dialog is open and checks the
// rows again before sending them. A bulk edit puts a new list in its place, which the caller gets by "提交".
#include "ui/DialogFrame.h"

#include <QList>
#include <qcoro/qcorotask.h>

class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;
class TextView;

class HostSitePlanDialog : public SimpleDialog {
    Q_OBJECT
public:
    static constexpr int rowHeight = 105;
    static constexpr int scrollMs = 1000;          // the eased scroll to a refused row or after a bulk edit
    static constexpr int bulkScrollDelayMs = 500;  // after a bulk edit, before that scroll
    static constexpr int bulkScrollBack = 80;      // a bulk edit stops short of the end by this much

    HostSitePlanDialog(const Json& server, Json* plan, std::optional<Json> packageGroupIds, QWidget* parent = nullptr);

    const Json& rows() const { return *rows_; }
    const Json& groups() const { return groups_; }
    const Json& packages() const { return packages_; }
    qint64 lastGroupId() const { return lastGroupId_; }
    QList<QWidget*> rowWidgets() const { return rowWidgets_; }
    bool isLoaded() const { return loaded_; }

    // A row without a package (none, or "id" not above 0) gets one drawn at random; with no packages it keeps
    // "app_pack" {"id": 0}.
    Json assignRandomPackage(Json row) const;
    // The bulk text of the rows, and the rows of a bulk text (already normalised by the bulk dialog).
    QString plannedSitesAsText() const;
    Json parsePlannedSiteText(const QString& text) const;

    void addPlannedSiteRow();
    void removePlannedSiteRow(int index);
    void chooseGroup(int index, qint64 gid);
    void choosePackage(int index, const QString& id);
    QCoro::Task<> editPlannedSitesAsText();
    QCoro::Task<> checkPlannedSites();

private:
    QCoro::Task<> load();
    Json newRow() const;
    QWidget* buildRow(int index);
    void rebuildRows();
    void renumber();
    void refuseAt(int index, const QString& message);
    void easeScrollTo(int offset);

    Json server_;
    std::optional<Json> packageIds_;
    Json ownRows_ = Json::array();
    Json* rows_ = nullptr;
    Json groups_ = Json::array();
    Json packages_ = Json::array();
    qint64 lastGroupId_ = 1;
    bool loaded_ = false;
    QList<QWidget*> rowWidgets_;
    QScrollArea* scroll_ = nullptr;
    QVariantAnimation* scrollAnim_ = nullptr;
    QVBoxLayout* rowColumn_ = nullptr;
    TextView* summary_ = nullptr;
};

// The checked rows, or nothing after "取消", the close button or the owner going away.
QCoro::Task<std::optional<Json>> showHostSitePlanDialog(QWidget* owner, const Json& server, Json* plan,
                                                        std::optional<Json> packageGroupIds = std::nullopt);
