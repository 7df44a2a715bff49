#pragma once
// "/site/seo_detail": the log of one SEO push task in two tabs, the run log ("日志") and the addresses pushed to
// Bing ("必应"), as console lines that load page by page at the end of the list.
#include "shell/Page.h"
#include "ui/PagedList.h"

#include <QStringList>
#include <qcoro/qcorotask.h>

class QStackedWidget;
class ScrollEndWatch;
class SelectableText;
class TextView;

class SeoPushLogPage : public Page {
    Q_OBJECT
public:
    struct State {
        QString tab = QStringLiteral("日志");
        // The next page, the total, one page on its way at a time; the lines have no ids, so they stay in lines.
        PagedList paging{nullptr};
        QStringList lines;
        bool exhausted = false; // a page came back empty although the total says more
    };

    explicit SeoPushLogPage(Json args, QWidget* parent = nullptr);
    const Json& args() const { return args_; }
    QString title() const override;
    const State& state() const { return state_; }

    // A line's two cells: the part before the first two spaces, and the rest joined; nothing for a line
    // without two spaces.
    static QStringList cellsOf(const QString& line);

    QCoro::Task<> switchSeoLogTab(QString tab);
    QCoro::Task<> reloadSeoLog();
    // The next page, when the end of the list shows, more lines are left and none is on its way.
    void loadMoreIfAtEnd();

    // The lines as one selectable text, a line per paragraph: the first cell, a tab, the rest (wrapped under it).
    SelectableText* lineView() const { return view_; }
    TextView* countLine() const { return count_; }
    QWidget* tabButton(const QString& tab) const;

protected:
    void render() override;

private:
    // Page 1 starts the list again (older replies are dropped); later pages are single-flight.
    QCoro::Task<bool> loadSeoLogPage(int page);
    QCoro::Task<> loadNext();

    Json args_;
    State state_;
    QStringList shown_; // the lines the view holds, in order
    SelectableText* view_ = nullptr;
    ScrollEndWatch* endWatch_ = nullptr;
    QStackedWidget* panel_ = nullptr;
    TextView* count_ = nullptr;
    TextView* runTab_ = nullptr;
    TextView* bingTab_ = nullptr;
};
