#pragma once
// The common frame of the library pages that show named groups as a grid of tiles (image albums, code groups):
// load the groups once, create, rename and delete them through the group dialog, open one, or search over all.
#include "libraries/GroupNameDialog.h"
#include "libraries/LibraryWidgets.h"
#include "shell/Page.h"

#include <qcoro/qcorotask.h>

class EmptyPlaceholder;
class FormTextField;
class QScrollArea;
class QStackedWidget;

class GroupGridPage : public Page {
    Q_OBJECT
public:
    struct Config {
        QString title;
        QString searchHint;
        QString createTooltip;
        QString emptyTitle;
        std::string listKey;        // the groups in the search reply
        std::string routeKey;       // the group's argument of the opened route
        QString route;
        int tileMaxWidth = 200;
        LibraryCardGrid::Height tileHeight;
        bool covers = false;
        std::function<QCoro::Task<Json>()> search;
        std::function<GroupDialogKind()> dialogKind;
    };
    QString title() const override { return config_.title; }

    QCoro::Task<bool> loadGroups();
    // No record: a new group.
    QCoro::Task<> editGroup(std::optional<Json> record);
    QCoro::Task<> openGroup(Json record);
    QCoro::Task<> searchInGroups();

    const Json& groups() const { return state_.groups; }
    const QString& searchText() const { return state_.searchText; }
    QList<QWidget*> tiles() const;
    FormTextField* searchField() const { return searchField_; }

protected:
    GroupGridPage(Config config, QWidget* parent);
    // What the opened page handed back, applied to the group it was opened for; true when it changed.
    virtual bool takeOpenedResult(Json& /*group*/, const Json& /*result*/) { return false; }
    void render() override;

private:
    struct State {
        QString searchText;
        Json groups = Json::array();
    };
    QCoro::Task<> open();
    int indexOf(std::int64_t id) const;

    Config config_;
    State state_;
    FormTextField* searchField_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    EmptyPlaceholder* empty_ = nullptr;
    LibraryCardGrid* grid_ = nullptr;
};
