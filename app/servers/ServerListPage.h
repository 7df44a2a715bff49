#pragma once
// "/site/host": the user's servers, each row with its live status card; add, edit and delete servers, open the
// panel's login, set the anti-brute-force rules, or tap a row for its sites. Rows are kept by server id, so a
// redraw keeps every card and its socket.
#include "core/Selection.h"
#include "shell/Page.h"

#include <qcoro/qcorotask.h>

class FormCheckbox;
class FormTextField;
class GrowingRows;
class KeyedRows;
class QScrollArea;
class QStackedLayout;
class ServerStatusCard;
class TextView;

class ServerListPage : public Page {
    Q_OBJECT
public:
    // Cards shown at most: each holds a status socket and costs milliseconds to build.
    static constexpr std::size_t kMaxServers = 200;

    explicit ServerListPage(QWidget* parent = nullptr);
    QString title() const override;

    struct State {
        Json servers = Json::array();
        Selection selection;
        QString keyword;
        bool listScrollable = true;
    };
    const State& state() const { return state_; }

    QCoro::Task<> loadServerList();
    QCoro::Task<> searchServers();
    QCoro::Task<> addServer();
    QCoro::Task<> editServer(Json record);
    QCoro::Task<> confirmDeleteServer(Json record);
    QCoro::Task<> confirmDeleteSelectedServers();
    QCoro::Task<> openServerPanel(Json record);
    QCoro::Task<> openFail2banSettings(Json record);
    void toggleServer(const Json& record, bool value);
    void toggleAllServers(bool value);
    void setServerListScrollable(bool value);

    // For tests: the rows in list order, the card of a server, the count line.
    KeyedRows* rows() const { return rows_; }
    // Whether cards are still being made (a long list gets them a batch at a time).
    bool fillingRows() const;
    ServerStatusCard* cardFor(qint64 id) const;
    QWidget* rowFor(qint64 id) const;
    QString countLine() const;
    bool showsEmptyPlaceholder() const;
    FormTextField* searchField() const { return search_; }
    FormCheckbox* selectAllBox() const { return selectAll_; }
    QScrollArea* scrollArea() const { return scroll_; }

protected:
    void render() override;
    // The ticks of the cards made so far and of 全选.
    void markTicks();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildServerRow(const Json& record);
    QWidget* buildBottomBar();
    QList<QWidget*> buildHeaderActions();
    QCoro::Task<> deleteServer(Json record);
    QCoro::Task<> deleteSelectedServers();
    // The record a panel action goes on with, after the installation check; nothing when it must stop.
    QCoro::Task<std::optional<Json>> installedRecord(Json record);
    void replaceServer(const Json& record);
    // Removes the server with the id; where it stood.
    std::optional<std::size_t> eraseServer(qint64 id);
    void openSites(const Json& record);
    // The records of a reply the page keeps: at most kMaxServers; the rest are counted, not shown.
    void takeServers(const Json& reply);

    State state_;
    FormTextField* search_ = nullptr;
    QStackedLayout* body_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* list_ = nullptr;
    TextView* count_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    KeyedRows* rows_ = nullptr;
    GrowingRows* growing_ = nullptr;
    std::size_t leftOut_ = 0; // servers of the last reply past the bound
    FormCheckbox* selectAll_ = nullptr;
};
