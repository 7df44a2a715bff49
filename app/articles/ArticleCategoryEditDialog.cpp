/*
 * Lets the user name a category and pick its parent, then saves it or deletes the selected one.
 * The validators of the two fields also write the values into edit_, so the form has to be
 * validated before the save request is built from it. selected_ is kept apart from edit_: it
 * decides what the left button does and which category a deletion hits. Saving finishes with the
 * reply, deleting with an "is_delete" marker and cancelling with nothing, while a failed request
 * leaves the dialog open.
 */
#include "articles/ArticleCategoryEditDialog.h"

#include "core/ArticleRpc.h"
#include "ui/ConfirmDialogs.h"
#include "ui/DialogFrame.h"
#include "ui/DialogRows.h"
#include "ui/Form.h"
#include "ui/FormDropdown.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr QSize kContentSize{320, 160};

// Only these three fields are sent; "uni_key" serves the parent choices alone.
Json articleCategoryEditSaveArgs(const Json& edit)
{
    return Json{{"id", intOf(edit, "id")}, {"name", textOf(edit, "name")}, {"parent_id", intOf(edit, "parent_id")}};
}

Json articleCategoryEditDeleteArgs(std::int64_t id) { return Json{{"cate_id", id}}; }

} // namespace

Json ArticleCategoryEditDialog::parentChoices(const Json& records, const Json& edited)
{
    // Ids are texts here because the dropdown's value and its validator work with strings.
    Json out = Json::array({Json{{"id", "0"}, {"name", "顶级分类"}}});
    const std::int64_t id = intOf(edited, "id");
    const QString key = qtextOf(edited, "uni_key");
    for (const Json& r : json::asList(records)) {
        if (!r.is_object())
            continue;
        // A descendant's key begins with the key of its ancestor, so one prefix test drops the
        // whole branch: editing "000001" hides "000001" and "000001000002" but keeps "000002". The
        // empty key is excluded first, since every text starts with it and no parent would be
        // left. A new category has id 0 and hides nothing.
        if (id > 0 && (intOf(r, "id") == id || (!key.isEmpty() && qtextOf(r, "uni_key").startsWith(key))))
            continue;
        out.push_back(Json{{"id", std::to_string(intOf(r, "id"))}, {"name", textOf(r, "name")}});
    }
    return out;
}

ArticleCategoryEditDialog::ArticleCategoryEditDialog(Json edit, Json records, Json selected, bool modify,
                                                     QWidget* parent)
    : SimpleDialog(modify ? QStringLiteral("修改分类") : QStringLiteral("创建分类"), parent)
    , edit_(std::move(edit))
    , selected_(std::move(selected))
{
    setObjectName(QStringLiteral("articleCategoryEditDialog"));
    styleDialogSheet(this);
    QPointer<ArticleCategoryEditDialog> self(this);
    form_ = new Form(this);

    auto* body = new QWidget;
    body->setFixedSize(kContentSize);
    QVBoxLayout* col = lay::column(body, st::gap);
    const QString parentValue = qtextOf(edit_, "parent_id", QStringLiteral("0"));
    // An empty parent text falls back to "0", which is the first choice in the list, so the field
    // starts on the top level. The validator never refuses a value; it is there to store the
    // choice in edit_ as a number.
    parent_ = form_->add(new FormDropdown({.hint = QStringLiteral("请选择父级分类"),
                                           .value = parentValue.isEmpty() ? QStringLiteral("0") : parentValue,
                                           .items = parentChoices(records, edit_),
                                           .validator = [self](const QString& v) -> std::optional<QString> {
                                               if (self)
                                                   self->edit_["parent_id"] = v.toLongLong();
                                               return std::nullopt;
                                           }}));
    parent_->setObjectName(QStringLiteral("parentField"));
    col->addWidget(formRow(QStringLiteral("上级分类"), parent_));
    FormTextFieldOptions nameOptions = dialogField(QStringLiteral("分类名称"));
    nameOptions.initialText = qtextOf(edit_, "name");
    nameOptions.validator = [self](const QString& t) -> std::optional<QString> {
        // Blank names are refused before edit_ is touched, and the trimmed text is what gets
        // stored: "  News " is saved as "News".
        if (t.trimmed().isEmpty())
            return QStringLiteral("请输入分类名称");
        if (self)
            self->edit_["name"] = json::s(t.trimmed());
        return std::nullopt;
    };
    name_ = form_->add(new FormTextField(nameOptions));
    name_->setObjectName(QStringLiteral("nameField"));
    col->addWidget(formRow(QStringLiteral("分类名称"), name_));
    col->addStretch(1);

    // The same test as in cancelOrDeleteArticleCategory(). The two must stay alike, or the label
    // would not tell what a click does.
    const bool deletes = !selected_.empty() && intOf(selected_, "id") > 0;
    left_ = deletes ? buildSecondaryButton(QStringLiteral("删除"), {}, st::red)
                    : buildSecondaryButton(QStringLiteral("取消"));
    connect(left_, &QPushButton::clicked, this, [self] {
        if (self)
            launch(self->cancelOrDeleteArticleCategory());
    });
    left_->setObjectName(QStringLiteral("leftButton"));
    submit_ = buildSubmitButton(QStringLiteral("提交"), [self] {
        if (self)
            launch(self->submitArticleCategory());
    });
    addButtonRow(col, {left_, submit_});
    contentLayout()->addWidget(body);
}

