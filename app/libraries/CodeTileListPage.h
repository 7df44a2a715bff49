#pragma once
// The common frame of the link group and ad code list pages: one load of all entries, a search, tiles that open
// the entry's editor, and a new entry whose editor's closing reloads the page.
#include "libraries/LibraryWidgets.h"
#include "shell/Page.h"

#include <qcoro/qcorotask.h>

class EmptyPlaceholder;
class FormTextField;
class QStackedWidget;

class CodeTileListPage : public Page {
    Q_OBJECT
public:
    struct Config {
        QString title;
        QString route;          // the page's own route, for the reload after a create
        QString createTooltip;
        QString emptyTitle;
        std::string listKey;    // the entries in the load reply
        std::string tileKey;    // what a tile shows
        QString editorRoute;
        std::string editorArg;  // the editor's argument
        std::string editorKey;  // the entry's field that goes as that argument
        std::function<QCoro::Task<Json>(const QString& search)> load;
    };
    QString title() const override { return config_.title; }

    QCoro::Task<bool> loadEntries();
    QCoro::Task<> openEntry(int index);
    QCoro::Task<> createEntry();
    QCoro::Task<> searchEntries();

    const Json& rows() const { return state_.rows; }
    QList<QWidget*> tiles() const;
    FormTextField* searchField() const { return searchField_; }

protected:
    CodeTileListPage(Config config, QWidget* parent);
    void render() override;

private:
    struct State {
        QString searchText;
        Json rows = Json::array();
    };
    QCoro::Task<> open();

    Config config_;
    State state_;
    FormTextField* searchField_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    EmptyPlaceholder* empty_ = nullptr;
    LibraryCardGrid* grid_ = nullptr;
};
