// The product list through its route: pages of ten with endless scrolling, cards, the selection with select-all,
// delete and publish refused without a selection, the category links, and bad replies.
#include "products/ProductImportDialog.h"
#include "products/ProductListPage.h"
#include "products/ProductPublishDialog.h"
#include "support/PageFixture.h"
#include "ProductTestUtil.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FormCheckbox.h"
#include "ui/Guard.h"
#include "ui/SharedText.h"

#include <QPushButton>
#include <QSet>
#include <QScrollArea>
#include <QScrollBar>
#include "support/TestMain.h"

using namespace producttest;

// These cases drive the product list page against a scripted backend and check both what the
// widgets show and which requests went out. A case builds its own signed-in fixture and sets the
// product.search answer before it opens the route, because opening the page already sends the
// first request. Replies come back asynchronously, so results are awaited with the QTRY macros,
// and checks that no further request follows wait first for the running ones to settle. The
// overlay is read through static calls and so is shared by the cases, which is why it is dismissed
// between them.
class ProductListTest : public QObject {
    Q_OBJECT

    static TextView* text(QWidget* card, const char* name) { return card->findChild<TextView*>(name); }
    // Found by object name. The widget's parent is the strip that toggles as well, and the part to
    // click is its box().
    static FormCheckbox* tick(QWidget* card) { return card->findChild<FormCheckbox*>("productTick"); }
    // The point is given because QTest clicks the centre of the widget without one. The widget
    // must be larger than 5 px both ways for the click to land inside it.
    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5)); }
    static QList<QByteArray> sentIds(const TestBackend::Request& r, const char* name) { return r.values(name); }

