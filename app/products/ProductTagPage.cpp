#include "products/ProductTagPage.h"

#include "core/ProductRpc.h"
#include "products/ProductChoice.h"
#include "products/ProductChipFlow.h"
#include "products/ProductListPage.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/Guard.h"
#include "ui/Overlay.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

ProductTagPage::ProductTagPage(QWidget* parent)
    : Page(parent)
{
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    empty_ = new EmptyPlaceholder(QStringLiteral("暂无标签"));
    empty_->setObjectName(QStringLiteral("emptyTags"));
    col->addWidget(empty_, 1);
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    auto* innerLay = new QVBoxLayout(inner);
    innerLay->setContentsMargins(15, 5, 15, 15);
    flow_ = new ProductChipFlow;
    flow_->setObjectName(QStringLiteral("tagChips"));
    innerLay->addWidget(flow_);
    innerLay->addStretch(1);
    scroll_->setWidget(inner);
    col->addWidget(scroll_, 1);

    PageScaffoldOptions o;
    o.title = title();
    frame(body, o);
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
    showLoadingOverlay();
    Json reply = co_await rpcProductTagSearch();
    if (!self) {
        releaseLoadingOverlay();
        co_return;
    }
    if (!isOk(reply)) {
        showErrorToast(replyMessage(reply));
    } else {
        state_.tags = Json::array();
        for (const Json& t : listOf(reply, "tag_list"))
            if (t.is_object())
                state_.tags.push_back(t);
        closeLoadingOverlay();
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
        items.append({qtextOf(t, "name"), [title, id] { openFilteredProducts(title, "tag_id", id); }});
    }
    static_cast<ProductChipFlow*>(flow_)->setChips(items);
}
