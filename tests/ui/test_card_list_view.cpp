// The card list kit: the view hit-tests the controls its subclass places on each card (a tooltip-only control
// is no tap), lays the cells out in columns, turns the spinners of running cards only; the tab strip reports
// the tab under a tap; the header search reports typing and its icon.
#include "ui/CardListView.h"
#include "ui/FormTextField.h"
#include "ui/SearchField.h"
#include "ui/TabStrip.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QStyleHints>
#include <QSignalSpy>
#include <QtTest>
#include "support/TestMain.h"

namespace {

constexpr int kMaxWidth = 400;
constexpr int kHeight = 60;

// Spots: 1 a box at the card's top left, 2 a tooltip-only line under it, 3 the rest of the card.
class DotDelegate : public CardListDelegate {
public:
    // Every card gets the same nominal size, so the expected positions below can be worked out
    // from the two constants.
    DotDelegate() : CardListDelegate(QSize(kMaxWidth, kHeight)) {}

protected:
    // Draws nothing: the tests read geometry, taps and the spinner phase, not pixels.
    void paintCard(QPainter*, const QRect&, const Json&, const QStyleOptionViewItem&) const override {}
};

class DotView : public CardListView {
public:
    explicit DotView(bool listWhenOne) : CardListView({.maxWidth = kMaxWidth, .height = kHeight, .listWhenOneColumn = listWhenOne}) {}
    // Covers offsets 5 to 24 in both directions, since 20 pixels from 5 end at 24. The tap rows
    // rely on this: 24 is in, 25 is out.
    static QRect boxOf(const QRect& cell) { return QRect(cell.left() + 5, cell.top() + 5, 20, 20); }
    static QRect lineOf(const QRect& cell) { return QRect(cell.left() + 5, cell.top() + 30, 100, 20); }

protected:
    // Box and line are tried first because the whole cell is the fallback and would otherwise
    // swallow them.
    CardHit controlAt(const QRect& cell, const Json& record, const QPoint& pos) const override
    {
        if (boxOf(cell).contains(pos))
            return {1, boxOf(cell), {}};
        // The trailing false marks the spot as no tap: it carries the record's name as its tip,
        // but must give neither a hand cursor nor a signal.
        if (lineOf(cell).contains(pos))
            return {2, lineOf(cell), qtextOf(record, "name"), false};
        return {3, cell, {}};
    }
    // The empty rectangle tells the view that this card has nothing to turn.
    QRect liveRect(const QRect& cell, const Json& record) const override
    {
        return boolOf(record, "running") ? boxOf(cell) : QRect();
    }
};

// A shown view with its own model and delegate, so two grids in one test share no spinner phase.
// Ids start at 1, so row 0 holds id 1, and running lists ids, not rows. The default width of 380
// is below the card maximum and gives one column.
struct Grid {
    explicit Grid(int rows, bool listWhenOne = true, int width = 380, std::vector<int> running = {})
        : model(std::vector<RecordTableModel::Column>{{"id", {}, {}}})
        , view(listWhenOne)
    {
        Json list = Json::array();
        for (int i = 1; i <= rows; ++i)
            list.push_back({{"id", i},
                            {"name", "n" + std::to_string(i)},
                            {"running", std::find(running.begin(), running.end(), i) != running.end()}});
        model.merge(list);
        view.setModel(&model);
        view.setCardDelegate(&delegate);
        view.resize(width, 400);
        view.show();
    }
    // The view is declared last so that it is destroyed first, while the model and delegate it
    // uses still exist.
    RecordTableModel model;
    DotDelegate delegate;
    DotView view;
};

} // namespace

class CardListViewTest : public QObject {
    Q_OBJECT
private slots:
    void tapsReachTheSpotUnderThePointer_data();
    void tapsReachTheSpotUnderThePointer();
    void cellsFillColumns_data();
    void cellsFillColumns();
    void onlyRunningCardsTurn();
    void tabStripReportsTheTabUnderATap_data();
    void tabStripReportsTheTabUnderATap();
    void headerSearchReportsTypingAndItsIcon();
};

