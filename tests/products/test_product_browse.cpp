// The category and tag pages: rows that expand to their sub-categories, chip labels, tags, the filtered list
// they open, and bad replies.
#include "products/ProductChipFlow.h"
#include "products/ProductCategoryPage.h"
#include "ui/IconCatalog.h"
#include "products/ProductListPage.h"
#include "products/ProductTagPage.h"
#include "support/PageFixture.h"
#include "support/UiTestUtil.h"
#include "ProductTestUtil.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/SharedText.h"
#include "support/TestMain.h"
#include <QLabel>
#include <QScrollArea>

using namespace producttest;

// Each page test builds its own signed-in session, scripts the backend before it opens the page,
// and then drives the page with clicks. Replies and row building need the event loop, so results
// are awaited with the QTRY macros. Where a test shows that something did not happen, it first
// waits for a sign that the reply has landed.
class ProductBrowseTest : public QObject {
    Q_OBJECT

    static Json cates(Json list) { return Json{{"code", 0}, {"cate_list", std::move(list)}}; }
    // The category page uses one method for both levels, so a single scripted reply cannot serve a
    // whole tree. This handler picks the reply by parent_key and returns nullopt for other
    // methods, which it leaves unanswered.
    static void scriptTree(TestBackend& b)
    {
        b.handler = [](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
            if (r.method() != "product.cate.search")
                return std::nullopt;
            // An empty parent key asks for the top level. The two keys given here, c1 and c2, come
            // back as parent_key when their rows are expanded.
            if (r.field("parent_key").isEmpty())
                return TestBackend::json(cates(Json::array({Json{{"name", "服装"}, {"uni_key", "c1"}},
                                                            Json{{"name", "数码"}, {"uni_key", "c2"}}})));
            // One child has a path and the other has none, so the chips show both label forms. Id
            // 8 is the one the opened list must carry as its filter.
            if (r.field("parent_key") == "c1")
                return TestBackend::json(cates(Json::array({Json{{"id", 7}, {"name", "男装"}, {"path", Json::array({"服装"})}},
                                                            Json{{"id", 8}, {"name", "女装"}}})));
            // Other parents, c2 in these tests, get a successful reply with an empty list, which
            // is a different case from a failed one.
            return TestBackend::json(cates(Json::array()));
        };
    }
    // Returns the widget that takes the expanding click: the parent of the text findChild meets
    // first in the row. This holds as long as the row's own name is found ahead of the texts of
    // its chips.
    static QWidget* head(QWidget* row) { return row->findChild<TextView*>()->parentWidget(); }

private slots:
    void initTestCase() { testenv::isolate(); }
    // Runs after each test function and each data row, so a message left on the overlay cannot
    // satisfy the text check of the next case.
    void cleanup() { uitest::dismissOverlay(); }

