/*
 * Sets up the code group grid by filling a GroupGridPage config with texts, reply keys, route and
 * search call; the base class runs the page.
 */
#include "libraries/CodeGroupPage.h"

#include "core/LibraryRpc.h"

namespace {
constexpr int kCodeGroupTileMaxWidth = 300;

GroupGridPage::Config codeGroupConfig()
{
    GroupGridPage::Config c;
    c.title = QStringLiteral("代码库");
    c.searchHint = QStringLiteral("关键词搜索代码...");
    c.createTooltip = QStringLiteral("创建分组");
    c.emptyTitle = QStringLiteral("暂无代码，点击右上角创建分组。");
    c.listKey = "group_list";
    c.routeKey = "group";
    c.route = QStringLiteral("/article/code/list");
    c.tileMaxWidth = kCodeGroupTileMaxWidth;
    // A third of the width in whole pixels: 300 gives 100, 200 gives 66.
    c.tileHeight = [](int w) { return w / 3; };
    c.search = [] { return rpcCodeGroupSearch(); };
    c.dialogKind = codeGroupDialogKind;
    return c;
}
} // namespace

CodeGroupPage::CodeGroupPage(QWidget* parent)
    : GroupGridPage(codeGroupConfig(), parent)
{
}
