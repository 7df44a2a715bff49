#pragma once
// "请选择网站": chooses sites by group, search and ticks, and hands back the choice as a selection filter
// ("gid", "keyword", "check_all", "check_ids", "uncheck_ids") that the backend expands, not as a list of sites.
#include "ui/DialogFrame.h"

#include <qcoro/qcorotask.h>

class FormCheckbox;
class FormTextField;
class KeyedRows;
class SiteChoicePane;
class TextView;

class SitePickerDialog : public SimpleDialog {
    Q_OBJECT
public:
    explicit SitePickerDialog(const Json& filter, QWidget* parent = nullptr);
    SiteChoicePane* pane() const { return pane_; }

    void toggleSite(qint64 id);
    void setCheckAll(bool value);
    QCoro::Task<> selectPickerGroup(qint64 gid);
    QCoro::Task<> searchPickerSites();
    void submitSitePicker();

    FormTextField* searchField() const;
    FormCheckbox* allBox() const;
    KeyedRows* siteRows() const;
    KeyedRows* groupRows() const;
    TextView* countLine() const;
    QWidget* loadingMore() const;

private:
    SiteChoicePane* pane_ = nullptr;
};

// The chosen filter, or nothing after "取消", the close button or the owner going away.
QCoro::Task<std::optional<Json>> showSitePickerDialog(QWidget* owner, const Json& filter);
