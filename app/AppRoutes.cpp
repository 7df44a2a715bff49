/*
 * Turns a route name and an optional argument map into a new page. A single table, built on first
 * use, holds for each name how its argument is treated, an optional default map and a builder. The
 * lookups and the page build all read that table, and the build settles on one map before it calls
 * the builder, so a builder never has to deal with a missing argument. Loading the library also
 * installs the handler behind the administrator action, which does not use the table.
 */
#include "AppRoutes.h"

#include "account/SetAdministratorDialog.h"
#include "shell/SignOut.h"
#include "ui/Guard.h"

#include "articles/AiServicePage.h"
#include "articles/ArticleCategoryPage.h"
#include "articles/ArticleEditPage.h"
#include "articles/ArticleListPage.h"
#include "articles/PublishTaskPage.h"
#include "building/AiSiteBuildPage.h"
#include "building/HomePage.h"
#include "building/InstallPage.h"
#include "building/PackageCatalogPage.h"
#include "building/PackageGroupPage.h"
#include "libraries/AdCodeDetailPage.h"
#include "libraries/AdCodePage.h"
#include "libraries/CodeGroupPage.h"
#include "libraries/CodeListPage.h"
#include "libraries/ImageAlbumPage.h"
#include "libraries/ImageListPage.h"
#include "libraries/KeywordLibraryPage.h"
#include "libraries/KeywordListPage.h"
#include "libraries/LinkGroupDetailPage.h"
#include "libraries/LinkGroupPage.h"
#include "products/ProductCategoryPage.h"
#include "products/ProductListPage.h"
#include "products/ProductPublishPage.h"
#include "products/ProductSpiderPage.h"
#include "products/ProductTagPage.h"
#include "servers/CdnAccountPage.h"
#include "servers/ServerListPage.h"
#include "servers/SshKeyPage.h"
#include "account/LoginPage.h"
#include "account/UserAdminPage.h"
#include "sites/SeoPushLogPage.h"
#include "sites/SeoPushPage.h"
#include "sites/SiteFilesPage.h"
#include "sites/SiteGroupPage.h"
#include "sites/SiteListPage.h"
#include "sites/SiteSqlRunPage.h"
#include "sites/SiteTdkRunPage.h"

#include <functional>
#include <vector>

namespace {

// The owner comes as a QPointer, so the coroutine holds a copy that turns null with the widget. A
// null owner ends it without a dialog.
QCoro::Task<> openSetAdministrator(QPointer<QWidget> owner)
{
    if (owner)
        co_await showSetAdministratorDialog(owner);
}

// The rail's lock opens the first-run dialog; the window frame knows no account dialog of its own. Its slot is a
// function-local static, so it may be filled while the library loads.
const bool kAccountActionsInstalled = [] {
    setupAdministratorAction() = [](QWidget* owner) { launch(openSetAdministrator(owner)); };
    // The value carries no meaning. Initializing a namespace-scope constant is what makes the
    // assignment above run.
    return true;
}();

} // namespace

