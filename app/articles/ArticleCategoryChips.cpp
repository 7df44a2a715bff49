/*
 * Turns the add link and the removal callback into a chip row. The two functions below edit only
 * the JSON, so a caller passes the changed list to setCategories itself to see it.
 */
#include "articles/ArticleCategoryChips.h"

#include "ui/IconCatalog.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QLabel>

namespace {

QWidget* chooseLinkFor(std::function<void()> onAdd)
{
    return buildCategoryLink(QStringLiteral("选择分类"), QStringLiteral("增加文章分类"), "chooseCategory", std::move(onAdd));
}

} // namespace

// Delegating gives the new link a name, because the base class and choose_ must both receive the
// same widget.
ArticleCategoryChips::ArticleCategoryChips(std::function<void()> onAdd,
                                           std::function<void(const QString& key)> onRemove, QWidget* parent)
    : ArticleCategoryChips(chooseLinkFor(std::move(onAdd)), std::move(onRemove), parent)
{
}

ArticleCategoryChips::ArticleCategoryChips(QWidget* link, std::function<void(const QString&)> onRemove,
                                           QWidget* parent)
    : CategoryChips(link, parent)
    , onRemove_(std::move(onRemove))
    , choose_(link)
{
}

namespace articlecates {

bool add(Json& holder, const Json& picked)
{
    // A null or other non-object holder is replaced, so there is an object to append to.
    if (!holder.is_object())
        holder = Json::object();
    if (!addPickedCategory(holder, picked)) {
        showErrorToast(QStringLiteral("当前分类已存在"));
        return false;
    }
    return true;
}

void remove(Json& holder, const QString& key)
{
    if (holder.is_object())
        removeCategoryKey(holder, key);
}

} // namespace articlecates
