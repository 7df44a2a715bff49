#include "articles/ArticleCategoryChips.h"

#include "ui/IconCatalog.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

namespace {

constexpr int kChipGapX = 8;
constexpr int kChipGapY = 15;
constexpr QSize kLinkSize{77, 28};

} // namespace

ArticleCategoryChips::ArticleCategoryChips(std::function<void()> onAdd,
                                           std::function<void(const QString& key)> onRemove, QWidget* parent)
    : QWidget(parent)
    , onRemove_(std::move(onRemove))
{
    setObjectName(QStringLiteral("categoryChips"));
    TextView* linkText = buildPlainText(QStringLiteral("选择分类"), {.color = st::indigo, .maxLines = 1});
    choose_ = buildIconLabelButton(icons::label(icon::add, 18, st::indigo), std::move(onAdd), linkText,
                                   {.tooltip = QStringLiteral("增加文章分类")});
    choose_->setObjectName(QStringLiteral("chooseCategory"));
    choose_->setFixedSize(kLinkSize);
    choose_->setParent(this);
    items_ << choose_;
}

QString ArticleCategoryChips::labelOf(const Json& category)
{
    QStringList parts;
    for (const Json& p : listOf(category, "path"))
        if (auto t = json::toText(p))
            parts << json::q(*t);
    parts << qtextOf(category, "name");
    return parts.join(QStringLiteral(" > "));
}

void ArticleCategoryChips::setCategories(const Json& cateList)
{
    for (QWidget* w : chips()) {
        w->hide();
        w->deleteLater();
    }
    QList<QWidget*> items;
    QPointer<ArticleCategoryChips> self(this);
    for (const Json& c : json::asList(cateList)) {
        const QString key = qtextOf(c, "uni_key");
        auto* chip = new QWidget(this);
        chip->setObjectName(QStringLiteral("categoryChip"));
        auto* cl = new QHBoxLayout(chip);
        cl->setContentsMargins(0, 0, 0, 0);
        cl->setSpacing(2);
        TextView* text = buildWrapAnywhereText(labelOf(c), {.color = st::black});
        text->setObjectName(QStringLiteral("chipLabel"));
        cl->addWidget(text);
        IconButton* remove = buildIconButton(icon::close, [self, key] {
            if (self && self->onRemove_)
                self->onRemove_(key);
        }, {.iconSize = 14, .tooltip = QStringLiteral("删除"), .color = st::indigo});
        remove->setProperty("role", QStringLiteral("removeCategory"));
        cl->addWidget(remove);
        chip->show();
        items << chip;
    }
    items << choose_;
    items_ = items;
    relayout();
}

QList<QWidget*> ArticleCategoryChips::chips() const
{
    QList<QWidget*> out = items_;
    out.removeAll(choose_);
    return out;
}

QSize ArticleCategoryChips::sizeHint() const
{
    return {300, place(width() > 0 ? width() : 300, false)};
}

void ArticleCategoryChips::resizeEvent(QResizeEvent*)
{
    relayout();
}

void ArticleCategoryChips::relayout()
{
    setMinimumHeight(place(width(), true));
    updateGeometry();
}

int ArticleCategoryChips::place(int width, bool move) const
{
    int x = 0, y = 0, lineH = 0;
    for (QWidget* w : items_) {
        const QSize s = w->sizeHint().boundedTo(QSize(qMax(1, width), 1000));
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

namespace articlecates {

bool add(Json& holder, const Json& picked)
{
    const std::string key = textOf(picked, "uni_key");
    if (!holder.is_object())
        holder = Json::object();
    if (!holder.contains("cate_keys") || !holder["cate_keys"].is_array())
        holder["cate_keys"] = Json::array();
    if (!holder.contains("cate_list") || !holder["cate_list"].is_array())
        holder["cate_list"] = Json::array();
    for (const Json& k : holder["cate_keys"])
        if (json::toText(k).value_or("") == key) {
            showErrorToast(QStringLiteral("当前分类已存在"));
            return false;
        }
    holder["cate_keys"].push_back(key);
    holder["cate_list"].push_back(picked);
    return true;
}

void remove(Json& holder, const QString& key)
{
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

} // namespace articlecates
