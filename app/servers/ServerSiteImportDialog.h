#pragma once
// "从服务器导入网站": the user's servers at the left and, for the chosen one, the sites its control panel holds at
// the right, page by page; one site or all of them can be taken over into the site list. Hands nothing back.
#include "ui/DialogFrame.h"

#include <optional>
#include <qcoro/qcorotask.h>

class EmptyPlaceholder;
class FormTextField;
class KeyedRows;
class QScrollArea;
class ScrollEndWatch;
class QWidget;
class TextView;

class ServerSiteImportDialog : public SimpleDialog {
    Q_OBJECT
public:
    // Site pages hold at most this many rows; a shorter page is the last one.
    static constexpr int kPageSize = 100;

    // server: a server record to choose once the servers have loaded, or null.
    explicit ServerSiteImportDialog(const Json& server = Json(), QWidget* parent = nullptr);

    struct State {
        Json servers = Json::array();
        Json chosenServer = Json::object();
        Json sites = Json::array();  // rows loaded so far, in reply order
        int page = 1;                // the next page to ask for
        bool busy = false;           // a site page request runs
        bool reachedEnd = false;
        QString keyword;             // the search box's text
        QString searchedKeyword;     // the text of the last search that ran: what the requests send
    };
    const State& state() const { return state_; }

    QCoro::Task<> loadImportServers();
    QCoro::Task<bool> loadServerSitePage(std::optional<int> page = std::nullopt);
    QCoro::Task<> chooseImportServer(qint64 id);
    QCoro::Task<> searchSites();
    QCoro::Task<> confirmImportSite(Json site);
    QCoro::Task<> importServerSite(const Json& site);
    QCoro::Task<> confirmImportAllSites();
    QCoro::Task<> importAllServerSites();

    // Widgets, for tests.
    KeyedRows* serverRows() const { return serverRows_; }
    KeyedRows* siteRows() const { return siteRows_; }
    QWidget* trailingRow() const { return trailing_; }
    FormTextField* searchField() const { return search_; }

private:
    void render();
    // Loads the next page when the trailing row is in view.
    void loadWhenTrailingRowShows();
    QCoro::Task<> loadNextPage();
    QWidget* makeServerRow(const Json& server);
    QWidget* makeSiteRow(const Json& site);

    State state_;
    Json preselected_;
    FormTextField* search_ = nullptr;
    QWidget* searchBox_ = nullptr;
    EmptyPlaceholder* noServers_ = nullptr;
    QScrollArea* serverScroll_ = nullptr;
    KeyedRows* serverRows_ = nullptr;
    QWidget* rightPane_ = nullptr;
    EmptyPlaceholder* noServerChosen_ = nullptr;
    EmptyPlaceholder* noSites_ = nullptr;
    QScrollArea* siteScroll_ = nullptr;
    ScrollEndWatch* endWatch_ = nullptr;
    KeyedRows* siteRows_ = nullptr;
    QWidget* trailing_ = nullptr;
    TextView* trailingText_ = nullptr;
};

// Shows the dialog over owner; server (optional) is chosen once the list has loaded. Resolves, with nothing,
// when the dialog closes.
QCoro::Task<std::optional<Json>> showServerSiteImportDialog(QWidget* owner, const Json& server = Json());
