// In-window sheets: centred over a mask, never closed by a tap outside, awaited for their result.
#include "ui/DialogLayer.h"
#include "ui/Overlay.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include "support/TestMain.h"

namespace {

// `done` tells a task still waiting from one that ended without a result, since `result` is empty
// in both cases.
struct Outcome {
    bool done = false;
    std::optional<Json> result;
};

// Runs eagerly up to the first wait, so the sheet is already in the layer when the call returns.
// `out` points into the caller's frame and has to stay alive until `done` is set.
QCoro::Task<> dialoglayerOpenAndRecord(DialogSheet* sheet, Outcome* out)
{
    out->result = co_await dialogs::showSheet(sheet, nullptr);
    out->done = true;
}

// Builds a sheet that finishes with {"name": text} when its button is clicked. It has no parent;
// the caller passes it to `showSheet`. `editOut` may be null when the test does not need the
// field.
DialogSheet* makeSheet(QLineEdit** editOut = nullptr)
{
    auto* sheet = new DialogSheet;
    auto* lay = new QVBoxLayout(sheet);
    auto* edit = new QLineEdit;
    auto* ok = new QPushButton("确定");
    lay->addWidget(edit);
    lay->addWidget(ok);
    // Centred in the 600x400 window, this size covers x 200 to 399 and y 140 to 259. The tests
    // rely on that: (20, 20) lies outside the sheet and (300, 200) lies on it.
    sheet->setFixedSize(200, 120);
    QObject::connect(ok, &QPushButton::clicked, sheet, [sheet, edit] {
        Json r = Json::object();
        r["name"] = edit->text().toStdString();
        sheet->finish(r);
    });
    if (editOut)
        *editOut = edit;
    return sheet;
}

} // namespace

// The tests share one window and one layer and run in the order they are declared. Each has to
// finish the sheets it opens, because later ones compare exact sheet counts and focus.
class DialogLayerTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QWidget> window;
    QPushButton* behind = nullptr;
    QLineEdit* search = nullptr; // a page's search box behind the sheets
    DialogLayer* layer = nullptr;
    // Counts over the whole run and is not reset between tests, so a click on the button in an
    // earlier test would break the comparison with 0.
    int clicks = 0;