QCoro::Task<> ArticleCategoryEditDialog::submitArticleCategory()
{
    QPointer<ArticleCategoryEditDialog> self(this);
    // Besides checking, this brings edit_ up to date, so the request below must not be built
    // earlier.
    if (!form_->validate())
        co_return;
    const Json request = articleCategoryEditSaveArgs(edit_);
    QCoro::Task<Json> saving = rpcArticleCateSave(request);
    // Open until its fade-out is awaited below: the dialog closes after it.
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(
        this, std::move(saving),
        {.failText = QStringLiteral("分类保存失败"), .keepOpen = true, .loadingText = QStringLiteral("正在保存分类")});
    const std::optional<Json> reply = co_await step;
    if (!reply)
        co_return;
    co_await hideLoadingOverlay();
    // The dialog may have been closed or destroyed during the waits, hence both tests. A reply
    // that is no object still finishes with an empty one, because the page takes a missing result
    // as a cancel and would skip its reload.
    if (self && !isFinished())
        finish(reply->is_object() ? *reply : Json::object());
}

QCoro::Task<> ArticleCategoryEditDialog::cancelOrDeleteArticleCategory()
{
    QPointer<ArticleCategoryEditDialog> self(this);
    // Without a selected category the button only closes the dialog.
    if (selected_.empty() || intOf(selected_, "id") <= 0) {
        if (!isFinished())
            finish(std::nullopt);
        co_return;
    }
    const bool confirmed = co_await confirmTypedDelete(this, QStringLiteral("分类") + qtextOf(selected_, "name"));
    // The dialog can go away while the confirmation is open, so self is tested before any member
    // is used again.
    if (!self || !confirmed)
        co_return;
    co_await deleteArticleCategory();
}

QCoro::Task<> ArticleCategoryEditDialog::deleteArticleCategory()
{
    // The id comes from selected_, since edit_ has id 0 while a child of the selected category is
    // being created.
    const Json request = articleCategoryEditDeleteArgs(intOf(selected_, "id"));
    QCoro::Task<Json> deleting = rpcArticleCateDelete(request);
    QCoro::Task<std::optional<Json>> step =
        requestBehindLoading(this, std::move(deleting), QStringLiteral("分类删除失败"));
    const std::optional<Json> reply = co_await step;
    if (!reply)
        co_return;
    if (!isFinished())
        finish(Json{{"is_delete", true}});
}

QCoro::Task<std::optional<Json>> showArticleCategoryEditDialog(QWidget* owner, Json edit, Json records, Json selected,
                                                              bool modify)
{
    co_return co_await dialogs::showSheet(
        new ArticleCategoryEditDialog(std::move(edit), std::move(records), std::move(selected), modify), owner);
}
