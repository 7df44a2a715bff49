/*
 * Sets up the ad code list by filling a CodeTileListPage config; the base class does the rest,
 * calling loadAdCodes for its rows.
 */
#include "libraries/AdCodePage.h"

#include "core/LibraryRpc.h"

namespace {
// The search text goes out unchanged, and the reply is handed back whole, without a check here.
QCoro::Task<Json> loadAdCodes(const QString& search)
{
    Json args = Json{{"keywords", json::s(search)}};
    co_return co_await rpcCodeWebSearch(std::move(args));
}
CodeTileListPage::Config adConfig()
{
    CodeTileListPage::Config c;
    c.title = QStringLiteral("广告和代码");
    c.route = QStringLiteral("/code/web");
    c.createTooltip = QStringLiteral("新增代码");
    c.emptyTitle = QStringLiteral("暂无代码，点击右上角新增代码。");
    c.listKey = "code_list";
    c.tileKey = "name";
    c.editorRoute = QStringLiteral("/code/web_detail");
    c.editorArg = "code_id";
    c.editorKey = "id";
    c.load = loadAdCodes;
    return c;
}
} // namespace

AdCodePage::AdCodePage(QWidget* parent)
    : CodeTileListPage(adConfig(), parent)
{
}
