#pragma once
// "请选择网站": chooses sites by group, search and ticks, and hands back the choice as a selection filter
// ("gid", "keyword", "check_all", "check_ids", "uncheck_ids") that the backend expands, not as a list of sites.
#include "ui/DialogFrame.h"

#include <qcoro/qcorotask.h>

class FormCheckbox;
class FormTextField;
class KeyedRows;
class QScrollArea;
class ScrollEndWatch;
class QStackedWidget;
class TextView;

class SitePickerDialog : public SimpleDialog {
    Q_OBJECT
public:
    static constexpr int pageSize = 100;

    struct State {
        bool busy = false;     // a next page is on its way
        int page = 1;          // the next page to load
        qint64 total = 0;
        Json sites = Json::array();
        Json groups = Json::array();
        Json filter;           // the working filter
        QString searched;      // the keyword of the last search that ran
    };

    explicit SitePickerDialog(const Json& filter, QWidget* parent = nullptr);
    const State& state() const { return state_; }

    static bool isTicked(const Json& filter, qint64 id);
    static qint64 countPicked(const Json& filter, qint64 total);

    void toggleSite(qint64 id);
    void setCheckAll(bool value);
    QCoro::Task<> selectPickerGroup(qint64 gid);
    QCoro::Task<> searchPickerSites();
    void submitSitePicker();
    // Loads the next page when the end of the list shows and more sites are left.
    void loadMoreIfAtEnd();

    FormTextField* searchField() const { return search_; }
    FormCheckbox* allBox() const { return all_; }
    KeyedRows* siteRows() const { return rows_; }
    KeyedRows* groupRows() const { return groupRows_; }
    TextView* countLine() const { return count_; }
    QWidget* loadingMore() const { return more_; }

private:
    QCoro::Task<> open();
    // Page 1 restarts the list under a new generation; later pages are single-flight.
    QCoro::Task<bool> loadSitePickerPage(int page);
    QCoro::Task<> loadNextPage();
    void render();

    State state_;
    quint64 generation_ = 0;
    FormTextField* search_ = nullptr;
    FormCheckbox* all_ = nullptr;
    KeyedRows* rows_ = nullptr;
    KeyedRows* groupRows_ = nullptr;
    TextView* count_ = nullptr;
    QWidget* more_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    ScrollEndWatch* endWatch_ = nullptr;
    QStackedWidget* right_ = nullptr;
};

// The chosen filter, or nothing after "取消", the close button or the owner going away.
QCoro::Task<std::optional<Json>> showSitePickerDialog(QWidget* owner, const Json& filter);
