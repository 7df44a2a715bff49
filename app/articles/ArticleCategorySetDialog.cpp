#include "articles/ArticleCategorySetDialog.h"

#include "articles/ArticleCategoryChips.h"
#include "articles/CategoryTreePickerDialog.h"
#include "articles/ChoiceButton.h"
#include "articles/DialogRows.h"
#include "ui/FramedBox.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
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

constexpr int kLabelWidth = 70;

QWidget* row(const QString& label, QWidget* field)
{
    return formRow(label, field, kLabelWidth);
}

} // namespace

ArticleCategorySetDialog::ArticleCategorySetDialog(QWidget* parent)
    : SimpleDialog(QStringLiteral("设置文章分类"), parent)
{
    setObjectName(QStringLiteral("articleCategorySetDialog"));
    styleDialogSheet(this);
    QPointer<ArticleCategorySetDialog> self(this);

    auto* body = new QWidget;
    body->setFixedSize(520, 220);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(15);

    auto* modes = new QWidget;
    auto* ml = new QHBoxLayout(modes);
    ml->setContentsMargins(4, 4, 4, 4);
    ml->setSpacing(4);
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
    mh->setContentsMargins(0, 0, 0, 0);
    mh->addWidget(new FramedBox(modes));
    mh->addStretch(1);
    col->addWidget(row(QStringLiteral("选项"), modeHolder));

    chips_ = new ArticleCategoryChips([self] {
        if (self)
            launch(self->addCategory());
    }, [self](const QString& key) {
        if (self)
            self->removeCategory(key);
    });
    choose_ = chips_->chooseLink();
    col->addWidget(row(QStringLiteral("分类"), chips_));
    col->addStretch(1);

    QPushButton* cancel = buildSecondaryButton(QStringLiteral("取消"), [self] {
        if (self && !self->isFinished())
            self->finish(std::nullopt);
    });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    submit_ = buildPrimaryButton(QStringLiteral("提交"), [self] {
        if (self && !self->isFinished())
            self->finish(self->form_);
    });
    submit_->setObjectName(QStringLiteral("submitButton"));
    addButtonRow(col, {cancel, submit_});
    contentLayout()->addWidget(body);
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
    if (!self || !picked || !picked->is_object())
        co_return;
    if (articlecates::add(form_, *picked))
        render();
}

void ArticleCategorySetDialog::removeCategory(const QString& key)
{
    articlecates::remove(form_, key);
    render();
}

void ArticleCategorySetDialog::render()
{
    setChosenLook(reset_, boolOf(form_, "reset"));
    setChosenLook(add_, !boolOf(form_, "reset"));
    chips_->setCategories(form_["cate_list"]);
}

QCoro::Task<std::optional<Json>> showArticleCategorySetDialog(QWidget* owner)
{
    co_return co_await dialogs::showSheet(new ArticleCategorySetDialog, owner);
}