void CardListViewTest::tapsReachTheSpotUnderThePointer_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QPoint>("offset"); // from the cell's top left
    QTest::addColumn<int>("spot");      // -1: no tap
    QTest::addColumn<bool>("hand");
    QTest::newRow("box of the first card") << 0 << QPoint(10, 10) << 1 << true;
    // Offset 24 is the last pixel inside the box.
    QTest::newRow("box of the third card") << 2 << QPoint(24, 24) << 1 << true;
    // One pixel past the box, the tap falls through to the rest of the card, which is still
    // tappable.
    QTest::newRow("just off the box") << 1 << QPoint(25, 10) << 3 << true;
    QTest::newRow("tooltip-only line") << 1 << QPoint(20, 35) << -1 << false;
    QTest::newRow("under the last card") << 3 << QPoint(10, 10) << -1 << false;
}

void CardListViewTest::tapsReachTheSpotUnderThePointer()
{
    QFETCH(int, row);
    QFETCH(QPoint, offset);
    QFETCH(int, spot);
    QFETCH(bool, hand);
    Grid g(3);
    QVERIFY(QTest::qWaitForWindowExposed(&g.view));
    // The signal carries the row first, then the spot.
    QSignalSpy taps(&g.view, &CardListView::spotTapped);
    // Row 3 does not exist: its place is the empty space under the last card.
    const QPoint at = (row < 3 ? g.view.cardRect(row).topLeft() : g.view.cardRect(2).bottomLeft() + QPoint(0, 1)) + offset;
    // The cursor follows the hover, so the pointer has to be moved there before its shape can be
    // checked.
    QTest::mouseMove(g.view.viewport(), at);
    QTRY_COMPARE(g.view.viewport()->cursor().shape(), hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QTest::mouseClick(g.view.viewport(), Qt::LeftButton, {}, at);
    if (spot < 0) {
        // A tap elsewhere afterwards arrives alone: the one before it was no tap.
        const int later = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50; // no double click
        // Row 0 differs from the rows probed without a tap (1 and 3), so a late report of the
        // first click cannot pass for this one.
        QTest::mouseClick(g.view.viewport(), Qt::LeftButton, {}, g.view.cardRect(0).topLeft() + QPoint(10, 10), later);
        QTRY_COMPARE(taps.count(), 1);
        QCOMPARE(taps.at(0).at(0).toInt(), 0);
        return;
    }
    QTRY_COMPARE(taps.count(), 1);
    QCOMPARE(taps.at(0).at(0).toInt(), row);
    QCOMPARE(taps.at(0).at(1).toInt(), spot);
}

void CardListViewTest::cellsFillColumns_data()
{
    QTest::addColumn<bool>("listWhenOne");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    // The expected counts are the width over the 400 maximum, rounded up: 380 gives 1, 700 (1.75)
    // gives 2 and 1100 (2.75) gives 3.
    QTest::newRow("one column, a list as wide as the view") << true << 380 << 1;
    QTest::newRow("three columns") << true << 1100 << 3;
    QTest::newRow("one column of a wrapping grid") << false << 380 << 1;
    QTest::newRow("two columns of a wrapping grid") << false << 700 << 2;
}

void CardListViewTest::cellsFillColumns()
{
    QFETCH(bool, listWhenOne);
    QFETCH(int, width);
    QFETCH(int, columns);
    // Six cards are more than the widest case has columns, so the card at index columns exists and
    // starts the second row.
    Grid g(6, listWhenOne, width);
    QVERIFY(QTest::qWaitForWindowExposed(&g.view));
    QTRY_COMPARE(g.view.columns(), columns);
    // The first row holds `columns` cards side by side, none past the viewport; the next card starts a row.
    QTRY_COMPARE(g.view.cardRect(columns - 1).top(), 0);
    // right() is the last pixel inside the rectangle, so it has to be strictly less than the
    // width.
    QVERIFY(g.view.cardRect(columns - 1).right() < g.view.viewport()->width());
    QCOMPARE(g.view.cardRect(columns).top(), kHeight);
    QCOMPARE(g.view.cardRect(columns).left(), 0);
    if (listWhenOne && columns == 1)
        QCOMPARE(g.view.cardRect(0).width(), g.view.viewport()->width());
    // The delegate must know the width the cells were really given, not the nominal maximum.
    QCOMPARE(g.delegate.cellWidth(), g.view.cardRect(0).width());
}

void CardListViewTest::onlyRunningCardsTurn()
{
    // No card runs here, so this grid is the control for the one below.
    Grid still(3);
    Grid turning(3, true, 380, {2});
    QVERIFY(QTest::qWaitForWindowExposed(&turning.view));
    // Waiting for several steps gives the still grid time to turn as well if it wrongly did; only
    // then does its phase of 0 mean something.
    QTRY_VERIFY(turning.delegate.spinnerPhase() >= 3);
    QCOMPARE(still.delegate.spinnerPhase(), 0);
}

void CardListViewTest::tabStripReportsTheTabUnderATap_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("tab"); // -1: none
    QTest::newRow("first tab") << 10 << 0;
    QTest::newRow("last pixel of the first tab") << 63 << 0;
    // Tabs are 64 wide, so x / 64 is the tab: 63 gives 0, 64 gives 1 and 150 gives 2.
    QTest::newRow("first pixel of the second tab") << 64 << 1;
    QTest::newRow("third tab") << 150 << 2;
    // Three tabs end at 3 * 64 = 192, and that one extra pixel belongs to the frame, not to a
    // fourth tab.
    QTest::newRow("the frame's last line") << 192 << -1;
}