    void chipLabels_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("label");
        QTest::newRow("trail of two") << QByteArray(R"({"name":"C","path":["A","B"]})") << "A > B > C";
        QTest::newRow("no path") << QByteArray(R"({"name":"C"})") << "C";
        // An empty array still counts as a path. Its joined text is empty but the separator stays,
        // so the label begins with a space and " > ". Only a missing path, or one that is not an
        // array, gives the bare name.
        QTest::newRow("empty path") << QByteArray(R"({"name":"C","path":[]})") << " > C";
        QTest::newRow("path of another type") << QByteArray(R"({"name":"C","path":"A/B"})") << "C";
    }
    void chipLabels()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, label);
        // The label is built by a static function from the record alone, so no page or backend is
        // needed. The parse result is dereferenced unchecked, so a new row must hold valid JSON.
        QCOMPARE(ProductCategoryPage::chipLabel(*json::parse(record.toStdString())), label);
    }

    void expandCollapseAndOpen()
    {
        signin::SignedIn f;
        scriptTree(f.backend);
        auto* p = f.open<ProductCategoryPage>("/product/cate");
        QVERIFY(p);
        QTRY_COMPARE(p->rows().size(), 2);
        QCOMPARE(p->scaffold()->titleView()->text(), QString("商品分类"));
        // The collapsed and the open mark are one family: the filled triangle down, then up.
        auto mark = [](QWidget* row) {
            // Takes the first label whose object name has the icon prefix. A row without one
            // yields an empty string, which fails the comparison and does not crash the test.
            for (QLabel* l : row->findChildren<QLabel*>())
                if (l->objectName().startsWith("icon-"))
                    return l->objectName();
            return QString();
        };
        QCOMPARE(mark(p->rows()[0]), icons::objectNameFor(icon::arrowDropDown));
        QTest::mouseClick(head(p->rows()[0]), Qt::LeftButton);
        // This pointer is used again after the collapse and the second expansion, so the test also
        // relies on the row keeping one chip container and only hiding it.
        auto* chips = p->rows()[0]->findChild<ProductChipFlow*>("subCategories");
        QTRY_COMPARE(chips->chips().size(), 2);
        QCOMPARE(mark(p->rows()[0]), icons::objectNameFor(icon::arrowDropUp));
        QTRY_VERIFY(!isOverlayShowing());
        QTRY_COMPARE(chips->chips()[0]->findChild<TextView*>()->text(), QString("服装 > 男装"));
        // Collapse, expand again: asked twice with the same key.
        QTest::mouseClick(head(p->rows()[0]), Qt::LeftButton);
        QTRY_VERIFY(!chips->isVisible());
        QTest::mouseClick(head(p->rows()[0]), Qt::LeftButton);
        QTRY_VERIFY(chips->isVisible());
        QTRY_VERIFY(!isOverlayShowing());
        // Counts only the requests for the children of c1. The first load has an empty parent key
        // and stays out, so two expansions give 2 and the collapse between them adds nothing.
        auto withKey = [&f] {
            int n = 0;
            for (const auto& r : f.backend.requests)
                n += r.method() == "product.cate.search" && r.field("parent_key") == "c1";
            return n;
        };
        QTRY_COMPARE(withKey(), 2);
        // An expanded row with no sub-categories shows no chips.
        QTest::mouseClick(head(p->rows()[1]), Qt::LeftButton);
        // The c2 entry shows that the empty reply has been taken in. Without this wait the check
        // for hidden chips could pass before the answer arrived.
        QTRY_VERIFY(p->children().contains("c2"));
        QTRY_VERIFY(!p->rows()[1]->findChild<ProductChipFlow*>("subCategories")->isVisible());
        QTRY_VERIFY(!isOverlayShowing());
        // A chip opens the filtered list with a back button.
        QTest::mouseClick(chips->chips()[1], Qt::LeftButton);
        QTRY_VERIFY(f.window->topAs<ProductListPage>());
        auto* list = f.window->topAs<ProductListPage>();
        QCOMPARE(list->title(), QString("分类：女装"));
        QCOMPARE(intOf(list->args(), "cate_id"), 8);
        QTRY_VERIFY(list->scaffold()->backButton()->isVisible());
    }

    // More top-level categories than the page shows: the first kMaxCategories get rows, a batch at a time as the
    // user scrolls to them, and a line under them says so; a short list has no such line.
    void longTreeShowsTheBound()
    {
        const int bound = int(ProductCategoryPage::kMaxCategories);
        // One count lies below the bound and one above it. Both go through the same steps in a
        // fresh session, with std::min(count, bound) as the expected number of rows and chips.
        for (const int count : {3, bound + 50}) {
            signin::SignedIn f;
            Json list = Json::array();
            // Numbering starts at 1, so the last row made carries the row count in its name and
            // key. That shows the first entries were kept, in the order of the reply.
            for (int i = 1; i <= count; ++i)
                list.push_back(Json{{"name", "分类" + std::to_string(i)}, {"uni_key", "k" + std::to_string(i)}});
            f.backend.script("product.cate.search", cates(list));
            auto* p = f.open<ProductCategoryPage>("/product/cate");
            QVERIFY(p);
            QTRY_VERIFY(p->rows().size() > 0);
            if (count > bound) {
                // Read straight after the first rows appear. Another wait before these two checks
                // would let more batches in, and the page could be full by then.
                QVERIFY(p->rows().size() < bound); // the rest come in later turns of the event loop
                QVERIFY(p->fillingRows());
            }
            // The rest are made as the user scrolls down to them.
            QVERIFY(uitest::scrollToEndUntil(p->scrollArea(), [&] { return int(p->rows().size()) == std::min(count, bound); }));
            QCOMPARE(p->rows().last()->findChild<TextView*>()->text(), QString("分类%1").arg(std::min(count, bound)));
            QCOMPARE(p->boundLine(), count > bound ? QString("只显示前%1个分类").arg(bound) : QString());
            // A row past the first batch still expands; its chips have the same bound.
            Json subs = Json::array();
            for (int i = 1; i <= count; ++i)
                subs.push_back(Json{{"id", i}, {"name", "子类" + std::to_string(i)}});
            // Drops the top-level list, so the expansion is answered with the sub-categories
            // scripted next and not with the categories again.
            f.backend.resetScript();
            f.backend.script("product.cate.search", cates(subs));
            QWidget* last = p->rows().last();
            QTest::mouseClick(head(last), Qt::LeftButton);
            QTRY_COMPARE(f.backend.requests.last().field("parent_key"), QByteArray("k" + QByteArray::number(std::min(count, bound))));
            QTRY_COMPARE(int(last->findChild<ProductChipFlow*>("subCategories")->chips().size()), std::min(count, bound));
            // The label may be missing or merely hidden for the short list, and both count as no
            // line. isVisibleTo asks about visibility relative to the row, so hidden ancestors
            // above the row do not affect the result.
            auto* subBound = last->findChild<TextView*>("subCategoryBound");
            QCOMPARE(subBound && subBound->isVisibleTo(last), count > bound);
            uitest::dismissOverlay();
        }
    }

    void failedExpansionStaysCollapsed()
    {
        signin::SignedIn f;
        scriptTree(f.backend);
        auto* p = f.open<ProductCategoryPage>("/product/cate");
        QTRY_COMPARE(p->rows().size(), 2);
        // Removes the tree handler, so that the scripted failure answers the expansion. The two
        // rows already on the page came from the handler's first reply.
        f.backend.handler = {};
        f.backend.script("product.cate.search", signin::failure(1, "分类读取失败"));
        QTest::mouseClick(head(p->rows()[0]), Qt::LeftButton);
        QTRY_COMPARE(OverlayLayer::currentText(), QString("分类读取失败"));
        // With the requests settled, the missing c1 entry means that the failure stored nothing,
        // not that the page is still waiting.
        QVERIFY(uitest::settleRequests());
        QVERIFY(!p->children().contains("c1"));
        QCOMPARE(p->rows().size(), 2);
    }

    void tagsOpenTheirList()
    {
        signin::SignedIn f;
        f.backend.script("product.tag.search", Json{{"code", 0}, {"tag_list", Json::array({Json{{"id", 1}, {"name", "热销"}},
                                                                                            Json{{"id", 2}, {"name", "<i>新品</i>"}}})}});
        auto* p = f.open<ProductTagPage>("/product/tag");
        QVERIFY(p);
        QTRY_COMPARE(p->chips().size(), 2);
        // A name that contains markup must keep its characters as text.
        QTRY_COMPARE(p->chips()[1]->findChild<TextView*>()->text(), QString("<i>新品</i>"));
        QTest::mouseClick(p->chips()[0], Qt::LeftButton);
        QTRY_VERIFY(f.window->topAs<ProductListPage>());
        QCOMPARE(f.window->topAs<ProductListPage>()->title(), QString("标签：热销"));
        QCOMPARE(intOf(f.window->topAs<ProductListPage>()->args(), "tag_id"), 1);
    }

    // Five hundred tags: the chips of the screen are made, the rest as the list is scrolled to them; a redraw
    // keeps the made chips, and the last chip still opens its own list.
    void manyTagsAreMadeAsTheyComeIntoView()
    {
        signin::SignedIn f;
        Json tags = Json::array();
        for (int i = 1; i <= 500; ++i)
            tags.push_back(Json{{"id", i}, {"name", "标签" + std::to_string(i)}});
        f.backend.script("product.tag.search", Json{{"code", 0}, {"tag_list", tags}});
        auto* p = f.open<ProductTagPage>("/product/tag");
        QVERIFY(p);
        QTRY_VERIFY(p->findChildren<QWidget*>("chip").size() > 0);
        QTRY_VERIFY(!isOverlayShowing());
        // Lets the first layout finish before the chips are counted, so the number is what the
        // page makes without any scrolling.
        uitest::settle();
        const int made = int(p->findChildren<QWidget*>("chip").size());
        QVERIFY2(made < 500, qPrintable(QString::number(made)));
        auto* area = p->findChild<QScrollArea*>();
        QVERIFY(area);
        // Counts the chip widgets that exist below the page while it scrolls. Reaching exactly 500
        // shows that no tag was left out and none was made twice.
        QVERIFY(uitest::scrollToEndUntil(area, [&] { return p->findChildren<QWidget*>("chip").size() == 500; }));
        QWidget* last = p->chips().last();
        QCOMPARE(last->findChild<TextView*>()->text(), QString("标签500"));
        QTest::mouseClick(last, Qt::LeftButton);
        QTRY_VERIFY(f.window->topAs<ProductListPage>());
        QCOMPARE(intOf(f.window->topAs<ProductListPage>()->args(), "tag_id"), 500);
    }

    void badReplies_data() { badReplyRows("tag_list"); }
    void badReplies()
    {
        QFETCH(int, kind);
        signin::SignedIn f;
        // Both methods get the same kind of bad reply under their own list key, so one data row
        // covers both pages.
        f.backend.script("product.tag.search", badReply(kind, "tag_list"));
        f.backend.script("product.cate.search", badReply(kind, "cate_list"));
        for (const char* route : {"/product/tag", "/product/cate"}) {
            auto* p = f.open<Page>(route);
            QVERIFY(p);
            // The loading overlay has to end first; only then does the overlay text or the
            // placeholder tell how the reply was handled.
            QTRY_VERIFY(OverlayLayer::currentForm() != QLatin1String("loading"));
            auto* empty = p->findChild<EmptyPlaceholder*>();
            if (kind == 2 || kind == 3)
                QTRY_VERIFY(empty->isVisible()); // readable but empty: "暂无标签" / "暂无分类"
            else
                QTRY_VERIFY(!OverlayLayer::currentText().isEmpty());
            // Clears the message of the tag page, which would otherwise pass the check for the
            // category page in the next turn.
            uitest::dismissOverlay();
        }
    }
};

TV_TEST_MAIN(ProductBrowseTest)
#include "test_product_browse.moc"
