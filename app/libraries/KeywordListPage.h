#pragma once
// "/article/keyword/list": the keywords of one library (or of all libraries matching a search) in pages of 100,
// ticked for bulk deletion, recount and AI writing; one keyword in a side panel; keywords added in chunks. The
// page result says whether the library was found empty.
#include "core/Selection.h"
#include "libraries/LibraryWidgets.h"
#include "shell/Page.h"

#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class DialogSheet;
class EmptyPlaceholder;
class FormCheckbox;
class FormTextField;
class QStackedWidget;
class TextView;

class KeywordListPage : public Page {
    Q_OBJECT
public:
    KeywordListPage(Json group, QString keyword, QWidget* parent = nullptr);

    // The dialogs of the articles folder this page opens, with their own signatures. They start as the real ones
    // (KeywordListPage.cpp); a test puts a fake in.
    struct Dialogs {
        Dialogs();
        std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, QString title, std::int64_t apiId,
                                                       QStringList cateKeys, QString script)>
            showAiWritingSettingsDialog;
        std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, Json args)> showAiWritingDialog;
    };
    Dialogs dialogs;

    const Json& group() const { return group_; }
    const QString& keyword() const { return keyword_; }
    QString title() const override;

    // Page 1 starts over whatever is outstanding and makes older replies stale; a next page waits its turn.
    QCoro::Task<bool> loadKeywordPage(bool reset = false);
    QCoro::Task<> searchKeywordList();
    void toggleKeywordCheck(std::int64_t id);
    void toggleAllKeywords();
    void selectKeyword(std::int64_t id);
    QCoro::Task<> confirmDeleteKeywords();
    QCoro::Task<> countTickedKeywordArticles();
    QCoro::Task<> writeArticlesForTickedKeywords();
    QCoro::Task<> openKeywordArticles(std::int64_t id);
    QCoro::Task<> writeArticlesForKeyword();
    QCoro::Task<> countSelectedKeywordArticles();
    QCoro::Task<> confirmDeleteSelectedKeyword();
    QCoro::Task<> addKeywords();

    const Json& rows() const { return state_.rows; }
    int total() const { return int(state_.paging.total()); }
    bool emptyFlag() const { return state_.empty; }
    const Selection& selection() const { return state_.selection; }
    const Json& selectedKeyword() const { return state_.selected; }
    QList<QWidget*> rowWidgets() const;
    QWidget* rowFor(std::int64_t id) const;
    PagedCards* cards() const { return cards_; }
    FormTextField* searchField() const { return searchField_; }
    FormCheckbox* allBox() const { return allBox_; }
    QWidget* sidePanel() const { return side_; }

    // The keywords of one name: split at "|" and "｜", empty pieces dropped.
    static QStringList keywordsOf(const QString& name);

private:
    struct State {
        PagedList paging{nullptr}; // page, total, busy and the generation of page-1 reloads; the rows are rows
        Json rows = Json::array();
        Selection selection;
        QString searchText; // the search field
        QString filter;     // the search text of the last page-1 load
        Json selected = Json::object();
        bool empty = false;
    };
    QCoro::Task<> open();
    QCoro::Task<> loadNextPage();
    QCoro::Task<> deleteTickedKeywords(QPointer<DialogSheet> sheet);
    QCoro::Task<> deleteSelectedKeyword(QPointer<DialogSheet> sheet, std::int64_t id);
    bool guardSelection();
    Json selectionArgs() const;
    // The library's empty flag, from a load or a deletion over the whole library only.
    void updateEmptyFlag();
    void removeRows(const std::function<bool(const Json&)>& gone);
    void render() override;
    int indexOf(std::int64_t id) const;

    Json group_;
    QString keyword_;
    State state_;
    FormTextField* searchField_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    EmptyPlaceholder* empty_ = nullptr;
    PagedCards* cards_ = nullptr;
    FormCheckbox* allBox_ = nullptr;
    QWidget* side_ = nullptr;
    TextView* sideName_ = nullptr;
};
