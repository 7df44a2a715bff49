/*
 * Collects categories together with the choice of resetting the old ones or adding to them, and
 * leaves applying it to the caller. form_ is the only state: the mode buttons set its "reset"
 * flag, the picker and the chips' remove buttons edit its category lists, and render() redraws
 * from it after each change. Submitting finishes with form_ as it stands, cancelling with nothing.
 */
#include "articles/ArticleCategorySetDialog.h"

#include "articles/CategoryChips.h"
#include "articles/CategoryTreePickerDialog.h"
#include "articles/ChoiceButton.h"
#include "ui/DialogFrame.h"
#include "ui/DialogRows.h"
#include "ui/FramedBox.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr QSize kBodySize{520, 220};
constexpr QMargins kModeInsets{4, 4, 4, 4}; // the two modes inside their frame

} // namespace

ArticleCategorySetDialog::ArticleCategorySetDialog(QWidget* parent)
    : SimpleDialog(QStringLiteral("设置文章分类"), parent)
{
    setObjectName(QStringLiteral("articleCategorySetDialog"));
    styleDialogSheet(this);
    QPointer<ArticleCategorySetDialog> self(this);

    auto* body = new QWidget;
    body->setFixedSize(kBodySize);
    QVBoxLayout* col = lay::column(body, st::gapWide);

    auto* modes = new QWidget;
    QHBoxLayout* ml = lay::row(modes, st::gapIcon);
    ml->setContentsMargins(kModeInsets);
    // Both mode buttons write the same flag, so choosing one gives up the other.
    reset_ = buildChoiceButton(QStringLiteral("重置分类"), true, [self] {
        if (self) {
            self->form_["reset"] = true;
            self->render();
        }
    });
    reset_->setObjectName(QStringLiteral("resetButton"));
    add_ = buildChoiceButton(QStringLiteral("在原分类上增加"), false, [self] {
        if (self) {
            self->form_["reset"] = false;
            self->render();
        }
    });
    add_->setObjectName(QStringLiteral("addButton"));
    ml->addWidget(reset_);
    ml->addWidget(add_);
    auto* modeHolder = new QWidget;
    auto* mh = new QHBoxLayout(modeHolder);
    // The stretch after the frame takes the spare width and keeps the modes at the left.
    lay::flush(mh);
    mh->addWidget(new FramedBox(modes));
    mh->addStretch(1);
    col->addWidget(formRow(QStringLiteral("选项"), modeHolder));

    // Built before the chips, which take this link as a constructor argument.
    choose_ = buildCategoryLink(QStringLiteral("选择分类"), QStringLiteral("增加文章分类"), "chooseCategory", [self] {
        if (self)
            launch(self->addCategory());
    });
    chips_ = new CategoryChips(choose_);
    col->addWidget(formRow(QStringLiteral("分类"), chips_));
    col->addStretch(1);

    QPushButton* cancel = buildSecondaryButton(QStringLiteral("取消"), [self] {
        // A dialog that has already finished must not be given a second result.
        if (self && !self->isFinished())
            self->finish(std::nullopt);
    });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    submit_ = buildSubmitButton(QStringLiteral("提交"), [self] {
        if (self && !self->isFinished())
            self->finish(self->form_);
    });
    addButtonRow(col, {cancel, submit_});
    contentLayout()->addWidget(body);
    // Replaces the looks the mode buttons were built with by what form_ says.
    render();
}

QList<QWidget*> ArticleCategorySetDialog::chips() const
{
    return chips_->chips();
}

QCoro::Task<> ArticleCategorySetDialog::addCategory()
{
    QPointer<ArticleCategorySetDialog> self(this);
    std::optional<Json> picked = co_await showCategoryTreePicker(this);
    // The dialog may be gone by the time the picker closes, and a cancelled picker gives no
    // category; either way form_ stays untouched.
    if (!self || !picked || !picked->is_object())
        co_return;
    // A category already in the lists is refused with a toast, and as nothing changed there is no
    // redraw.
    if (!addPickedCategory(form_, *picked)) {
        showErrorToast(QStringLiteral("当前分类已存在"));
        co_return;
    }
    render();
}

void ArticleCategorySetDialog::removeCategory(const QString& key)
{
    removeCategoryKey(form_, key);
    render();
}

void ArticleCategorySetDialog::render()
{
    // One flag drives both looks in opposite ways, so exactly one mode appears chosen.
    setChosenLook(reset_, boolOf(form_, "reset"));
    setChosenLook(add_, !boolOf(form_, "reset"));
    QPointer<ArticleCategorySetDialog> self(this);
    // The chips are set again from the whole list, each with a callback that leads to
    // removeCategory(), which edits form_ and comes back here.
    chips_->setCategories(form_["cate_list"], [self](const QString& key) {
        if (self)
            self->removeCategory(key);
    });
}

QCoro::Task<std::optional<Json>> showArticleCategorySetDialog(QWidget* owner)
{
    co_return co_await dialogs::showSheet(new ArticleCategorySetDialog, owner);
}
