/*
 * Shows category records as chips that wrap over lines, and edits the two parallel arrays that
 * such a choice is stored in. setCategories() builds new chip widgets, puts the trailing widget
 * last and calls relayout(), which positions them. The size hint and heightForWidth() run the same
 * place() pass without moving anything, so measured and real heights agree. A click on a remove
 * icon only calls the callback; the chip stays until setCategories() runs with a shorter list.
 */
#include "articles/CategoryChips.h"

#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>

namespace {

constexpr int kChipGapX = 8;
constexpr int kChipGapY = 15;
constexpr QSize kLinkSize{77, 28};
constexpr int kLinkIconPx = 18;
constexpr int kChipInnerGap = 2; // a chip's words and its remove icon

} // namespace

QWidget* buildCategoryLink(const QString& text, const QString& tooltip, const char* name, std::function<void()> action)
{
    TextView* label = buildPlainText(text, {.color = st::indigo, .maxLines = 1});
    QWidget* link = buildIconLabelButton(icons::label(icon::add, kLinkIconPx, st::indigo), std::move(action), label,
                                         {.tooltip = tooltip});
    link->setObjectName(QLatin1String(name));
    link->setFixedSize(kLinkSize);
    return link;
}

// Path entries with no text form are left out. A path of A and B with the name C gives "A > B >
// C"; with no path entries the name stands alone.
QString categoryChipLabel(const Json& category)
{
    QStringList parts;
    for (const Json& p : listOf(category, "path"))
        if (auto t = json::toText(p))
            parts << json::q(*t);
    parts << qtextOf(category, "name");
    return parts.join(QStringLiteral(" > "));
}

bool addPickedCategory(Json& holder, const Json& picked)
{
    const std::string key = textOf(picked, "uni_key");
    for (const Json& k : listOf(holder, "cate_keys"))
        if (json::toText(k).value_or("") == key)
            return false;
    // Both arrays are copied, extended and written back together, so a new key and its record are
    // appended in the same step. Only "cate_keys" is checked for a duplicate.
    Json keys = listOf(holder, "cate_keys");
    Json list = listOf(holder, "cate_list");
    keys.push_back(key);
    list.push_back(picked);
    holder["cate_keys"] = keys;
    holder["cate_list"] = list;
    return true;
}

void removeCategoryKey(Json& holder, const QString& key)
{
    // Both start as empty arrays, so taking out the last category leaves [] and not null. Each
    // list is filtered by itself, which also drops a key that only one of them holds.
    Json keys = Json::array(), list = Json::array();
    for (const Json& c : listOf(holder, "cate_list"))
        if (qtextOf(c, "uni_key") != key)
            list.push_back(c);
    for (const Json& k : listOf(holder, "cate_keys"))
        if (json::q(json::toText(k).value_or("")) != key)
            keys.push_back(k);
    holder["cate_keys"] = keys;
    holder["cate_list"] = list;
}

CategoryChips::CategoryChips(QWidget* trailing, QWidget* parent)
    : QWidget(parent)
    , trailing_(trailing)
{
    setObjectName(QStringLiteral("categoryChips"));
    if (trailing_) {
        trailing_->setParent(this);
        items_ << trailing_;
    }
}

QList<QWidget*> CategoryChips::chips() const
{
    QList<QWidget*> out = items_;
    out.removeAll(trailing_);
    return out;
}

QSize CategoryChips::sizeHint() const
{
    return {300, place(width() > 0 ? width() : 300, false)};
}

void CategoryChips::setCategories(const Json& list, std::function<void(const QString& key)> onRemove)
{
    // Old chips are hidden at once but deleted later: this can run from a chip's own remove click,
    // and deleting the button inside its click handler would pull it away under the running code.
    for (QWidget* w : chips()) {
        w->hide();
        w->deleteLater();
    }
    QList<QWidget*> items;
    for (const Json& c : json::asList(list)) {
        const QString key = qtextOf(c, "uni_key");
        auto* chip = new QWidget(this);
        chip->setObjectName(QStringLiteral("categoryChip"));
        QHBoxLayout* cl = lay::row(chip, kChipInnerGap);
        TextView* text = buildWrapAnywhereText(categoryChipLabel(c), {.color = st::black87});
        text->setObjectName(QStringLiteral("chipLabel"));
        cl->addWidget(text);
        IconButton* remove = buildIconButton(icon::close, [onRemove, key] {
            if (onRemove)
                onRemove(key);
        }, {.iconSize = 14, .tooltip = QStringLiteral("删除"), .color = st::indigo});
        remove->setProperty("role", QStringLiteral("removeCategory"));
        cl->addWidget(remove);
        // A child added to a parent that is already visible stays hidden until it is shown.
        chip->show();
        items << chip;
    }
    if (trailing_)
        items << trailing_;
    items_ = items;
    relayout();
}

void CategoryChips::relayout()
{
    setMinimumHeight(place(width(), true));
    updateGeometry();
}

// Walks the items left to right and returns the total height, 0 for no items. At width 200, items
// 90, 80 and 60 wide and 20 high go to x 0 and 98, then the third would start at 186 and pass the
// edge, so it wraps to y 35 and the result is 55.
int CategoryChips::place(int width, bool move) const
{
    int x = 0, y = 0, lineH = 0;
    for (QWidget* w : items_) {
        const QSize s = w->sizeHint().boundedTo(QSize(qMax(1, width), 1000));
        // The x > 0 test keeps the first item of a line where it is, or an item as wide as the
        // line would leave an empty line above it.
        if (x > 0 && x + s.width() > width) {
            x = 0;
            y += lineH + kChipGapY;
            lineH = 0;
        }
        if (move)
            w->setGeometry(x, y, s.width(), s.height());
        x += s.width() + kChipGapX;
        lineH = qMax(lineH, s.height());
    }
    return y + lineH;
}
