#pragma once
// "/app_list": every online site package of the catalogue as a grid, filtered by the categories ticked in the
// side panel, loaded 50 at a time one page after the other until all matching packages are there. A tap opens
// "/install" with the package.
#include "shell/Page.h"

#include <optional>
#include <qcoro/qcorotask.h>

class PackageTileGrid;
class KeyedRows;
class EmptyPlaceholder;
class QScrollArea;

class PackageCatalogPage : public Page {
    Q_OBJECT
public:
    struct State {
        Json categories = Json::array(); // "cate_list" of "app.agent.cate.search"
        Json packages = Json::array();   // the loaded pages of "app_list", in order
        bool busy = false;               // a page request of the current generation is running
        int page = 1;                    // the page to load next
        std::int64_t total = 0;          // "total" of the last page reply
        Json chosenIds = Json::array();  // ticked category ids in ticking order, sent as "cid_list"
        int generation = 0;              // raised by every restart from page 1; older replies are dropped
    };

    explicit PackageCatalogPage(QWidget* parent = nullptr);
    QString title() const override;
    const State& state() const { return state_; }

    // The next page (page empty) or the given one; a restart goes out even while a load runs and makes every
    // older reply stale. False when the request failed.
    QCoro::Task<bool> loadCatalogPage(std::optional<int> page = std::nullopt, bool restart = false);
    QCoro::Task<> toggleCatalogCategory(std::int64_t id, bool ticked);

    PackageTileGrid* grid() const { return grid_; }
    QWidget* categoryPanel() const { return panel_; }
    EmptyPlaceholder* emptyView() const { return empty_; }

protected:
    void render() override;

private:
    QCoro::Task<> init();
    QCoro::Task<bool> loadCategories();
    void loadMoreLater();
    QCoro::Task<> loadNextPage();

    State state_;
    PackageTileGrid* grid_ = nullptr;
    KeyedRows* checks_ = nullptr;
    QWidget* panel_ = nullptr;
    EmptyPlaceholder* empty_ = nullptr;
    QScrollArea* scroll_ = nullptr;
};
