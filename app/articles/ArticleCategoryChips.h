#pragma once
// The chosen categories of an article (or of an import) as chips that wrap, each with its remove button, ended by
// the link "选择分类". Also the two edits of the {"cate_keys", "cate_list"} pair the chips show.
#include "core/Json.h"

#include <QList>
#include <QWidget>
#include <functional>

class ArticleCategoryChips : public QWidget {
    Q_OBJECT
public:
    ArticleCategoryChips(std::function<void()> onAdd, std::function<void(const QString& key)> onRemove,
                         QWidget* parent = nullptr);
    // One chip per record of cateList ("path" names then "name", joined with " > ").
    void setCategories(const Json& cateList);
    QList<QWidget*> chips() const;
    QWidget* chooseLink() const { return choose_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return place(w, false); }
    QSize sizeHint() const override;

    // "path" names and "name" joined with " > ".
    static QString labelOf(const Json& category);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int place(int width, bool move) const;
    void relayout();

    std::function<void(const QString&)> onRemove_;
    QList<QWidget*> items_;
    QWidget* choose_ = nullptr;
};

namespace articlecates {
// Appends the picked category to holder's "cate_keys" and "cate_list" (made when missing); false with
// "当前分类已存在" when its key is there already.
bool add(Json& holder, const Json& picked);
// Takes the category of that key out of both lists.
void remove(Json& holder, const QString& key);
} // namespace articlecates
