/*
 * Wraps a SiteChoicePane in a sheet with cancel and submit buttons. The pane holds the groups,
 * rows, search and ticks, and the dialog's methods pass straight through to it. The dialog itself
 * adds only the ending: submitSitePicker refuses an empty choice and otherwise finishes with the
 * pane's filter, which showSitePickerDialog hands to its caller.
 */
#include "sites/SitePickerDialog.h"

#include "sites/SiteChoicePane.h"
#include "ui/Guard.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr QSize kSitePickerContentSize{560, 470};

} // namespace

SitePickerDialog::SitePickerDialog(const Json& filter, QWidget* parent)
    : SimpleDialog(QStringLiteral("请选择网站"), parent)
{
    setObjectName(QStringLiteral("sitePickerDialog"));
    styleDialogSheet(this);
    // The buttons may fire after the dialog is gone, so they capture this guarded pointer instead
    // of this.
    QPointer<SitePickerDialog> self(this);

    pane_ = new SiteChoicePane(filter, {}, this);
    pane_->setFixedSize(kSitePickerContentSize);
    contentLayout()->addWidget(pane_);

    pane_->countLine()->setObjectName(QStringLiteral("pickedCount"));
    QPushButton* cancel = buildSecondaryButton(QStringLiteral("取消"), [self] {
        if (self && !self->isFinished())
            self->finish();
    });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* submit = buildPrimaryButton(QStringLiteral("提交"), [self] {
        if (self)
            self->submitSitePicker();
    });
    submit->setObjectName(QStringLiteral("submitButton"));
    contentLayout()->addLayout(pane_->buildFooter({cancel, submit}));

    // Started last, once the pane and its footer are in place to receive the rows.
    launch(pane_->loadBehindLoading());
}

void SitePickerDialog::toggleSite(qint64 id)
{
    pane_->toggleSite(id);
}

void SitePickerDialog::setCheckAll(bool value)
{
    launch(pane_->setAll(value));
}

QCoro::Task<> SitePickerDialog::selectPickerGroup(qint64 gid)
{
    return pane_->chooseGroup(gid);
}

QCoro::Task<> SitePickerDialog::searchPickerSites()
{
    return pane_->search();
}

// With nothing ticked the dialog stays open and shows a message, so a result that comes from here
// has at least one tick behind it.
void SitePickerDialog::submitSitePicker()
{
    if (isFinished())
        return;
    if (pane_->ticks().isEmpty()) {
        showInfoToast(QStringLiteral("请选择网站"));
        return;
    }
    finish(pane_->chosenFilter());
}

// These forward without a null check because pane_ is set in the constructor and not changed
// afterwards.
FormTextField* SitePickerDialog::searchField() const { return pane_->searchField(); }
FormCheckbox* SitePickerDialog::allBox() const { return pane_->allBox(); }
KeyedRows* SitePickerDialog::siteRows() const { return pane_->siteRows(); }
KeyedRows* SitePickerDialog::groupRows() const { return pane_->groupRows(); }
TextView* SitePickerDialog::countLine() const { return pane_->countLine(); }
QWidget* SitePickerDialog::loadingMore() const { return pane_->loadingMore(); }

QCoro::Task<std::optional<Json>> showSitePickerDialog(QWidget* owner, const Json& filter)
{
    co_return co_await dialogs::showSheet(new SitePickerDialog(filter), owner);
}
