#pragma once
// "创建分类" / "修改分类": a category's name and parent. The parent choice never offers the category itself or
// one below it (that would cut the branch off the tree). The left button reads "取消", or "删除" while the page
// has a category selected, which it then deletes after the typed confirmation.
#include "ui/DialogFrame.h"

#include <optional>
#include <qcoro/qcorotask.h>

class Form;
class FormDropdown;
class FormTextField;
class QPushButton;

class ArticleCategoryEditDialog : public SimpleDialog {
    Q_OBJECT
public:
    // edit: {"id", "name", "parent_id" (text), "uni_key"}; records: the page's categories; selected: the page's
    // selected category ({} when none).
    ArticleCategoryEditDialog(Json edit, Json records, Json selected, bool modify, QWidget* parent = nullptr);
    const Json& edit() const { return edit_; }
    // The parent choices: "顶级分类" (0), then every record that would not make a cycle.
    static Json parentChoices(const Json& records, const Json& edited);

    FormDropdown* parentField() const { return parent_; }
    FormTextField* nameField() const { return name_; }
    QPushButton* leftButton() const { return left_; }
    QPushButton* submitButton() const { return submit_; }

    QCoro::Task<> submitArticleCategory();
    QCoro::Task<> cancelOrDeleteArticleCategory();

private:
    QCoro::Task<> deleteArticleCategory();

    Json edit_;
    Json selected_;
    Form* form_ = nullptr;
    FormDropdown* parent_ = nullptr;
    FormTextField* name_ = nullptr;
    QPushButton* left_ = nullptr;
    QPushButton* submit_ = nullptr;
};

// The save reply after "提交", {"is_delete": true} after a deletion, or nothing when closed.
QCoro::Task<std::optional<Json>> showArticleCategoryEditDialog(QWidget* owner, Json edit, Json records, Json selected,
                                                              bool modify);
