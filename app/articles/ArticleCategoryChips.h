#pragma once
// The chosen categories of an article (or of an import) as chips that wrap, each with its remove button, ended by
// the link "选择分类". Also the two edits of the {"cate_keys", "cate_list"} pair the chips show.
#include "articles/CategoryChips.h"

#include <functional>

class ArticleCategoryChips : public CategoryChips {
public:
    ArticleCategoryChips(std::function<void()> onAdd, std::function<void(const QString& key)> onRemove,
                         QWidget* parent = nullptr);
    // One chip per record of cateList ("path" names then "name", joined with " > ").
    void setCategories(const Json& cateList) { CategoryChips::setCategories(cateList, onRemove_); }
    QWidget* chooseLink() const { return choose_; }

    static QString labelOf(const Json& category) { return categoryChipLabel(category); }

private:
    ArticleCategoryChips(QWidget* link, std::function<void(const QString&)> onRemove, QWidget* parent);

    std::function<void(const QString&)> onRemove_;
    QWidget* choose_ = nullptr;
};

namespace articlecates {
// Appends the picked category to holder's "cate_keys" and "cate_list" (made when missing); false with
// "当前分类已存在" when its key is there already.
bool add(Json& holder, const Json& picked);
// Takes the category of that key out of both lists.
void remove(Json& holder, const QString& key);
} // namespace articlecates
