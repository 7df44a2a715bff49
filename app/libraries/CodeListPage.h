#pragma once
// "/article/code/list": the codes of one group (or of all groups matching a search) in pages, each edited in its
// own row: save its text, mark it to be inserted first, delete it; with a group, add codes.
#include "libraries/LibraryWidgets.h"
#include "shell/Page.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

class DialogSheet;
class EmptyPlaceholder;
class FormTextField;
class QStackedWidget;

class CodeListPage : public Page {
    Q_OBJECT
public:
    CodeListPage(Json group, QString keyword, QWidget* parent = nullptr);
    const Json& group() const { return group_; }
    QString title() const override;

    // The next page; a reset starts from page 1 whatever is outstanding, and replies of older loads are dropped.
    QCoro::Task<bool> loadCodePage(bool reset = false);
    QCoro::Task<> searchCodes();
    QCoro::Task<> saveCode(std::int64_t id);
    QCoro::Task<> toggleCodePriority(std::int64_t id, bool first);
    QCoro::Task<> deleteCode(std::int64_t id);
    QCoro::Task<> addEnteredCodes();

    const Json& codes() const { return state_.codes; }
    int total() const { return int(state_.paging.total()); }
    int nextPage() const { return int(state_.paging.nextPage()); }
    PagedCards* cards() const { return cards_; }
    FormTextField* searchField() const { return searchField_; }
    QList<QWidget*> rows() const;

private:
    struct State {
        PagedList paging{nullptr}; // page, total, busy and the generation of page-1 reloads; the rows are codes
        Json codes = Json::array();
        QString searchText;
    };
    QCoro::Task<> open();
    QCoro::Task<> loadNextPage();
    QCoro::Task<> confirmDelete(QPointer<DialogSheet> sheet, std::int64_t id);
    void render() override;
    int indexOf(std::int64_t id) const;
    QWidget* rowOf(std::int64_t id) const;

    Json group_;
    State state_;
    FormTextField* searchField_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    EmptyPlaceholder* empty_ = nullptr;
    PagedCards* cards_ = nullptr;
};
