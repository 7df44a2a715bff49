#pragma once
// "设置文章分类": the categories to set on the selected articles and whether they replace or add to theirs.
// Starts empty with "重置分类" every time; categories come one at a time from the tree picker.
#include "ui/DialogFrame.h"

#include <optional>
#include <qcoro/qcorotask.h>

class QPushButton;
class ArticleCategoryChips;

class ArticleCategorySetDialog : public SimpleDialog {
    Q_OBJECT
public:
    explicit ArticleCategorySetDialog(QWidget* parent = nullptr);
    // {"reset", "cate_keys", "cate_list"}
    const Json& form() const { return form_; }
    QPushButton* resetButton() const { return reset_; }
    QPushButton* addButton() const { return add_; }
    QWidget* chooseLink() const { return choose_; }
    QList<QWidget*> chips() const;
    QPushButton* submitButton() const { return submit_; }

    QCoro::Task<> addCategory();
    void removeCategory(const QString& key);

private:
    void render();

    Json form_ = Json{{"reset", true}, {"cate_keys", Json::array()}, {"cate_list", Json::array()}};
    QPushButton* reset_ = nullptr;
    QPushButton* add_ = nullptr;
    QWidget* choose_ = nullptr;
    ArticleCategoryChips* chips_ = nullptr;
    QPushButton* submit_ = nullptr;
};

// The form map after "提交", or nothing when closed.
QCoro::Task<std::optional<Json>> showArticleCategorySetDialog(QWidget* owner);
