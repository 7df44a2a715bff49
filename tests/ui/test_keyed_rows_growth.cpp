// A long list in KeyedRows and KeyedTileGrid is made a batch per turn of the event loop: every row comes in the
// end, the window answers in between, a sync in the middle keeps rows by id (with what was typed in them), and
// inside a scroll area rows are made as the view comes near them. The tile grid's gap and centred column.
#include "ui/KeyedRows.h"
#include "ui/KeyedTileGrid.h"
#include "ui/Layouts.h"

#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>
#include "support/TestMain.h"

namespace {

constexpr int kRows = 500;

// A row that types: a line editor named after its record, counting the updates it was told about and the presses.
struct Row : QLineEdit {
    explicit Row(const Json& rec) { setRecord(rec); }
    void setRecord(const Json& rec)
    {
        name = qtextOf(rec, "name");
        ++updates;
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        ++presses;
        QLineEdit::mousePressEvent(e);
    }
    QString name;
    int updates = 0;
    int presses = 0;
};

Json records(int from, int to, const char* prefix = "r")
{
    Json out = Json::array();
    for (int i = from; i <= to; ++i)
        out.push_back(Json{{"id", i}, {"name", prefix + std::to_string(i)}});
    return out;
}

KeyedRows::Make makeRow()
{
    return [](const Json& r) { return new Row(r); };
}

KeyedRows::Update updateRow()
{
    return [](QWidget* w, const Json& r) { static_cast<Row*>(w)->setRecord(r); };
}

QStringList names(const QList<QWidget*>& rows)
{
    QStringList out;
    for (QWidget* w : rows)
        out << static_cast<Row*>(w)->name;
    return out;
}

QStringList expectedNames(const Json& list)
{
    QStringList out;
    for (const Json& r : list)
        out << qtextOf(r, "name");
    return out;
}

} // namespace

class KeyedRowsGrowthTest : public QObject {
    Q_OBJECT
private slots:
    void everyRowComesAndTheWindowAnswersMeanwhile_data()
    {
        QTest::addColumn<bool>("grid");
        QTest::newRow("column") << false;
        QTest::newRow("tile grid") << true;
    }
    void everyRowComesAndTheWindowAnswersMeanwhile()
    {
        QFETCH(bool, grid);
        QWidget window;
        window.resize(600, 400);
        KeyedRows* rows = grid ? new KeyedTileGrid(makeRow(), updateRow(), {.maxTileWidth = 200, .tileHeight = 30, .gap = 4})
                               : new KeyedRows(makeRow(), updateRow());
        rows->setFirstRows(40);
        lay::column(&window)->addWidget(rows);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const Json list = records(1, kRows);
        rows->sync(list);
        QVERIFY(rows->count() > 0);
        QVERIFY(rows->count() < kRows); // the rest follow in later turns
        QVERIFY(rows->growing());

        // A click waiting in the event loop is answered before the last rows are made.
        int madeWhenClicked = -1;
        QString clickedRow;
        QTimer::singleShot(0, &window, [&] {
            madeWhenClicked = rows->count();
            auto* first = static_cast<Row*>(rows->madeRows().first());
            QTest::mouseClick(first, Qt::LeftButton);
            clickedRow = first->presses == 1 ? first->name : QString();
        });
        QTRY_VERIFY(madeWhenClicked >= 0);
        QVERIFY(madeWhenClicked < kRows);
        QCOMPARE(clickedRow, QString("r1"));

        QTRY_COMPARE_WITH_TIMEOUT(rows->count(), kRows, 10000);
        QVERIFY(!rows->growing());
        QCOMPARE(names(rows->madeRows()), expectedNames(list));
        // Placed in the records' order, the last one too.
        QWidget* last = rows->rowFor(std::to_string(kRows));
        QVERIFY(last->isVisible());
        QTRY_VERIFY(rows->rowFor(std::to_string(kRows - 1))->y() <= last->y());
        QTRY_VERIFY(rows->rowFor("1")->y() < last->y());
        QTRY_VERIFY(last->geometry().bottom() < rows->height());
    }

    void aSyncMidGrowthKeepsRowsById()
    {
        QWidget window;
        window.resize(600, 400);
        int made = 0;
        auto* rows = new KeyedRows([&](const Json& r) { ++made; return new Row(r); }, updateRow());
        rows->setFirstRows(40);
        lay::column(&window)->addWidget(rows);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        rows->sync(records(1, kRows));
        QVERIFY(rows->growing());

        // Someone types into row 3 while later rows are still being made.
        auto* three = static_cast<Row*>(rows->rowFor("3"));
        three->setFocus();
        QTest::keyClicks(three, "typed");
        QTRY_VERIFY(three->hasFocus());
        QPointer<QWidget> one = rows->rowFor("1");
        const int madeBefore = made;
        QVERIFY(madeBefore < kRows);
        QVERIFY(rows->growing());

        // A refresh in the middle: 1 is gone, 3 changed its name, a new one on top, the rest as before.
        Json next = Json::array({Json{{"id", 9999}, {"name", "new"}}, Json{{"id", 2}, {"name", "r2"}},
                                 Json{{"id", 3}, {"name", "renamed"}}});
        for (const Json& r : records(4, kRows))
            next.push_back(r);
        rows->sync(next);
        // A sync makes at most a first batch of new rows at once.
        QVERIFY(made - madeBefore <= 40);
        QVERIFY(rows->growing());
        QCOMPARE(rows->rowFor("3"), three);
        QCOMPARE(three->text(), QString("typed"));
        QVERIFY(three->hasFocus());
        QCOMPARE(three->name, QString("renamed"));
        QCOMPARE(three->updates, 2);
        QVERIFY(!rows->rowFor("1"));
        QTRY_VERIFY(!one);

        QTRY_COMPARE_WITH_TIMEOUT(rows->count(), int(next.size()), 10000);
        QCOMPARE(names(rows->madeRows()), expectedNames(next));
        QCOMPARE(made, kRows + 1); // each row made once
        QCOMPARE(three->text(), QString("typed"));
        QVERIFY(three->hasFocus());
    }

