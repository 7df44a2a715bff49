#pragma once
// The sites that carry a link group or an ad code, for their editors: the count line, a search over them, the
// site cells in pages (the next one asked for when the last cell comes into view) and the removal from one site.
#include "libraries/LibraryWidgets.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class DialogSheet;
class EmptyPlaceholder;
class FormTextField;
class QStackedWidget;
class TextView;

class PlacedSitesPane : public QWidget {
    Q_OBJECT
public:
    struct Config {
        QString countPrefix;    // "当前链接组已插入"
        QString emptyTitle;
        QString emptySubtitle;
        QString removeTooltip;
        QString removeTitle;
        QString removeMessage;
        // One page of sites for the search text; the removal from one site.
        std::function<QCoro::Task<Json>(QString search, int page)> load;
        std::function<QCoro::Task<Json>(std::int64_t siteId)> remove;
    };
    explicit PlacedSitesPane(Config config, QWidget* parent = nullptr);

    // The next page, or the given one (1 starts over); true when nothing failed.
    QCoro::Task<bool> loadSites(std::optional<int> page = std::nullopt);
    QCoro::Task<> searchSites();
    QCoro::Task<> removeFromSite(std::int64_t siteId);

    const Json& sites() const { return state_.sites; }
    int total() const { return state_.total; }
    int nextPage() const { return state_.page; }
    PagedCards* cards() const { return cards_; }
    FormTextField* searchField() const { return searchField_; }
    TextView* countLine() const { return count_; }
    QList<QWidget*> cells() const;

signals:
    void changed();

private:
    struct State {
        Json sites = Json::array();
        int page = 1;
        int total = 0;
        QString searchText;
        bool busy = false;
    };
    QCoro::Task<> loadNext();
    QCoro::Task<> confirmRemove(QPointer<DialogSheet> sheet, std::int64_t siteId);
    void render();

    Config config_;
    State state_;
    QStackedWidget* stack_ = nullptr;
    EmptyPlaceholder* empty_ = nullptr;
    TextView* count_ = nullptr;
    FormTextField* searchField_ = nullptr;
    PagedCards* cards_ = nullptr;
};
