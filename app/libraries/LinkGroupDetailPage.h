#pragma once
// "/code/link_detail": the links of one group (keyword and address per row), entered one by one or as a batch,
// saved row by row; the sites that carry the group, and the deletion of the whole group.
#include "shell/Page.h"

#include <QDateTime>
#include <QPointer>
#include <cstdint>
#include <qcoro/qcorotask.h>
#include <set>

class DialogSheet;
class Form;
class PlacedSitesPane;
class QScrollArea;
class QVBoxLayout;

class LinkGroupDetailPage : public Page {
    Q_OBJECT
public:
    explicit LinkGroupDetailPage(std::int64_t groupId, QWidget* parent = nullptr);
    // The route's group id (0 for a new group), and the id the rows are saved under.
    std::int64_t groupId() const { return state_.routeGid; }
    std::int64_t linkGroupId() const { return state_.groupId; }
    QString title() const override;

    QCoro::Task<> saveLinkGroup();
    QCoro::Task<> showLinkBatchDialog();
    QCoro::Task<> deleteLinkGroup();
    void addLinkRowAndScroll();
    void removeLinkRow(int index);

    const Json& rows() const { return state_.rows; }
    const std::vector<std::int64_t>& removedIds() const { return state_.removedIds; }
    QList<QWidget*> rowEditors() const;
    PlacedSitesPane* sitePane() const { return sites_; }
    QScrollArea* rowScroll() const { return scroll_; }

    // The id of a new group: the local time as yyMMddHHmmss, raised by 1 while taken.
    static std::int64_t clockGroupId(const QDateTime& at);
    static std::int64_t freeGroupId(std::int64_t id, const std::set<std::int64_t>& taken);

private:
    struct State {
        std::int64_t routeGid = 0;
        std::int64_t groupId = 0;
        Json rows = Json::array();
        std::vector<std::int64_t> removedIds;
    };
    QCoro::Task<> open();
    QCoro::Task<> confirmDelete(QPointer<DialogSheet> sheet);
    Json emptyRow() const;
    void render() override;

    State state_;
    Form* form_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* rowsBox_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QList<QPointer<QWidget>> editors_;
    PlacedSitesPane* sites_ = nullptr;
};