private slots:
    void initTestCase() { testenv::isolate(); }
    // Qt Test runs this after each case and each data row, also after a failed one, so an error
    // left on screen by one row cannot satisfy or break the overlay checks of the next.
    void cleanup() { uitest::dismissOverlay(); }

    void showsCards()
    {
        signin::SignedIn f;
        Json one = page(1, 2, 2);
        // The second product gets its own lowest price, so the two info lines differ: the first
        // card shows the range 5~9, the second starts at 9.
        one["product_list"][1]["min_price"] = "9";
        one["product_list"][1]["title"] = "<b>bold</b>";
        f.backend.script("product.search", one);
        auto* p = f.open<ProductListPage>("/product", Json{{"title", "全部商品"}, {"hide_back_button", true}});
        QVERIFY(p);
        QTRY_COMPARE(p->cards().size(), 2);
        QTRY_COMPARE(text(p->cards()[0], "productInfo")->text(), QString("USD 5~9    库存：12    SKU：S-1"));
        // Only the first five characters, "USD 9", are compared; stock and SKU are covered by the
        // first card.
        QTRY_COMPARE(text(p->cards()[1], "productInfo")->text().left(5), QString("USD 9"));
        QTRY_COMPARE(text(p->cards()[1], "productTitle")->text(), QString("<b>bold</b>")); // drawn as plain text
        QTRY_COMPARE(p->findChild<TextView*>("productCount")->text(), QString("共发现 2/2 个商品"));
        QTRY_VERIFY(!p->findChild<QWidget*>("loadingMore")->isVisible());
        QTRY_VERIFY(!p->scaffold()->backButton()->isVisible());
        TestBackend::Request r;
        // The last matching request wins. Both products came with page 1, so a needless request
        // for page 2 would end up in r and fail the page check.
        for (const auto& q : f.backend.requests)
            if (q.method() == "product.search")
                r = q;
        QCOMPARE(r.field("page"), QByteArray("1"));
        QCOMPARE(r.field("limit"), QByteArray("10"));
        // The route was opened without a category, and the field is still sent, as 0.
        QCOMPARE(r.field("cate_id"), QByteArray("0"));
        // Nothing ticked: no delete button.
        QTRY_VERIFY(!p->findChild<QPushButton*>("deleteButton")->isVisible());
    }

    // Cards at most 800 wide fill the list's width, in as many columns as it needs, like the other lists; the
    // count line stands at the left edge of the first card.
    void cardsFillTheWidth_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("severalColumns");
        QTest::newRow("default window") << QSize(1024, 750) << true;
        QTest::newRow("wide window") << QSize(1920, 1000) << true;
    }
    void cardsFillTheWidth()
    {
        QFETCH(QSize, window);
        QFETCH(bool, severalColumns);
        signin::SignedIn f;
        // Resized before the page opens, so that its first layout already happens at the width
        // under test.
        f.window->root->resize(window);
        f.backend.script("product.search", page(1, 6, 6));
        auto* p = f.open<ProductListPage>("/product", Json{{"title", "全部商品"}});
        QVERIFY(p);
        QTRY_COMPARE(p->cards().size(), 6);
        QWidget* grid = p->cards()[0]->parentWidget();
        // Card positions mean nothing until the grid has been laid out.
        QTRY_VERIFY(grid->width() > 0);
        // Cards in one column share their x, so the number of distinct values is the number of
        // columns.
        QSet<int> lefts;
        int right = 0;
        for (QWidget* c : p->cards()) {
            QVERIFY(c->width() <= 800);
            lefts << c->x();
            // QRect::right() is x + width - 1, so for a grid 1000 wide a card that reaches the
            // edge gives 999. The check below subtracts 1 from the width to match, and allows 2 px
            // left over, as when the width does not divide evenly: three columns of 333 leave 1.
            right = qMax(right, c->geometry().right());
        }
        QCOMPARE(lefts.size() > 1, severalColumns);
        // No band of empty width beside the cards.
        QVERIFY(grid->width() - 1 - right <= 2);
        QCOMPARE(p->cards()[0]->x(), 0);
        auto* count = p->findChild<TextView*>("productCount");
        // x() is relative to each widget's own parent, so both corners are mapped to the page
        // before they are compared.
        QCOMPARE(count->mapTo(p, QPoint(0, 0)).x(), p->cards()[0]->mapTo(p, QPoint(0, 0)).x());
    }

    void pagesUntilTheTotal_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("requests");
        // A full first page that already reaches the total must not lead to a request for an empty
        // second one.
        QTest::newRow("exactly ten") << 10 << 1;
        // Pages of 10, 10 and 5 rows.
        QTest::newRow("twenty-five") << 25 << 3;
    }
    void pagesUntilTheTotal()
    {
        QFETCH(int, total);
        QFETCH(int, requests);
        signin::SignedIn f;
        // Returning nullopt leaves the other methods to their usual answers.
        f.backend.handler = [total](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
            if (r.method() != "product.search")
                return std::nullopt;
            const int pg = r.field("page").toInt();
            // Row numbers start at 1. For a total of 25, page 3 gives first = 21 and last =
            // min(25, 30) = 25.
            const int first = (pg - 1) * 10 + 1, last = qMin(total, pg * 10);
            return TestBackend::json(page(first, last, total), 50);
        };
        auto* p = f.open<ProductListPage>("/product");
        QVERIFY(p);
        // The end stays in view in a tall window, so the list keeps asking, one page at a time.
        auto* scroll = p->findChild<QScrollArea*>("productScroll");
        // Keep the end in view until every page is in: a loaded machine may need more than a few nudges.
        (void)QTest::qWaitFor([&] {
            // The maximum grows with each page that arrives, so it is read again at every poll.
            // The result of the wait is dropped because the comparison after it reports the row
            // count.
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            return int(p->rows().size()) >= total;
        }, 15000);
        QTRY_COMPARE(int(p->rows().size()), total);
        // A request too many could still be under way when the last row shows, so the count is
        // read only after things are quiet.
        QVERIFY(uitest::settleRequests());
        QCOMPARE(f.backend.count("product.search"), requests);
        QTRY_VERIFY(!p->findChild<QWidget*>("loadingMore")->isVisible());
        // Scrolled 10 px or more the count line goes; back at the top it returns.
        if (scroll->verticalScrollBar()->maximum() >= 10) {
            // The scroll bar clamps values to its maximum, so 10 can be reached only under the
            // condition above. In a window that shows nearly all the rows this part does not
            // apply.
            scroll->verticalScrollBar()->setValue(10);
            QTRY_VERIFY(!p->findChild<TextView*>("productCount")->isVisible());
            scroll->verticalScrollBar()->setValue(0);
            QTRY_VERIFY(p->findChild<TextView*>("productCount")->isVisible());
        }
    }

    // Ten cards fill more than the window: opening the list asks for page 1 only, scrolling down asks for page 2.
    void opensWithOnePage()
    {
        signin::SignedIn f;
        f.backend.handler = [](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
            if (r.method() != "product.search")
                return std::nullopt;
            const int pg = r.field("page").toInt();
            // No clamp to the total is needed: only pages 1 and 2 are expected, and they end at
            // row 20 of 25.
            return TestBackend::json(page((pg - 1) * 10 + 1, pg * 10, 25), 20);
        };
        auto* p = f.open<ProductListPage>("/product");
        QVERIFY(p);
        QTRY_COMPARE(int(p->rows().size()), 10);
        auto* scroll = p->findChild<QScrollArea*>("productScroll");
        // The premise of the case: the content must be taller than the view, or the end would be
        // visible and page 2 would rightly be asked for at once.
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        QVERIFY(uitest::settleRequests()); // nothing should follow on its own
        QCOMPARE(f.backend.count("product.search"), 1);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QTRY_COMPARE(f.backend.count("product.search"), 2);
    }
    // With select-all on, the selection is kept as "all but these", and the delete request must
    // carry the exceptions instead of the chosen ids.
    void selectAllThenUntickDeletesTheRest()
    {
        signin::SignedIn f;
        f.backend.script("product.search", page(1, 4, 4));
        f.backend.script("product.delete", Json{{"code", 0}});
        // The category bounds what "all" means; it has to come back as product_cate in the delete
        // request.
        auto* p = f.open<ProductListPage>("/product", Json{{"cate_id", 3}, {"title", "分类：女装"}});
        QTRY_COMPARE(p->cards().size(), 4);
        auto* all = p->findChild<FormCheckbox*>("selectAll");
        click(all->box());
        QTRY_VERIFY(p->selection().checkAll());
        for (QWidget* c : p->cards())
            QTRY_VERIFY(tick(c)->value());
        // Cards count from 0 and product ids from 1, so unticking cards 1 and 3 makes ids 2 and 4
        // the exceptions.
        click(tick(p->cards()[1])->box());
        click(tick(p->cards()[3])->box());
        QTRY_VERIFY(!all->value()); // unticked look while exceptions exist
        QTRY_VERIFY(!tick(p->cards()[1])->value());
        QTRY_VERIFY(tick(p->cards()[0])->value());
        QTRY_VERIFY(p->findChild<QPushButton*>("deleteButton")->isVisible());

        // After the delete only the two unticked products are left.
        // A scripted answer that is the last one stays: answer the reload through the handler.
        f.backend.handler = [](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
            // product.delete falls through to its scripted success; only the reload is answered
            // here. The handler has to be in place before the confirming click, since the reload
            // follows the delete.
            if (r.method() != "product.search")
                return std::nullopt;
            return TestBackend::json(Json{{"code", 0}, {"product_list", Json::array({product(2), product(4)})}, {"total", 2}});
        };
        // The button only opens a sheet; the request goes out after the confirmation in it.
        QTest::mouseClick(p->findChild<QPushButton*>("deleteButton"), Qt::LeftButton);
        QTRY_VERIFY(f.window->topSheet());
        const auto buttons = f.window->topSheet()->findChildren<QPushButton*>();
        QVERIFY(!buttons.isEmpty());
        QPushButton* confirm = buttons.last(); // cancel, then confirm
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTRY_COMPARE(f.backend.count("product.delete"), 1);
        TestBackend::Request del;
        for (const auto& r : f.backend.requests)
            if (r.method() == "product.delete")
                del = r;
        // Ids in product_check would name single products, while here the exceptions, the category
        // and the tag describe the whole choice.
        QVERIFY(del.values("product_check").isEmpty());
        QCOMPARE(del.values("product_un_check"), (QList<QByteArray>{"2", "4"}));
        QCOMPARE(del.field("product_cate"), QByteArray("3"));
        // No tag was given to the route, so the field goes out as 0.
        QCOMPARE(del.field("product_tag"), QByteArray("0"));
        QTRY_COMPARE(p->cards().size(), 2);
        QTRY_VERIFY(!isOverlayShowing());
        // The chosen products are gone, and so is the choice: a second delete cannot reach new products.
        QTRY_VERIFY(p->selection().isEmpty());
        QTRY_VERIFY(!p->findChild<QPushButton*>("deleteButton")->isVisible());
    }

    // Without select-all the request lists the ticked ids themselves and leaves the exceptions
    // empty.
    void tickedDeleteAndTheStripToggles()
    {
        signin::SignedIn f;
        f.backend.script("product.search", page(1, 5, 5));
        f.backend.script("product.delete", Json{{"code", 0}});
        auto* p = f.open<ProductListPage>("/product");
        QTRY_COMPARE(p->cards().size(), 5);
        // The left strip toggles too, beside the box.
        QWidget* strip = tick(p->cards()[0])->parentWidget();
        // The click is sent to the strip itself and not to the box on it, so the strip's own
        // handling is what gets tested.
        QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_VERIFY(tick(p->cards()[0])->value());
        click(tick(p->cards()[2])->box());
        click(tick(p->cards()[4])->box());
        // A scripted answer that is the last one stays: answer the reload through the handler.
        f.backend.handler = [](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
            if (r.method() != "product.search")
                return std::nullopt;
            return TestBackend::json(Json{{"code", 0}, {"product_list", Json::array({product(2), product(4)})}, {"total", 2}});
        };
        // Called directly, so no sheet has to be confirmed: the question belongs to the button,
        // not to this method.
        launch(p->deleteSelectedProducts());
        QTRY_COMPARE(f.backend.count("product.delete"), 1);
        TestBackend::Request del;
        for (const auto& r : f.backend.requests)
            if (r.method() == "product.delete")
                del = r;
        // Cards 0, 2 and 4 hold ids 1, 3 and 5.
        QCOMPARE(del.values("product_check"), (QList<QByteArray>{"1", "3", "5"}));
        QVERIFY(del.values("product_un_check").isEmpty());
        QTRY_COMPARE(p->cards().size(), 2);
        QTRY_VERIFY(p->selection().checkIds().empty());
    }

    void nothingChosenIsRefused()
    {
        signin::SignedIn f;
        f.backend.script("product.search", page(1, 3, 3));
        auto* p = f.open<ProductListPage>("/product");
        QTRY_COMPARE(p->cards().size(), 3);
        // Select-all on and off again leaves nothing chosen: no request may stand for the whole list.
        auto* all = p->findChild<FormCheckbox*>("selectAll");
        click(all->box());
        // This leaves id 1 as an exception, which switching select-all off has to forget as well.
        click(tick(p->cards()[0])->box());
        // With an exception present the box already looks unticked, so the wanted state is set by
        // name instead of by a toggling click.
        p->setProductSelectAll(false);
        QVERIFY(p->selection().uncheckIds().empty());
        for (QWidget* c : p->cards())
            QVERIFY(!tick(c)->value());
        launch(p->deleteSelectedProducts());
        QTRY_COMPARE(OverlayLayer::currentText(), QString("请选择商品"));
        // The publish button gives the same message. Were the first one left up, the next
        // comparison would pass without the button doing anything.
        uitest::dismissOverlay();
        QTest::mouseClick(p->findChild<QPushButton*>("publishButton"), Qt::LeftButton);
        QTRY_COMPARE(OverlayLayer::currentText(), QString("请选择商品"));
        // A count of 0 proves something only once a request on its way would have been recorded.
        QVERIFY(uitest::settleRequests());
        QVERIFY(!f.window->topSheet());
        QCOMPARE(f.backend.count("product.delete"), 0);
        QCOMPARE(f.backend.count("product.cron.add"), 0);
    }

    void categoryLinkOpensAFilteredList()
    {
        signin::SignedIn f;
        f.backend.script("product.search", page(1, 1, 1));
        auto* p = f.open<ProductListPage>("/product", Json{{"title", "全部商品"}, {"hide_back_button", true}});
        QTRY_COMPARE(p->cards().size(), 1);
        auto* chip = withRole<TextView>(p->cards()[0], "cate_id");
        QVERIFY(chip);
        QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(3, 3));
        // Wait for the new page first; until then the top page is still p, which is of the same
        // type.
        QTRY_VERIFY(f.window->top() != p);
        auto* next = f.window->topAs<ProductListPage>();
        QVERIFY(next);
        QCOMPARE(next->title(), QString("分类：女装"));
        QCOMPARE(intOf(next->args(), "cate_id"), 3);
        // The first page was opened with hide_back_button. The flag must not pass to the filtered
        // list, or the user could not go back.
        QTRY_VERIFY(next->scaffold()->backButton()->isVisible());
        // One search for each of the two pages.
        QTRY_COMPARE(f.backend.count("product.search"), 2);
    }

    void emptyFilterShowsThePlaceholder()
    {
        signin::SignedIn f;
        f.backend.script("product.search", Json{{"code", 0}, {"product_list", Json::array()}, {"total", 0}});
        auto* p = f.open<ProductListPage>("/product");
        QVERIFY(p);
        auto* empty = p->findChild<EmptyPlaceholder*>("emptyProducts");
        QTRY_VERIFY(empty->isVisible());
        QTRY_COMPARE(empty->title(), QString("暂无商品，点击右上角按钮导入商品。"));
        // Publishing stays on offer in an empty list, unlike the delete button, which shows only
        // with a selection.
        QTRY_VERIFY(p->findChild<QPushButton*>("publishButton")->isVisible());
    }

    void badReplies_data() { badReplyRows("product_list"); }
    void badReplies()
    {
        QFETCH(int, kind);
        signin::SignedIn f;
        f.backend.script("product.search", badReply(kind, "product_list"));
        auto* p = f.open<ProductListPage>("/product");
        QVERIFY(p);
        // The outcome is judged only after the loading overlay has gone, since it would otherwise
        // be taken for the form under test.
        QTRY_VERIFY(OverlayLayer::currentForm() != QLatin1String("loading"));
        if (kind == 2 || kind == 3) {
            // Readable but empty: the placeholder says so.
            QVERIFY(p->rows().empty());
            QTRY_VERIFY(p->findChild<EmptyPlaceholder*>("emptyProducts")->isVisible());
        } else {
            QTRY_COMPARE(OverlayLayer::currentForm(), QString("error"));
            QTRY_VERIFY(!OverlayLayer::currentText().isEmpty());
        }
        // Holds for both branches: a bad reply never leaves half-built cards.
        QVERIFY(p->cards().isEmpty());
    }

    void slowReplyWhileThePageCloses()
    {
        signin::SignedIn f;
        // The 400 ms delay leaves time to change pages while the reply is pending.
        f.backend.script("product.search", TestBackend::json(page(1, 2, 2), 400));
        f.window->nav->pushAndClear("/product");
        // The request must be out before the page is left, otherwise no late reply would exist to
        // test.
        QVERIFY(QTest::qWaitFor([&] { return f.backend.count("product.search") > 0; }, 10000));
        f.window->nav->pushAndClear("/product/tag");
        QVERIFY(uitest::settleRequests()); // the late reply arrives after the page has gone
        // The page that showed the loading overlay is gone, so this checks that it does not stay
        // up for good.
        QTRY_VERIFY(OverlayLayer::currentForm() != QLatin1String("loading"));
    }
};

TV_TEST_MAIN(ProductListTest)
#include "test_product_list.moc"
