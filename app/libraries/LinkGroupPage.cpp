/*
 * Sets up the shared tile list for link groups. linkConfig() names the routes, texts and record
 * fields, and loadLinkGroups() is the loader that turns the search text into a request.
 */
#include "libraries/LinkGroupPage.h"

#include "core/LibraryRpc.h"

namespace {
Json linkGroupSearchArgs(const QString& search)
{
    return Json{{"gid", 0}, {"keywords", json::s(search)}};
}
// The arguments are built before the first suspension, so the referenced search text is not needed
// while the request runs.
QCoro::Task<Json> loadLinkGroups(const QString& search)
{
    Json args = linkGroupSearchArgs(search);
    co_return co_await rpcCodeLinkSearch(std::move(args));
}
CodeTileListPage::Config linkConfig()
{
    CodeTileListPage::Config c;
    c.title = QStringLiteral("内链外链");
    c.route = QStringLiteral("/code/link");
    c.createTooltip = QStringLiteral("新增链接组");
    c.emptyTitle = QStringLiteral("暂无链接，点击右上角新增链接。");
    c.listKey = "link_list";
    c.tileKey = "gid";
    c.editorRoute = QStringLiteral("/code/link_detail");
    c.editorArg = "gid";
    c.editorKey = "gid";
    c.load = loadLinkGroups;
    return c;
}
} // namespace

LinkGroupPage::LinkGroupPage(QWidget* parent)
    : CodeTileListPage(linkConfig(), parent)
{
}