    // An owner that reads every row after a sync gets every row; rowFor makes the row it is asked for.
    void rowsAndRowForFinishTheList()
    {
        KeyedRows rows(makeRow(), updateRow()); // never shown: it makes no later batches of its own
        rows.setFirstRows(40);
        const Json list = records(1, kRows);
        rows.sync(list);
        QVERIFY(rows.count() < kRows);
        QWidget* late = rows.rowFor("300");
        QVERIFY(late);
        QCOMPARE(static_cast<Row*>(late)->name, QString("r300"));
        QVERIFY(rows.count() >= 300);
        QVERIFY(!rows.rowFor("no such id"));
        QCOMPARE(names(rows.rows()), expectedNames(list));
        QVERIFY(!rows.growing());
    }

    // In a scroll area rows are made while they end near the view; scrolling down brings the rest.
    void aScrollAreaMakesRowsAsTheViewComesNear()
    {
        QScrollArea area;
        area.resize(400, 300);
        area.setWidgetResizable(true);
        auto* holder = new QWidget;
        auto* rows = new KeyedRows(makeRow(), updateRow());
        rows->setFirstRows(40);
        QVBoxLayout* column = lay::column(holder);
        column->addWidget(rows);
        column->addStretch(1);
        area.setWidget(holder);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        rows->sync(records(1, kRows));
        QTest::qWait(300); // turns in which rows far below the view could have been made
        QVERIFY(rows->count() < kRows);
        // Each scroll to the end brings more, until every row is there.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
                return rows->count() == kRows;
            }(),
            20000);
        QCOMPARE(static_cast<Row*>(rows->madeRows().last())->name, QString("r%1").arg(kRows));
    }

    // Rows so cheap that a turn's time budget would make hundreds: a turn makes about as many as the view still
    // lacks, so a long list of small tiles costs what a screenful costs.
    void cheapTilesStopNearTheView()
    {
        QScrollArea area;
        area.resize(430, 300);
        area.setWidgetResizable(true);
        auto* grid = new KeyedTileGrid(makeRow(), updateRow(), {.maxTileWidth = 100, .tileHeight = 50, .gap = 10});
        area.setWidget(grid);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        grid->sync(records(1, 2000));
        // The view is filled, with a quarter of its height more (rows of four tiles 60 px apart); from then on no
        // turn makes more until the view moves.
        const int ahead = area.viewport()->height() * 5 / 4;
        QTRY_VERIFY(grid->heightForWidth(grid->width()) >= ahead);
        const int perRow = 4, wanted = (ahead + 59) / 60 * perRow;
        QVERIFY2(grid->count() <= wanted + 2 * perRow, qPrintable(QString::number(grid->count())));
        area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
        const int atEnd = grid->count();
        QTRY_VERIFY(grid->count() > atEnd);
    }

    // Columns as fit for tiles at most maxTileWidth wide and gap apart, sharing the width; or one centred column.
    void tileGridMetrics_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("gap");
        QTest::addColumn<bool>("single");
        QTest::addColumn<QMargins>("margins");
        QTest::addColumn<QRect>("first");
        QTest::addColumn<QRect>("second");
        QTest::addColumn<int>("height"); // of the grid, for five tiles
        // (1000 + 10) / (300 + 10): 4 columns of (1000 - 30) / 4 = 242.5.
        QTest::newRow("gap") << 1000 << 10 << false << QMargins() << QRect(0, 0, 242, 50) << QRect(252, 0, 243, 50)
                             << 2 * 50 + 10;
        QTest::newRow("no gap") << 900 << 0 << false << QMargins() << QRect(0, 0, 300, 50) << QRect(300, 0, 300, 50)
                                << 2 * 50;
        QTest::newRow("margins") << 620 << 10 << false << QMargins(5, 5, 5, 5) << QRect(5, 5, 300, 50)
                                 << QRect(315, 5, 300, 50) << 5 + 3 * 50 + 2 * 10 + 5;
        QTest::newRow("single column") << 1000 << 6 << true << QMargins() << QRect(350, 0, 300, 50)
                                       << QRect(350, 56, 300, 50) << 5 * 50 + 4 * 6;
        QTest::newRow("single column, narrow") << 200 << 6 << true << QMargins() << QRect(0, 0, 200, 50)
                                               << QRect(0, 56, 200, 50) << 5 * 50 + 4 * 6;
    }
    void tileGridMetrics()
    {
        QFETCH(int, width);
        QFETCH(int, gap);
        QFETCH(bool, single);
        QFETCH(QMargins, margins);
        QFETCH(QRect, first);
        QFETCH(QRect, second);
        QFETCH(int, height);
        KeyedTileGrid grid(makeRow(), {},
                           {.maxTileWidth = 300, .tileHeight = 50, .margins = margins, .gap = gap, .singleColumn = single});
        grid.resize(width, 100);
        grid.sync(records(1, 5));
        QCOMPARE(grid.rows().size(), 5);
        QCOMPARE(grid.rowFor("1")->geometry(), first);
        QCOMPARE(grid.rowFor("2")->geometry(), second);
        QCOMPARE(grid.heightForWidth(width), height);
    }
};

TV_TEST_MAIN(KeyedRowsGrowthTest)
#include "test_keyed_rows_growth.moc"