void CardListViewTest::tabStripReportsTheTabUnderATap()
{
    QFETCH(int, x);
    QFETCH(int, tab);
    TabStrip strip({QStringLiteral("草稿"), QStringLiteral("已发布"), QStringLiteral("任务")}, 64, Qt::blue);
    QList<int> taps;
    strip.onTap = [&taps](int i) { taps << i; };
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    // 193 is the three tabs plus the frame's closing line.
    QCOMPARE(strip.size(), QSize(193, 30));
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(x, 15));
    // Compared without waiting, so onTap has to be called during the click itself.
    QCOMPARE(taps, tab < 0 ? QList<int>() : QList<int>{tab});
}

void CardListViewTest::headerSearchReportsTypingAndItsIcon()
{
    // The callbacks capture typed and searches by reference, so both must outlive the search box,
    // which is deleted at the end.
    QStringList typed;
    int searches = 0;
    QObject owner;
    HeaderSearch search = buildHeaderSearch({.owner = &owner,
                                             .hint = QStringLiteral("搜索..."),
                                             .width = 240,
                                             .objectName = QStringLiteral("search"),
                                             .onChange = [&typed](const QString& t) { typed << t; },
                                             .onSearch = [&searches] { ++searches; }});
    search.box->show();
    QVERIFY(QTest::qWaitForWindowExposed(search.box));
    QCOMPARE(search.field->objectName(), QStringLiteral("search"));
    QCOMPARE(search.field->width(), 240);
    QTest::keyClicks(search.field->lineEdit(), QStringLiteral("ab"));
    // Only the last report is checked; how often typing reports on the way is left open.
    QCOMPARE(typed.last(), QStringLiteral("ab"));
    // The icon lies over the field's right end and searches when tapped.
    QWidget* icon = nullptr;
    // The icon is found by its "role" property, so that value is part of what this test relies on.
    for (QWidget* w : search.box->findChildren<QWidget*>())
        if (w->property("role").toString() == QLatin1String("search"))
            icon = w;
    QVERIFY(icon);
    // Geometry is relative to the parent, so these comparisons need the field and the icon to
    // share one.
    const QRect field = search.field->geometry();
    QVERIFY(field.contains(icon->geometry().center()));
    QVERIFY(icon->geometry().right() <= field.right());
    QVERIFY(icon->geometry().left() > field.center().x());
    QTest::mouseClick(icon, Qt::LeftButton, {}, icon->rect().center());
    QTRY_COMPARE(searches, 1);
    // Searching must leave the typed text in place.
    QCOMPARE(search.field->lineEdit()->text(), QStringLiteral("ab"));
    delete search.box;
}

// Registers the test as "test_card_list_view", the file name without folder and extension, which
// is the argument that runs it. The variant with a GUI application is needed because the tests
// show widgets.
TV_TEST_MAIN(CardListViewTest)
#include "test_card_list_view.moc"
