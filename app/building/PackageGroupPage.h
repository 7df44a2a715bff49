#pragma once
// "/app_group": prepares an installation of random packages. The user ticks either all local packages or one or
// more package groups; "下一步" opens "/install" with the random package record. Groups are created, edited and
// deleted in the group editor.
#include "shell/Page.h"

#include <optional>
#include <qcoro/qcorotask.h>

class PackageTileGrid;
class TextView;

class PackageGroupPage : public Page {
    Q_OBJECT
public:
    struct State {
        Json groups = Json::array();     // "group_list": "id", "name", "total"
        Json localPacks = Json::array(); // "app_pack_list": "md5", "name"
        Json chosenIds = Json::array();  // ticked groups in ticking order; [0] stands for all local packages
        std::int64_t runningTotal = 0;   // packages in the chosen groups
    };

    explicit PackageGroupPage(QWidget* parent = nullptr);
    QString title() const override;
    const State& state() const { return state_; }

    void toggleAllPackages(bool ticked);
    void togglePackageGroup(const Json& entry, bool ticked);
    void startRandomInstall();
    // entry: an existing group's list entry, or nothing for a new group.
    QCoro::Task<> openPackageGroupEditor(std::optional<Json> entry);

    PackageTileGrid* grid() const { return grid_; }
    TextView* totalText() const { return totalText_; }

protected:
    void render() override;

private:
    QCoro::Task<> init();
    void applyEditorResult(const std::optional<Json>& entry, const Json& result);
    bool isChosen(std::int64_t id) const;
    void unchoose(std::int64_t id);

    State state_;
    PackageTileGrid* grid_ = nullptr;
    TextView* totalText_ = nullptr;
};
