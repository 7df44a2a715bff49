/*
 * Loads the product tags and shows them as chips. The constructor builds the widgets, renders once
 * with the empty list and then launches the load. A load that returns to a live page ends in
 * render(), which derives the placeholder, the scroll area and the chips from state_.tags alone.
 */
#include "products/ProductTagPage.h"

#include "core/ProductRpc.h"
#include "products/ProductChoice.h"
#include "products/ProductChipFlow.h"
#include "products/ProductListPage.h"
#include "products/ProductPageBody.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/Guard.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
const QMargins kProductTagListInsets{15, 5, 15, 15}; // as the category tree's
} // namespace

ProductTagPage::ProductTagPage(QWidget* parent)
    : Page(parent)
{
    const ProductPageBody page = ProductPageBody::build(QStringLiteral("暂无标签"), QStringLiteral("emptyTags"), kProductTagListInsets);
    empty_ = page.empty;
    scroll_ = page.scroll;
    flow_ = new ProductChipFlow;
    flow_->setObjectName(QStringLiteral("tagChips"));
    page.list->addWidget(flow_);
    page.list->addStretch(1);

    PageScaffoldOptions o;
    o.title = title();
    frame(page.body, o);
    render();
    launch(loadProductTags());
}

QString ProductTagPage::title() const
{
    return QStringLiteral("商品标签");
}

QList<QWidget*> ProductTagPage::chips() const
{
    return static_cast<ProductChipFlow*>(flow_)->chips();
}

QCoro::Task<> ProductTagPage::loadProductTags()
{
    QPointer<ProductTagPage> self(this);
    QCoro::Task<Json> call = rpcProductTagSearch();
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(this, std::move(call), requestFailedText());
    const std::optional<Json> reply = co_await step;
    // The page can be destroyed while the request is out, so no member is touched before this
    // check.
    if (!self)
        co_return;
    // Without a reply the earlier tags stay. A reply replaces them whole, minus entries that are
    // not objects.
    if (reply) {
        state_.tags = Json::array();
        for (const Json& t : listOf(*reply, "tag_list"))
            if (t.is_object())
                state_.tags.push_back(t);
    }
    render();
}

void ProductTagPage::render()
{
    empty_->setVisible(state_.tags.empty());
    scroll_->setVisible(!state_.tags.empty());
    QList<std::pair<QString, std::function<void()>>> items;
    for (const Json& t : state_.tags) {
        const QString title = QStringLiteral("标签：") + qtextOf(t, "name");
        const std::int64_t id = intOf(t, "id");
        // The handler holds copies of title and id, so replacing state_.tags later cannot leave it
        // with a dangling reference.
        items.append({qtextOf(t, "name"), [title, id] { openFilteredProducts(title, "tag_id", id); }});
    }
    static_cast<ProductChipFlow*>(flow_)->setChips(items);
}
