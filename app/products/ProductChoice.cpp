/*
 * Turns the list's selection into the four product fields a bulk request carries, and supplies the
 * shared failure texts and overlay cleanup used around such requests.
 */
#include "products/ProductChoice.h"

#include "core/Rpc.h"
#include "core/Selection.h"
#include "ui/Overlay.h"

ProductChoice ProductChoice::from(const Selection& selection, std::int64_t cateId, std::int64_t tagId)
{
    ProductChoice c;
    c.cateId = cateId;
    c.tagId = tagId;
    Json ids = Json::object();
    selection.addTo(ids);
    c.wholeList = selection.checkAll();
    c.ticked = listOf(ids, "check_ids");
    c.unticked = listOf(ids, "uncheck_ids");
    return c;
}

bool ProductChoice::addTo(Json& args) const
{
    if (isEmpty())
        return false;
    if (!args.is_object())
        args = Json::object();
    args["product_cate"] = cateId;
    args["product_tag"] = tagId;
    // With everything but product 5 chosen this writes [] and [5]; with only 3 and 4 ticked it
    // writes [3, 4] and [].
    args["product_check"] = wholeList ? Json::array() : ticked;
    args["product_un_check"] = wholeList ? unticked : Json::array();
    return true;
}

Json emptyProductChoiceReply()
{
    return rpc::localFailure("请选择商品");
}

QString replyMessage(const Json& reply)
{
    const QString msg = qtextOf(reply, "msg");
    return msg.isEmpty() ? requestFailedText() : msg;
}

QString requestFailedText()
{
    return QStringLiteral("请求失败");
}

void releaseLoadingOverlay()
{
    // Another form may be up by now, so only the loading form is closed.
    if (OverlayLayer::currentForm() == QLatin1String("loading"))
        closeLoadingOverlay();
}
