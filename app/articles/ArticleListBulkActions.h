#pragma once
// The article list's bulk bar: the actions on the ticked articles (the selection plus the list's filter), each
// taking the page and checking it is still there after every wait.
#include "articles/ArticleListHooks.h"
#include "core/Json.h"
#include "ui/Overlay.h"

#include <QString>
#include <qcoro/qcorotask.h>

class ArticleListPage;

// A dialog of another package that is not wired in says so, and the action changes nothing.
template <typename Hook> bool articleListHookReady(const Hook& hook)
{
    if (!hook)
        showInfoToast(QString::fromUtf8(articlelisthooks::notReady));
    return bool(hook);
}

struct ArticleListBulkActions {
    static QCoro::Task<> confirmDeleteTickedArticles(ArticleListPage* page);
    static QCoro::Task<> publishTickedArticles(ArticleListPage* page);
    static QCoro::Task<> exportTickedArticles(ArticleListPage* page);
    static QCoro::Task<> setCategoriesOfTickedArticles(ArticleListPage* page);
    static QCoro::Task<> rewriteTickedArticles(ArticleListPage* page);
    static QCoro::Task<> illustrateTickedArticles(ArticleListPage* page);
    static QCoro::Task<> insertCodesIntoTickedArticles(ArticleListPage* page);
    static QCoro::Task<> confirmStopTickedTasks(ArticleListPage* page);

private:
    // Refuses an empty selection ("请选择文章" as an information or an error message); true when something is ticked.
    static bool requireSelection(const ArticleListPage* page, bool asError);
    // The selection and the list's filter, as the bulk methods take them.
    static Json selectionArgs(const ArticleListPage* page);
    static QCoro::Task<> queueArticleTask(ArticleListPage* page, QString name, Json settings, QString rowMsg);
    // Drops the rows an action worked on; exportRule keeps ticked rows whose title is blank.
    static void removeAffectedRows(ArticleListPage* page, bool exportRule);
    // Select-all off after an action: its exceptions go with it, and removed rows leave the ticks.
    static void endSelectAll(ArticleListPage* page);
};
