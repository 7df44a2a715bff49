#pragma once
// "/site/web_group": the site groups as cards with their site counts; add, rename or delete a group, or open the
// site list of one group.
#include "shell/Page.h"

#include <qcoro/qcorotask.h>

class KeyedRows;

class SiteGroupPage : public Page {
    Q_OBJECT
public:
    struct State {
        Json groups = Json::array();
    };

    explicit SiteGroupPage(QWidget* parent = nullptr);
    QString title() const override;
    const State& state() const { return state_; }
    KeyedRows* cards() const { return cards_; }

    bool applySiteGroupList(const Json& reply);
    void openGroupSites(const Json& group);
    QCoro::Task<> addSiteGroup();
    QCoro::Task<> editSiteGroup(Json group);

protected:
    void render() override;

private:
    QCoro::Task<> open();

    State state_;
    KeyedRows* cards_ = nullptr;
};
