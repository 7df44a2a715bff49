#pragma once
// Checks shared by the tests of the two dialogs built on the site-choosing pane.
#include "core/Json.h"
#include "ui/FormCheckbox.h"
#include "ui/FramedBox.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <algorithm>

namespace sitechoice {

// Where the rows and "全选" disagree with the sites a filter names (in "check_ids", or all but "uncheck_ids"),
// or an empty text when they agree.
inline QString ticksMismatch(const QList<QWidget*>& rows, FormCheckbox* all, const Json& filter)
{
    auto in = [](const Json& list, const Json& id) { return std::find(list.begin(), list.end(), id) != list.end(); };
    for (QWidget* row : rows) {
        const Json id = Json(row->property("siteId").toLongLong());
        const bool named = in(listOf(filter, "check_ids"), id)
            || (boolOf(filter, "check_all") && !in(listOf(filter, "uncheck_ids"), id));
        if (row->findChild<FormCheckbox*>("siteBox")->value() != named || static_cast<FramedBox*>(row)->isSelected() != named)
            return QStringLiteral("site %1 shows %2").arg(id.get<qint64>()).arg(named ? "unticked" : "ticked");
    }
    const bool allShown = boolOf(filter, "check_all") && listOf(filter, "uncheck_ids").empty();
    if (all->value() != allShown)
        return QStringLiteral("全选 shows %1").arg(allShown ? "unticked" : "ticked");
    return {};
}

} // namespace sitechoice
