#pragma once
// The site-choosing pane of the site picker and the publish settings dialog: a column of site groups beside a
// search, "全选" and paged rows of sites (status 1, newest update first) to tick. The choice is a Selection over
// the group and the last search that ran, handed on as a filter map {"gid", "keyword", "check_all", "check_ids",
// "uncheck_ids"} that the backend expands.
#include "core/Selection.h"
#include "ui/PagedList.h"

#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

class DialogSheet;
class FormCheckbox;
class FormTextField;
class KeyedRows;
class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class ScrollEndWatch;
class TextView;

struct SiteChoicePaneOptions {
    int groupHeight = 60;
    bool greyGroupColumn = true;      // the column sits on a grey panel
    bool thickChosenGroup = false;    // the chosen group also gets the thick accent border
    bool groupClearsTicks = true;     // choosing a group starts a new selection
    bool allOnItsOwnRow = false;      // "全选" under the search, label left and box right
    // A site's second line; its first domain when not given.
    std::function<QString(const Json& site)> siteDetail;
    // Asked before "全选" turns on; false leaves the ticks as they were.
    std::function<QCoro::Task<bool>()> confirmAll;
    // After every change of the ticks, the group or the list.
    std::function<void()> changed;
    QString groupsFailedText = QStringLiteral("分组读取失败");
};

class SiteChoicePane : public QWidget {
    Q_OBJECT
public:
    static constexpr int pageSize = 100;

    SiteChoicePane(const Json& filter, SiteChoicePaneOptions options, DialogSheet* host);

    // Groups and the first page side by side, a toast for what failed; true when both came.
    QCoro::Task<bool> load();
    // The same behind the loading form, as a dialog opens.
    QCoro::Task<> loadBehindLoading();
    // Page 1 restarts the list (older replies are dropped); later pages are single-flight.
    QCoro::Task<bool> loadPage(int page);
    void loadMoreIfAtEnd();

    void toggleSite(qint64 id);
    void setSiteTicked(qint64 id, bool ticked);
    QCoro::Task<> setAll(bool on);
    QCoro::Task<> chooseGroup(qint64 gid);
    QCoro::Task<> search();

    bool isTicked(qint64 id) const { return ticks_.isSelected(std::to_string(id)); }
    const Selection& ticks() const { return ticks_; }
    qint64 gid() const { return gid_; }
    // The filter as it stands: the group, the keyword of the last search and the ticks.
    Json filter() const;
    // What a dialog hands on: ticked sites carry no group or keyword.
    Json chosenFilter() const;
    qint64 pickedCount() const { return ticks_.count(paging_.total()); }

    const Json& sites() const { return sites_; }
    const Json& groups() const { return groups_; }
    qint64 total() const { return paging_.total(); }
    bool isBusy() const { return paging_.busy(); }

    FormTextField* searchField() const { return search_; }
    QWidget* searchButton() const { return searchButton_; }
    FormCheckbox* allBox() const { return all_; }
    KeyedRows* siteRows() const { return rows_; }
    KeyedRows* groupRows() const { return groupRows_; }
    QWidget* loadingMore() const { return more_; }
    QWidget* emptySites() const { return empty_; }
    // "共选中N个网站", for the dialog's bottom row.
    TextView* countLine() const { return count_; }
    // The dialog's bottom row: the count line, then its buttons on the right.
    QHBoxLayout* buildFooter(const QList<QPushButton*>& buttons);

    void render();

private:
    QWidget* buildGroupColumn();
    QWidget* buildSiteColumn();
    QWidget* buildSiteRow(const Json& site);
    bool isLive() const;
    QCoro::Task<> loadNextPage();

    SiteChoicePaneOptions options_;
    DialogSheet* host_ = nullptr;
    // The next page, the total, one request at a time; the sites stay in sites_ until a reply replaces them.
    PagedList paging_{nullptr, pageSize};
    Json sites_ = Json::array();
    Json groups_ = Json::array();
    qint64 gid_ = 0;
    QString searched_;
    Selection ticks_;

    FormTextField* search_ = nullptr;
    QWidget* searchButton_ = nullptr;
    FormCheckbox* all_ = nullptr;
    KeyedRows* rows_ = nullptr;
    KeyedRows* groupRows_ = nullptr;
    TextView* count_ = nullptr;
    QWidget* more_ = nullptr;
    QWidget* empty_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    ScrollEndWatch* endWatch_ = nullptr;
    QStackedWidget* right_ = nullptr;
};
