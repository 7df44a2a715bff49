#pragma once
// "/article/cate": the article categories as a tree; create one (at the top or under the selected one), rename
// or move it, delete it after the typed confirmation, and open the article list of one category.
#include "articles/CategoryTreePickerDialog.h"
#include "shell/Page.h"

#include <qcoro/qcorotask.h>

class EmptyPlaceholder;
class QTreeWidget;
class TextView;

class ArticleCategoryPage : public Page {
    Q_OBJECT
public:
    struct State {
        QString selectedKey = QStringLiteral("0"); // matches no category
        QList<CategoryNode> nodes;
        Json categories = Json::array(); // "cate_list" of the last reply, in its order
        Json selected = Json::object();
    };

    explicit ArticleCategoryPage(QWidget* parent = nullptr);
    QString title() const override;
    const State& state() const { return state_; }

    QCoro::Task<bool> reloadArticleCategories();
    void selectArticleCategoryNode(const QString& key);
    void openCategoryArticles();
    QCoro::Task<> showArticleCategoryDialog(std::optional<Json> record = std::nullopt);

    QTreeWidget* tree() const { return tree_; }
    EmptyPlaceholder* placeholder() const { return empty_; }
    TextView* selectedName() const { return name_; }
    QWidget* editLink() const { return edit_; }
    QWidget* createLink() const { return create_; }
    QWidget* articlesLink() const { return articles_; }

private:
    QCoro::Task<> open();
    void render() override;

    State state_;
    QTreeWidget* tree_ = nullptr;
    EmptyPlaceholder* empty_ = nullptr;
    TextView* name_ = nullptr;
    QWidget* articles_ = nullptr;
    QWidget* edit_ = nullptr;
    QWidget* editGap_ = nullptr;
    QWidget* create_ = nullptr;
};
