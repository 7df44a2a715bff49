// The product pages and dialogs with made-up content, for looking at them (not a test): product_gallery <scene>.
// Scenes: list, cate, tag, tasks, import, import-running, import-csv, publish. The replies come from a scripted
// test backend on a loopback port of its own, which also serves the product pictures.
#include "products/ProductImportDialog.h"
#include "products/ProductListPage.h"
#include "products/ProductPublishDialog.h"
#include "products/ProductCategoryPage.h"
#include "support/PageFixture.h"
#include "ui/Guard.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QTimer>

namespace {

// Works on its own copy of the fields and sets code 0 in it, so the calls below can nest their
// payload directly.
Json ok(Json fields)
{
    fields["code"] = 0;
    return fields;
}

Json named(int id, const char* name)
{
    return Json{{"id", id}, {"name", name}};
}

// Draws a product picture in memory and returns it as PNG bytes. The colour repeats after four
// numbers, and the white circle shrinks by 5 for each step: n = 0 gives radius 50, n = 5 gives 25.
// With the single digit that the handler passes, the radius stays at 5 or more.
QByteArray picture(int n)
{
    static const QColor colours[] = {{0xE5, 0x73, 0x73}, {0x64, 0xB5, 0xF6}, {0x81, 0xC7, 0x84}, {0xFF, 0xB7, 0x4D}};
    QImage img(200, 200, QImage::Format_RGB32);
    img.fill(colours[n % 4]);
    QPainter p(&img);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(100, 100), 50 - n * 5, 50 - n * 5);
    // Painting is finished before the image is encoded, so no painter is active on it while save
    // reads the pixels.
    p.end();
    QByteArray out;
    // The buffer writes straight into out, so out has to be declared before it and outlive it.
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

// Builds the product rows. The base is the address of the test backend, which is needed because
// the image field carries a full address that leads back to the picture handler in script().
Json products(const QString& base)
{
    // The prices are text because the reply sends them as strings.
    struct P {
        const char* title;
        const char* lo;
        const char* hi;
        int stock;
        bool image;
    };
    // The rows cover the cases worth looking at: a price range and a single price, zero stock, a
    // missing picture, markup in a title and a title too long for its cell.
    const P list[] = {{"纯棉圆领T恤 夏季新款宽松短袖", "9.9", "19.9", 120, true},
                      {"<b>复古</b>帆布双肩包", "39", "39", 35, true},
                      {"防晒草帽 沙滩遮阳", "15", "22", 0, false},
                      {"不锈钢保温杯 500ml", "49", "69", 240, true},
                      {"无线蓝牙耳机 降噪长续航 运动款 超长标题用来看省略号是否正常工作", "129", "199", 18, true},
                      {"手工香皂礼盒", "25", "25", 60, false}};
    Json out = Json::array();
    int id = 101;
    for (const P& p : list) {
        // The row index, 0 for id 101. It names the picture and varies the lists: an odd index
        // gets two categories instead of one, and a multiple of 3 gets no tag. Row 3 (id 104) thus
        // has two categories and no tag.
        const int n = id - 101;
        // A row without a picture still sends the image field, as an empty string.
        out.push_back(Json{{"id", id}, {"title", p.title},
                           {"image", p.image ? (base + QStringLiteral("/img/%1.png").arg(n)).toStdString() : ""},
                           {"currency", "USD"}, {"min_price", p.lo}, {"max_price", p.hi}, {"stock_quantity", p.stock},
                           {"sku", "SKU-" + std::to_string(id)},
                           {"cate_list", n % 2 ? Json::array({named(3, "女装"), named(4, "夏季")}) : Json::array({named(5, "家居")})},
                           {"tag_list", n % 3 ? Json::array({named(1, "热销")}) : Json::array()}});
        ++id;
    }
    return out;
}

// Sites for the dialogs to choose from. They include one with two domains and one with an empty
// domain list, and id 8 is the one the import log refers to.
Json sites()
{
    return Json::array({Json{{"id", 7}, {"title", "好物商城"}, {"domain", Json::array({"shop.example.com", "www.shop.example.com"})}},
                        Json{{"id", 8}, {"title", "户外用品站"}, {"domain", Json::array({"outdoor.example.org"})}},
                        Json{{"id", 9}, {"title", "家居生活馆"}, {"domain", Json::array()}},
                        Json{{"id", 10}, {"title", "数码配件店"}, {"domain", Json::array({"digital.example.net"})}}});
}

// Sets up the replies that the scenes share. The flag changes one of them, the import log, so that
// a running import can be shown.
void script(TestBackend& b, bool importRunning)
{
    // Returning nullopt declines a request and leaves it to the scripted replies, so this handler
    // takes picture paths alone.
    b.handler = [](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
        if (!r.path.startsWith("/img/"))
            return std::nullopt;
        // The prefix /img/ has five characters, so position 5 holds the digit: /img/3.png gives 3.
        // One digit is read, which is enough for the six rows; a character that is no digit gives
        // 0.
        return TestBackend::raw(picture(r.path.mid(5, 1).toInt()), "image/png");
    };
    // The total is larger than the six rows sent, so the page has a reason to show more than one
    // page of results.
    b.script("product.search", ok(Json{{"product_list", products(b.baseUrl())}, {"total", 26}}));
    b.script("product.cate.search", ok(Json{{"cate_list", Json::array({Json{{"name", "服装"}, {"uni_key", "c1"}},
                                                                            Json{{"name", "家居"}, {"uni_key", "c2"}},
                                                                            Json{{"name", "数码"}, {"uni_key", "c3"}}})}}));
    b.script("product.tag.search", ok(Json{{"tag_list", Json::array({named(1, "热销"), named(2, "新品"), named(3, "包邮"),
                                                                         named(4, "限时折扣"), named(5, "<i>进口</i>"),
                                                                         named(6, "夏季清仓"), named(7, "礼品")})}}));
    // Two publish tasks with different price and repeat values, and an import task that has none
    // of these fields. They go out under the key web_list.
    Json tasks = Json::array();
    tasks.push_back(Json{{"id", 1}, {"title", "发布产品"}, {"type", "publish"}, {"diff_price", 5}, {"rate_price", 1.2},
                         {"repeat", 0}, {"msg", "已发布 12/30 个商品到 好物商城"}});
    tasks.push_back(Json{{"id", 2}, {"title", "发布产品"}, {"type", "publish"}, {"diff_price", -1}, {"rate_price", 1},
                         {"repeat", 3}, {"msg", "等待下次执行"}});
    tasks.push_back(Json{{"id", 3}, {"title", "导入产品"}, {"type", "import"}, {"msg", "正在读取 outdoor.example.org 的商品列表，请稍候……"}});
    b.script("product.cron.search", ok(Json{{"web_list", tasks}}));
    b.script("web.search", ok(Json{{"web_list", sites()}}));
    // The log is a map with the site id as a text key, so "8" belongs to the site with id 8. With
    // no import running it stays an empty object, not null.
    Json logs = Json::object();
    if (importRunning)
        logs["8"] = Json{{"id", 55}, {"msg", "已导入 37 个商品"}};
    b.script("product.cron.log.search", ok(Json{{"log_list", logs}}));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString scene = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("list");
    testenv::isolate();
    signin::SignedIn f;
    f.window->root->resize(1100, 720);
    script(f.backend, scene == "import-running");
    // Declared in main's scope so that the task outlives the branch that starts the dialog and is
    // still held while the event loop runs. It stays empty in the scenes that show a page alone.
    std::optional<QCoro::Task<std::optional<Json>>> dialog;
    if (scene == "cate") {
        auto* p = f.open<ProductCategoryPage>("/product/cate");
        // Takes the place of the picture handler from script(). It answers requests with a
        // parent_key, so the top level still comes from the scripted reply while an opened
        // category gets these children.
        f.backend.handler = [](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
            if (r.method() != "product.cate.search" || r.field("parent_key").isEmpty())
                return std::nullopt;
            // The children differ in depth: a path of one name, a path of two names, and no path
            // field.
            return TestBackend::json(ok(Json{{"cate_list", Json::array({Json{{"id", 3}, {"name", "女装"}, {"path", Json::array({"服装"})}},
                                                                        Json{{"id", 4}, {"name", "夏季"}, {"path", Json::array({"服装", "女装"})}},
                                                                        Json{{"id", 6}, {"name", "男装"}}})}}));
        };
        // roots()[0] needs the top-level list to be there, hence the delay.
        if (p)
            QTimer::singleShot(300, p, [p] { launch(p->toggleProductCategory(p->roots()[0])); });
    } else if (scene == "tag") {
        f.open("/product/tag");
    } else if (scene == "tasks") {
        f.open("/product/publish");
    } else {
        // Also reached by a scene name that matches nothing, which then shows the plain product
        // list.
        auto* p = f.open<ProductListPage>("/product", Json{{"title", "全部商品"}, {"hide_back_button", true}});
        if (p && scene == "list") {
            // Rows 0 and 3 are indexed without a check, so the six products must be loaded when
            // open returns.
            p->setProductTicked(p->rows()[0], true);
            p->setProductTicked(p->rows()[3], true);
        } else if (p && scene.startsWith("import")) {
            // The prefix covers import, import-running and import-csv. The running case differs by
            // the log reply alone, which script() has already set.
            dialog.emplace(showProductImportDialog(p));
            if (scene == "import-csv")
                QTimer::singleShot(500, p, [&f] {
                    // The dialog is looked up as the top sheet once it has had time to open. If
                    // another kind of sheet is on top, the cast gives null and nothing is chosen.
                    // Capturing f by reference works because it lives in main until after exec
                    // returns.
                    if (auto* d = qobject_cast<ProductImportDialog*>(f.window->topSheet()))
                        d->chooseSource(QStringLiteral("csv"));
                });
        } else if (p && scene == "publish") {
            ProductChoice c;
            // These are the ids of rows 0 and 3, the same products that the list scene ticks.
            c.ticked = Json::array({101, 104});
            dialog.emplace(showProductPublishDialog(p, c));
        }
    }
    QTimer::singleShot(60000, &app, &QApplication::quit);
    return app.exec();
}