private slots:
    void initTestCase()
    {
        window = std::make_unique<QWidget>();
        window->resize(600, 400);
        behind = new QPushButton("behind", window.get());
        // Lies under the point (20, 20) that the tap outside uses, so a click leaking through the
        // mask would be counted.
        behind->setGeometry(0, 0, 100, 40);
        connect(behind, &QPushButton::clicked, this, [this] { ++clicks; });
        search = new QLineEdit(window.get());
        search->setObjectName("pageSearch");
        search->setGeometry(120, 0, 200, 30);
        layer = new DialogLayer(window.get());
        // Created after the dialog layer: siblings stack in order of creation unless raised, and
        // messages have to lie over the sheets.
        new OverlayLayer(window.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void resultReachesOpener()
    {
        QLineEdit* edit = nullptr;
        DialogSheet* sheet = makeSheet(&edit);
        Outcome out;
        auto t = dialoglayerOpenAndRecord(sheet, &out);
        QCOMPARE(layer->sheets().size(), 1);
        QVERIFY(layer->isVisible());
        // Centred in the window.
        const QRect r(sheet->mapTo(window.get(), QPoint(0, 0)), sheet->size());
        // Both centres come to (299, 199), as QRect halves the sum of its inclusive edges: (0 +
        // 599) / 2 for the window and (200 + 399) / 2 for the sheet.
        QCOMPARE(r.center(), QRect(0, 0, 600, 400).center());
        QTest::keyClicks(edit, "abc");
        QTest::mouseClick(sheet->findChild<QPushButton*>(), Qt::LeftButton);
        QTRY_VERIFY(out.done);
        QVERIFY(out.result.has_value());
        QCOMPARE(textOf(*out.result, "name"), std::string("abc"));
        QTRY_VERIFY(layer->sheets().isEmpty());
        QTRY_VERIFY(!layer->isVisible());
    }

    void tapOutsideDoesNothing()
    {
        Outcome out;
        auto t = dialoglayerOpenAndRecord(makeSheet(), &out);
        // Sent to the native window, not to a widget, so that Qt's own hit testing decides who
        // receives the click.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(20, 20)); // over "behind"
        // Gives a close that was wrongly set off time to show before the checks that nothing
        // happened.
        QTest::qWait(100);
        QVERIFY(!out.done);
        QCOMPARE(clicks, 0);
        QCOMPARE(layer->sheets().size(), 1);
        layer->sheets().first()->finish();
        QTRY_VERIFY(out.done);
        QVERIFY(!out.result.has_value());
    }

    void typingStaysInTheTopSheet()
    {
        search->clear();
        search->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), search);
        QLineEdit* first = nullptr;
        Outcome a;
        auto ta = dialoglayerOpenAndRecord(makeSheet(&first), &a);
        QTRY_COMPARE(QApplication::focusWidget(), first);
        // The keys go to whatever holds the focus instead of to `first`, so a misplaced focus
        // shows up as missing text.
        QTest::keyClicks(QApplication::focusWidget(), "ab");
        // A nested sheet, left with Esc: the keys go on in the sheet below, where they were.
        QLineEdit* second = nullptr;
        Outcome b;
        auto tb = dialoglayerOpenAndRecord(makeSheet(&second), &b);
        QTRY_COMPARE(QApplication::focusWidget(), second);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(b.done);
        QTRY_COMPARE(QApplication::focusWidget(), first);
        QTest::keyClicks(QApplication::focusWidget(), "cd");
        QCOMPARE(first->text(), QString("abcd"));
        // Whatever hands the focus to the page behind (an overlay closing, a timer), it comes back to the sheet.
        showLoadingOverlay();
        // Takes the focus for the page while the overlay is up; after it closes, the sheet has to
        // have won it back.
        search->setFocus();
        closeLoadingOverlay();
        QTRY_VERIFY(!isOverlayShowing());
        QTRY_COMPARE(QApplication::focusWidget(), first);
        QTest::keyClicks(QApplication::focusWidget(), "e");
        QCOMPARE(first->text(), QString("abcde"));
        QCOMPARE(search->text(), QString());
        // Esc still closes the top sheet, and the page's box has the focus again.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(a.done);
        QTRY_COMPARE(QApplication::focusWidget(), search);
    }

    // The page's field gets the focus back as it was: not all selected (the next key would replace the text).
    // With that field also the next stop of the Tab chain, as on the site list.
    void closingKeepsTheFieldsText()
    {
        const Qt::FocusPolicy policy = behind->focusPolicy();
        behind->setFocusPolicy(Qt::NoFocus);
        search->clear();
        search->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), search);
        QTest::keyClicks(search, "abc");
        Outcome a;
        QLineEdit* first = nullptr;
        auto ta = dialoglayerOpenAndRecord(makeSheet(&first), &a);
        QTRY_COMPARE(QApplication::focusWidget(), first);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(a.done);
        QTRY_COMPARE(QApplication::focusWidget(), search);
        // Read before typing, because the first key would replace a selection and clear the flag.
        const bool selected = search->hasSelectedText();
        QTest::keyClicks(QApplication::focusWidget(), "def");
        // Put back before the checks: a failing one returns at once and would leave the shared
        // button without focus for later tests.
        behind->setFocusPolicy(policy);
        QVERIFY(!selected);
        QCOMPARE(search->text(), QString("abcdef"));
    }

    void aQuestionThatMustBeAnsweredTakesNoEscape()
    {
        DialogSheet* sheet = makeSheet();
        sheet->setClosesOnEscape(false);
        Outcome out;
        auto t = dialoglayerOpenAndRecord(sheet, &out);
        QTRY_VERIFY(sheet->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); // handled before keyClick returns
        QVERIFY(!sheet->isFinished());
        QVERIFY(!out.done);
        QCOMPARE(layer->sheets().size(), 1);
        // The flag blocks Esc alone; finishing from code still closes the sheet.
        sheet->finish();
        QTRY_VERIFY(out.done);
    }

    void escapeClosesWithoutResult()
    {
        QLineEdit* edit = nullptr;
        Outcome out;
        auto t = dialoglayerOpenAndRecord(makeSheet(&edit), &out);
        QTRY_COMPARE(QApplication::focusWidget(), edit);
        QTest::keyClick(edit, Qt::Key_Escape);
        QTRY_VERIFY(out.done);
        QVERIFY(!out.result.has_value());
    }

    void stackedSheetsTopFirst()
    {
        Outcome a, b;
        auto ta = dialoglayerOpenAndRecord(makeSheet(), &a);
        DialogSheet* second = makeSheet();
        auto tb = dialoglayerOpenAndRecord(second, &b);
        QCOMPARE(layer->sheets().size(), 2);
        // The list runs from the oldest sheet to the newest, so the last one is on top.
        QCOMPARE(layer->sheets().last(), second);
        second->finish(Json(7));
        QTRY_VERIFY(b.done);
        QVERIFY(!a.done);
        QTRY_COMPARE(layer->sheets().size(), 1);
        layer->sheets().first()->finish(Json(1));
        QTRY_VERIFY(a.done);
        QVERIFY(*a.result == Json(1));
        QVERIFY(*b.result == Json(7));
    }

    void overlayStaysAboveSheets()
    {
        Outcome out;
        auto t = dialoglayerOpenAndRecord(makeSheet(), &out);
        showErrorToast("over the dialog");
        // This is the middle of the sheet, so finding the overlay here shows that it covers the
        // sheet.
        QWidget* top = window->childAt(300, 200);
        QVERIFY(top);
        QCOMPARE(top->objectName(), QString("overlayLayer"));
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(300, 200));
        QTRY_VERIFY(!isOverlayShowing());
        QVERIFY(!out.done); // the tap closed the message, not the sheet
        layer->sheets().first()->finish();
        QTRY_VERIFY(out.done);
    }

    void destroyedSheetStillAnswers()
    {
        Outcome out;
        DialogSheet* sheet = makeSheet();
        auto t = dialoglayerOpenAndRecord(sheet, &out);
        // Deleted without `finish`: the opener still has to resume, with an empty result, instead
        // of waiting for good.
        delete sheet;
        QTRY_VERIFY(out.done);
        QVERIFY(!out.result.has_value());
    }

    void withoutLayerResolvesAtOnce()
    {
        // Has to stay the last test, since the layer is not created again.
        delete layer;
        layer = nullptr;
        Outcome out;
        auto t = dialoglayerOpenAndRecord(makeSheet(), &out);
        // Checked without waiting: with no layer the call has to run to its end before it returns.
        QVERIFY(out.done);
        QVERIFY(!out.result.has_value());
    }
};

TV_TEST_MAIN(DialogLayerTest)
#include "test_dialoglayer.moc"
