#pragma once
// "/article": the user's articles as a paged grid of painted cards under three tabs (drafts, published, tasks),
// with a search, ticks with a select-all mode, live progress of the articles the backend is writing, rewriting
// or illustrating (re-read every 2 s), and the bulk actions of the bottom bar. Rows live in a RecordTableModel
// merged by id, so a refresh of a thousand loaded articles repaints only the cards that changed.
#include "articles/ArticleCardView.h"
#include "core/Selection.h"
#include "shell/CardListPage.h"
#include "ui/PagedList.h"

#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

struct ArticleListPageState {
    explicit ArticleListPageState(RecordTableModel* rows) : list(rows) {}
    // The loaded pages; its watched ids are the articles whose progress the refresh re-reads.
    PagedList list;
    bool refreshBusy = false;            // a refresh is under way: ticks are skipped
    int tab = 0;                         // 0 "草稿", 1 "已发布", 2 "任务"
    QString searchText;                  // what the search box holds
    QString listFilter;                  // the search text of the last page-1 load: what bulk actions send
    bool timerSet = false;               // the refresh timer has been set up (it may be stopped)
};

class ArticleListPage : public CardListPage {
    Q_OBJECT
public:
    explicit ArticleListPage(Json args, QWidget* parent = nullptr);

    // The dialogs this page opens that tests script, with the dialogs' own signatures. They start as the real
    // ones (ArticleListPage.cpp); a test puts a fake in.
    struct Dialogs {
        Dialogs();
        std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, Json args)> showAiWritingDialog;
        std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, QString title, std::int64_t apiId,
                                                       QStringList cateKeys, QString script)>
            showAiWritingSettingsDialog;
        std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, Json values, bool requireSchedule)>
            showPublishSettingsDialog;
        std::function<QCoro::Task<bool>(QWidget* owner)> showArticleImportDialog;
        std::function<QCoro::Task<std::optional<Json>>(QWidget* owner)> showArticleExportDialog;
    };
    Dialogs dialogs;

    const ArticleListPageState& state() const { return state_; }
    ArticleCardView* cards() const { return cards_; }
    QString countLine() const;
    // The text under the grid: the next page loading, the task cap, or nothing.
    QString endLine() const;

    QCoro::Task<bool> loadArticlePage(std::optional<std::int64_t> page = std::nullopt, std::optional<int> tab = std::nullopt);
    QCoro::Task<> refreshRunningArticles();
    QCoro::Task<> openArticleTab(int tab);
    QCoro::Task<> openArticleTaskTab();
    QCoro::Task<> searchArticles();
    // A tap on the tick box (viaBox) or on the cell around it.
    void toggleArticleTick(int row, bool viaBox);
    void toggleSelectAllArticles(bool value);
    void copyArticleMessage(int row);
    QCoro::Task<> openArticleEditor(int row);
    QCoro::Task<> writeNewArticles();
    QCoro::Task<> importArticles();

    // Bulk bar (ArticleListBulkActions.cpp).
    QCoro::Task<> confirmDeleteTickedArticles();
    QCoro::Task<> publishTickedArticles();
    QCoro::Task<> exportTickedArticles();
    QCoro::Task<> setCategoriesOfTickedArticles();
    QCoro::Task<> rewriteTickedArticles();
    QCoro::Task<> illustrateTickedArticles();
    QCoro::Task<> insertCodesIntoTickedArticles();
    QCoro::Task<> confirmStopTickedTasks();

protected:
    void render() override;

private:
    QCoro::Task<> open() override;
    // Refuses an empty selection ("请选择文章" as an information or an error message); true when something is ticked.
    bool requireSelection(bool asError) const;
    // The selection and the list's filter, as the bulk methods take them.
    Json selectionArgs() const;
    QCoro::Task<> queueArticleTask(QString name, Json settings, QString rowMsg);
    // Drops the rows an action worked on; exportRule keeps ticked rows whose title is blank.
    void removeAffectedRows(bool exportRule);
    // Select-all off after an action: its exceptions go with it, and removed rows leave the ticks.
    void endSelectAll();
    // A reload from page 1 (on `tab` when given) behind the loading form.
    QCoro::Task<> reloadBehindLoading(std::optional<int> tab);
    // The header's actions after the search.
    QList<QWidget*> buildHeaderActions();
    // The bulk stack's rows: the ticked articles' actions, then the task tab's.
    QList<QWidget*> buildBulkRows();
    void onSpot(int row, articlecard::Spot spot);
    void maybeLoadMore();
    void startRefreshTimer();
    // The list request of a page.
    Json searchArgs(std::int64_t page) const;
    // Records fit for the model: maps with an id, "msg" present.
    static Json usable(const Json& list);
    std::vector<Json> allRows() const;
    void setRows(const std::vector<Json>& rows);

    ArticleListPageState state_;
    ArticleCardDelegate* delegate_ = nullptr;
    ArticleCardView* cards_ = nullptr;
};
