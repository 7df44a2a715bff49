// The site pages and dialogs with made-up content, for looking at them (not a test): site_gallery <scene>.
// Scenes: files, files-deep, edit, admin, export, groups, sql, tdk. The replies come from a scripted test
// backend on a loopback port of its own.
#include "sites/SiteAdminLoginDialog.h"
#include "sites/SiteEditDialog.h"
#include "sites/SitePackageExportDialog.h"
#include "sites/SiteFilesPage.h"
#include "sites/SiteSqlRunPage.h"
#include "support/PageFixture.h"

#include <QApplication>
#include <QTimer>

namespace {

// Sets code 0 on its own copy of the payload, which the caller can therefore build in place.
Json ok(Json fields)
{
    fields["code"] = 0;
    return fields;
}

// One row of a folder listing. Time and size are ready-made display text, and folders pass an
// empty size.
Json entry(const char* name, bool dir, const char* time, const char* size)
{
    return Json{{"is_dir", dir}, {"name", name}, {"up_time", time}, {"size", size}};
}

// The one site that the file page and the dialogs work on. It is constant, so the dialog scenes
// copy it before they add a password.
const Json site{{"id", 7},       {"host_id", 3},           {"path", "/www/wwwroot/shop.example.com"},
                {"title", "好物商城"}, {"domain", Json::array({"shop.example.com", "www.shop.example.com"})},
                {"app_base", "WordPress"}, {"ssl", true}, {"a_user", "admin"}};

void script(TestBackend& b)
{
    // The file listing depends on the folder asked for, so it needs a handler; a scripted reply
    // would be the same for each folder. Other methods are declined with nullopt and get the
    // replies registered below.
    b.handler = [](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
        if (r.method() != "host.file.search")
            return std::nullopt;
        const QString path = QString::fromUtf8(r.field("path"));
        Json files = Json::array();
        // Compares just the end of the path, so the folder above it does not matter. Any other
        // path, including a different subfolder, gets the listing of the site's top folder.
        if (path.endsWith("wp-content"))
            files = Json::array({entry("plugins", true, "2026-05-01 10:12", ""), entry("themes", true, "2026-05-01 10:12", ""),
                                 entry("uploads", true, "2026-06-02 08:30", ""), entry("index.php", false, "2026-05-01 10:12", "28 B")});
        else
            files = Json::array({entry("wp-admin", true, "2026-05-01 10:12", ""), entry("wp-content", true, "2026-06-02 08:30", ""),
                                 entry("wp-includes", true, "2026-05-01 10:12", ""), entry(".htaccess", false, "2026-05-01 10:12", "523 B"),
                                 entry("index.php", false, "2026-05-01 10:12", "405 B"), entry("robots.txt", false, "2026-06-01 19:03", "67 B"),
                                 entry("wp-config.php", false, "2026-05-01 10:13", "3.2 KB")});
        return TestBackend::json(ok(Json{{"file_list", files}}));
    };
    // The last group has no sites, to show a zero count. The gid 2 in the web.get reply below
    // points at the second group.
    b.script("web.group.search", ok(Json{{"group_list", Json::array({Json{{"id", 1}, {"name", "默认分组"}, {"total_web", 12}},
                                                                     Json{{"id", 2}, {"name", "资讯站"}, {"total_web", 5}},
                                                                     Json{{"id", 3}, {"name", "外贸站"}, {"total_web", 0}}})}}));
    b.script("web.get", ok(Json{{"web", Json{{"id", 7}, {"domain", Json::array({"shop.example.com", "www.shop.example.com"})},
                                             {"title", "好物商城-精选好物"}, {"gid", 2}}}}));
    b.script("web.sql.make", ok(Json{{"domain_list", Json::array({"shop.example.com", "news.example.com", "blog.example.org"})},
                                      {"script", ""}}));
    Json tdk = Json::array();
    // Each line is five parts joined by two bars, starting with the domain:
    // shop.example.com||好物商城||精选好物||商城,好物||每天都有新发现. The domain is made a std::string first because
    // two plain C strings cannot be added.
    for (const char* d : {"shop.example.com", "news.example.com", "blog.example.org"})
        tdk.push_back(std::string(d) + "||好物商城||精选好物||商城,好物||每天都有新发现");
    b.script("web.tdk.make", ok(Json{{"tdk_list", tdk}}));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString scene = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("files");
    testenv::isolate();
    signin::SignedIn f;
    f.window->root->resize(1100, 720);
    script(f.backend);
    // Holds the dialog's task beyond the branch that starts it, through the whole run of the event
    // loop. Page scenes leave it empty.
    std::optional<QCoro::Task<std::optional<Json>>> dialog;
    // A selection by exclusion: everything is ticked and the list of exceptions is empty. The sql
    // and tdk pages are opened with the same one.
    const Json selection{{"check_all", true}, {"uncheck_ids", Json::array()}, {"arg", Json::object()}};
    if (scene == "files" || scene == "files-deep") {
        auto* p = f.open<SiteFilesPage>("/site/web_detail", site);
        // Waits until the top folder has had time to load, then goes one level down. The name is
        // the one that has a listing of its own in the handler; time and size are left blank in
        // this made-up row.
        if (p && scene == "files-deep")
            QTimer::singleShot(300, p, [p] { p->openSubdirectory(entry("wp-content", true, "", "")); });
    } else if (scene == "groups") {
        f.open("/site/web_group");
    } else if (scene == "sql") {
        auto* p = f.open<SiteSqlRunPage>("/site/web_run_sql", selection);
        // The typed open is kept although the pointer is not needed, and this silences the unused
        // variable warning.
        Q_UNUSED(p);
    } else if (scene == "tdk") {
        f.open("/site/web_run_tdk", selection);
    } else {
        // A dialog needs a page to belong to, so the group page is opened behind it. Scene names
        // that match nothing also end up here and show the export dialog.
        Page* owner = f.open("/site/web_group");
        Json s = site;
        // The password is sealed with the key of the signed-in fixture, so it can be added only
        // once f exists and cannot be part of the constant above.
        s["a_pwd"] = signin::seal("Pa55word!", f.key);
        if (scene == "edit")
            dialog.emplace(showSiteEditDialog(owner, s));
        else if (scene == "admin")
            dialog.emplace(showSiteAdminLoginDialog(owner, s));
        else
            dialog.emplace(showSitePackageExportDialog(owner, s));
    }
    QTimer::singleShot(60000, &app, &QApplication::quit);
    return app.exec();
}