namespace routes {
namespace {

// What a builder receives: the map to use (already defaulted), or for constant pages nothing.
using Builder = std::function<Page*(const Json& map)>;

// One row of the table. kind only informs callers through argsKind(); build() does not look at it,
// so what a page really receives is decided by its builder. A new row has to keep the two in step.
struct Route {
    QString name;
    Args kind;
    // Without a default, build() hands over {} as well. The difference shows in defaultArgs():
    // "/ai_build" reports an empty map, "/install" reports nullopt.
    std::optional<Json> fallback; // the default map
    Builder build;
};

// Malformed text throws, and the calls run while the table is being filled, so one bad literal
// would break the first lookup of any route, not just its own.
Json parsed(const char* text)
{
    return Json::parse(text);
}

// A map field of the argument map; {} when missing or not a map.
Json mapField(const Json& map, const char* key)
{
    const Json* v = json::find(map, key);
    return (v && v->is_object()) ? *v : Json::object();
}

// A text field; "" when missing or not text.
QString textField(const Json& map, const char* key)
{
    const Json* v = json::find(map, key);
    return (v && v->is_string()) ? QString::fromStdString(v->get<std::string>()) : QString();
}

// An integer field; 0 when missing or not an integer.
std::int64_t intField(const Json& map, const char* key)
{
    const Json* v = json::find(map, key);
    // The type is tested strictly: 12 passes, while 12.0 and "12" both give 0.
    if (!v || !(v->is_number_integer() || v->is_number_unsigned()))
        return 0;
    // toInt() returns an optional, so an integer it cannot convert ends as 0 too.
    return json::toInt(*v).value_or(0);
}

// Accepts the map and drops it, so that pages without arguments share the Builder signature. P
// must be constructible with no arguments.
template <typename P> Builder constant()
{
    return [](const Json&) -> Page* { return new P; };
}
// P must be constructible from the map alone. The map is a local of build(), so a page that needs
// it after its constructor has to keep a copy.
template <typename P> Builder withMap()
{
    return [](const Json& map) -> Page* { return new P(map); };
}

// The static is filled once, on the first call, and is const from then on. That is why find() may
// hand out pointers into the vector.
const std::vector<Route>& table()
{
    static const std::vector<Route> t = [] {
        std::vector<Route> r;
        auto add = [&r](const char* name, Args kind, std::optional<Json> fallback, Builder b) {
            r.push_back(Route{QString::fromLatin1(name), kind, std::move(fallback), std::move(b)});
        };
        const auto none = std::nullopt;
        // Through this row the home page always gets a map. Only an unknown name makes build()
        // give it nullopt instead.
        add("/", Args::Map, parsed(R"({"scroll_to": ""})"),
            [](const Json& m) -> Page* { return new HomePage(m); });
        add("/login", Args::None, none, constant<LoginPage>());
        // The default can be read through defaultArgs(), but constant() drops the map, so the page
        // never sees it.
        add("/app_list", Args::MapIgnored, parsed(R"({"type": "app_agent_list"})"), constant<PackageCatalogPage>());
        add("/app_group", Args::None, none, constant<PackageGroupPage>());
        add("/ai_build", Args::Map, Json::object(), withMap<AiSiteBuildPage>());
        add("/install", Args::Required, none, withMap<InstallPage>());
        add("/site/web", Args::Map,
            parsed(R"({"cid": 0, "host_id": 0, "title": "全部网站", "hide_back_button": false})"),
            withMap<SiteListPage>());
        add("/site/web_detail", Args::Required, none, withMap<SiteFilesPage>());
        add("/site/web_group", Args::None, none, constant<SiteGroupPage>());
        add("/site/web_run_sql", Args::Map, Json::object(), withMap<SiteSqlRunPage>());
        add("/site/web_run_tdk", Args::Map, Json::object(), withMap<SiteTdkRunPage>());
        add("/site/rsa", Args::None, none, constant<SshKeyPage>());
        add("/site/host", Args::None, none, constant<ServerListPage>());
        add("/site/cdn", Args::None, none, constant<CdnAccountPage>());
        add("/site/seo", Args::None, none, constant<SeoPushPage>());
        add("/site/seo_detail", Args::Required, none, withMap<SeoPushLogPage>());
        add("/article", Args::Map, parsed(R"({"cid": 0, "host_id": 0, "title": "", "hide_back_button": false})"),
            withMap<ArticleListPage>());
        add("/article/edit", Args::Map, parsed(R"({"article_id": 0, "hide_back_button": false})"),
            withMap<ArticleEditPage>());
        add("/article/cate", Args::None, none, constant<ArticleCategoryPage>());
        add("/keyword", Args::None, none, constant<KeywordLibraryPage>());
        // This page takes separate values instead of the map. Without an argument both helpers
        // fall back, and it gets {} and "".
        add("/article/keyword/list", Args::FieldsMap, none, [](const Json& m) -> Page* {
            return new KeywordListPage(mapField(m, "group"), textField(m, "keyword"));
        });
        add("/api", Args::None, none, constant<AiServicePage>());
        add("/image", Args::None, none, constant<ImageAlbumPage>());
        add("/article/image/list", Args::FieldsMap, none, [](const Json& m) -> Page* {
            return new ImageListPage(mapField(m, "album"), textField(m, "keyword"));
        });
        add("/code", Args::None, none, constant<CodeGroupPage>());
        add("/code/web", Args::None, none, constant<AdCodePage>());
        // Without an argument, or with a code_id that is not an integer, the page is built with id
        // 0.
        add("/code/web_detail", Args::FieldsMap, none,
            [](const Json& m) -> Page* { return new AdCodeDetailPage(intField(m, "code_id")); });
        add("/code/link", Args::None, none, constant<LinkGroupPage>());
        add("/code/link_detail", Args::FieldsMap, none,
            [](const Json& m) -> Page* { return new LinkGroupDetailPage(intField(m, "gid")); });
        add("/article/code/list", Args::FieldsMap, none, [](const Json& m) -> Page* {
            return new CodeListPage(mapField(m, "group"), textField(m, "keyword"));
        });
        add("/article/publish", Args::Map, Json::object(), withMap<PublishTaskPage>());
        add("/product", Args::Map, parsed(R"({"cate_id": 0, "tag_id": 0, "title": "", "hide_back_button": false})"),
            withMap<ProductListPage>());
        add("/product/cate", Args::None, none, constant<ProductCategoryPage>());
        add("/product/tag", Args::None, none, constant<ProductTagPage>());
        add("/product/publish", Args::None, none, constant<ProductPublishPage>());
        add("/product/spider", Args::None, none, constant<ProductSpiderPage>());
        add("/setting/admin", Args::None, none, constant<UserAdminPage>());
        return r;
    }();
    return t;
}

// Compares whole names, case included, in table order: "/site/web" does not match
// "/site/web_detail", and of two rows with the same name the first would win. Returns null for an
// unknown name.
const Route* find(const QString& name)
{
    for (const Route& r : table())
        if (r.name == name)
            return &r;
    return nullptr;
}

} // namespace

// Names come out in the order the rows were added, not sorted.
QStringList names()
{
    QStringList out;
    for (const Route& r : table())
        out << r.name;
    return out;
}

bool contains(const QString& name)
{
    return find(name) != nullptr;
}

// An unknown name also gives None, so this cannot tell whether a route exists; contains() can.
Args argsKind(const QString& name)
{
    const Route* r = find(name);
    return r ? r->kind : Args::None;
}

// Returns a copy, so a caller may change the map without touching the table. Unknown names give
// nullopt, like routes without a default.
std::optional<Json> defaultArgs(const QString& name)
{
    const Route* r = find(name);
    return r ? r->fallback : std::nullopt;
}

// Each call makes a new page without a parent, so the caller has to take ownership of it.
Page* build(const QString& name, const std::optional<Json>& args)
{
    const Route* r = find(name);
    if (!r)
        return new HomePage(std::nullopt);
    const bool given = args && !args->is_null();
    // A map is passed as it is, never merged with the default; anything else counts as no argument.
    const bool usable = given && args->is_object();
    // For "/article", {"cid": 7} reaches the page as just that one key, without host_id or title,
    // whereas [7] or no argument gives the full four-key default. Callers that pass a map must
    // therefore include every field they rely on.
    const Json map = usable ? *args : r->fallback.value_or(Json::object());
    return r->build(map);
}

} // namespace routes
