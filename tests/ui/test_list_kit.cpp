// The list kit: KeyedRows keeps each record's row (and what it holds) across syncs; RecordTableModel merges a
// refresh by id and announces only the rows that changed.
#include "ui/KeyedRows.h"
#include "ui/RecordTableModel.h"

#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>
#include "support/TestMain.h"

namespace {

Json j(const char* text)
{
    return Json::parse(text);
}

// A row holding a live thing of its own: an editor with focus and typed text.
struct ListKitRow : QLineEdit {
    explicit ListKitRow(const Json& rec) { setRecord(rec); }
    void setRecord(const Json& rec)
    {
        name = qtextOf(rec, "name");
        ++updates;
    }
    QString name;
    int updates = 0;
};

QStringList listKitNames(const KeyedRows& rows)
{
    QStringList out;
    for (QWidget* w : rows.rows())
        out << static_cast<ListKitRow*>(w)->name;
    return out;
}

QStringList ids(const RecordTableModel& m)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << QString::fromStdString(m.idAt(r));
    return out;
}

// Counts its paints; its look depends on a stamp the test sets.
struct CountingDelegate : CardDelegate {
    CountingDelegate() : CardDelegate(40) {}
    mutable int painted = 0;
    quint64 stamp = 0;
    bool animated = false;
    void paintCard(QPainter* p, const QRect& r, const Json& rec, const QStyleOptionViewItem&) const override
    {
        ++painted;
        p->drawText(r, qtextOf(rec, "name"));
    }
    quint64 cardStamp(const Json&, const QStyleOptionViewItem&) const override { return stamp; }
    bool cacheable(const Json&) const override { return !animated; }
    mutable int live = 0;
    void paintLive(QPainter*, const QRect&, const Json&) const override { ++live; }
};

} // namespace

class ListKitTest : public QObject {
    Q_OBJECT
private slots:
    void keyedRowsKeepIdentity()
    {
        int made = 0;
        KeyedRows rows([&](const Json& r) { ++made; return new ListKitRow(r); },
                       [](QWidget* w, const Json& r) { static_cast<ListKitRow*>(w)->setRecord(r); });
        rows.resize(300, 300);
        rows.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rows));
        rows.sync(j(R"([{"id":1,"name":"a"},{"id":2,"name":"b"},{"id":3,"name":"c"}])"));
        QCOMPARE(made, 3);
        QCOMPARE(listKitNames(rows), (QStringList{"a", "b", "c"}));

        // The row of id 2 is being typed in.
        auto* two = static_cast<ListKitRow*>(rows.rowFor("2"));
        two->setFocus();
        two->setText("typing");
        QTRY_VERIFY(two->hasFocus());
        QPointer<QWidget> one = rows.rowFor("1");

        // A refresh: 1 is gone, 2 changed its name, 3 is the same, 4 is new, and the order changed.
        rows.sync(j(R"([{"id":4,"name":"d"},{"id":2,"name":"B"},{"id":3,"name":"c"}])"));
        QCOMPARE(made, 4);
        QCOMPARE(rows.rowFor("2"), two);
        QVERIFY(two->hasFocus());
        QCOMPARE(two->text(), QString("typing"));
        QCOMPARE(two->updates, 2);                                       // told once about its new record
        QCOMPARE(static_cast<ListKitRow*>(rows.rowFor("3"))->updates, 1); // unchanged: not told
        QCOMPARE(listKitNames(rows), (QStringList{"d", "B", "c"}));
        QVERIFY(!rows.rowFor("1"));
        QTRY_VERIFY(!one); // deleted later
        // Laid out in the records' order.
        QTRY_VERIFY(rows.rowFor("4")->y() < rows.rowFor("2")->y());
        QTRY_VERIFY(rows.rowFor("2")->y() < rows.rowFor("3")->y());
    }

    void keyedRowsOddRecords()
    {
        KeyedRows rows([](const Json& r) { return new ListKitRow(r); });
        // Not a list, repeated ids, records without an id (kept by position).
        rows.sync(j(R"({"id":1})"));
        QCOMPARE(rows.count(), 0);
        rows.sync(j(R"([{"id":1,"name":"a"},{"id":1,"name":"again"},{"name":"x"},7])"));
        QCOMPARE(listKitNames(rows), (QStringList{"a", "x", ""}));
        rows.sync(Json::array());
        QCOMPARE(rows.count(), 0);
    }

    // Painted cards are kept by revision: it must follow its row through moves and change exactly with the record.
    void revisionsFollowRecords()
    {
        RecordTableModel m({{.key = "name"}});
        m.merge(j(R"([{"id":1,"name":"a"},{"id":2,"name":"b"},{"id":3,"name":"c"}])"));
        const quint64 r1 = m.revision(0), r2 = m.revision(1), r3 = m.revision(2);
        QVERIFY(r1 && r2 && r3 && r1 != r2 && r2 != r3);
        m.merge(j(R"([{"id":1,"name":"a"},{"id":2,"name":"b"},{"id":3,"name":"c"}])"));
        QCOMPARE(m.revision(1), r2);
        // 3 moves to the top unchanged, 2 changes, 4 is new.
        m.merge(j(R"([{"id":3,"name":"c"},{"id":1,"name":"a"},{"id":2,"name":"B"},{"id":4,"name":"d"}])"));
        QCOMPARE(m.revision(m.rowOf("3")), r3);
        QCOMPARE(m.revision(m.rowOf("1")), r1);
        QVERIFY(m.revision(m.rowOf("2")) != r2);
        QVERIFY(m.revision(m.rowOf("4")) > r3);
        m.append(j(R"([{"id":1,"name":"A"}])"));
        QVERIFY(m.revision(m.rowOf("1")) != r1);
        QCOMPARE(m.revision(99), quint64(0));
        m.clear();
        QCOMPARE(m.revision(0), quint64(0));
    }

    void cardsPaintedOncePerLook()
    {
        RecordTableModel m({{.key = "name"}});
        m.merge(j(R"([{"id":1,"name":"a"}])"));
        CountingDelegate d;
        QStyleOptionViewItem opt;
        opt.rect = QRect(0, 0, 200, 40);
        QImage target(200, 40, QImage::Format_ARGB32_Premultiplied);
        auto paint = [&] {
            QPainter p(&target);
            d.paint(&p, opt, m.index(0, 0));
        };
        paint();
        paint();
        QCOMPARE(d.painted, 1);           // the second is a copy
        QCOMPARE(d.live, 2);              // what moves is drawn over each copy
        d.stamp = 1;                       // e.g. ticked
        paint();
        QCOMPARE(d.painted, 2);
        m.merge(j(R"([{"id":1,"name":"b"}])")); // the record changed
        paint();
        QCOMPARE(d.painted, 3);
        opt.rect = QRect(0, 0, 180, 40);   // another size
        paint();
        QCOMPARE(d.painted, 4);
        d.animated = true;                 // never cached
        paint();
        paint();
        QCOMPARE(d.painted, 6);
    }

    void modelMergeAnnouncesOnlyChangedRows()
    {
        RecordTableModel m({{.key = "name", .header = "名称"}, {.key = "status", .header = "状态"}});
        m.merge(j(R"([{"id":1,"name":"a","status":0},{"id":2,"name":"b","status":0},{"id":3,"name":"c","status":0}])"));
        QCOMPARE(m.rowCount(), 3);
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);

        // The same list again: nothing at all.
        m.merge(j(R"([{"id":1,"name":"a","status":0},{"id":2,"name":"b","status":0},{"id":3,"name":"c","status":0}])"));
        QCOMPARE(changed.count(), 0);

        // Only row 2 changed.
        m.merge(j(R"([{"id":1,"name":"a","status":0},{"id":2,"name":"b","status":1},{"id":3,"name":"c","status":0}])"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed[0][0].value<QModelIndex>().row(), 1);
        QCOMPARE(changed[0][1].value<QModelIndex>().row(), 1);
        QCOMPARE(m.data(m.index(1, 1), Qt::DisplayRole).toString(), QString("1"));
        QCOMPARE(reset.count(), 0);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(removed.count(), 0);
    }

    void modelMergeMovesInsertsAndRemoves()
    {
        RecordTableModel m(std::vector<RecordTableModel::Column>{{.key = "name", .header = "名称"}});
        m.merge(j(R"([{"id":1,"name":"a"},{"id":2,"name":"b"},{"id":3,"name":"c"},{"id":4,"name":"d"}])"));
        QPersistentModelIndex three = m.index(2, 0);
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
        m.merge(j(R"([{"id":3,"name":"c"},{"id":5,"name":"e"},{"id":1,"name":"A"}])"));
        QCOMPARE(ids(m), (QStringList{"3", "5", "1"}));
        QCOMPARE(reset.count(), 0);
        QCOMPARE(changed.count(), 1); // 1 renamed; 3 moved but unchanged
        QCOMPARE(three.row(), 0);     // a kept row's index follows it
        QCOMPARE(m.record(2)["name"], Json("A"));
        QCOMPARE(m.rowOf("5"), 1);
        QCOMPARE(m.rowOf("2"), -1);
    }

    void modelAppendAndOddInput()
    {
        RecordTableModel m(std::vector<RecordTableModel::Column>{
            {.key = "name", .header = "名称", .format = [](const Json& r) { return qtextOf(r, "name").toUpper(); }}});
        m.merge(j(R"([{"id":1,"name":"a"}])"));
        m.append(j(R"([{"id":1,"name":"a2"},{"id":2,"name":"b"},{"id":2,"name":"dup"},{"name":"no id"},"x"])"));
        QCOMPARE(ids(m), (QStringList{"1", "2"}));
        QCOMPARE(m.data(m.index(0, 0), Qt::DisplayRole).toString(), QString("A2"));
        QCOMPARE(m.data(m.index(0, 0), RecordTableModel::IdRole).toString(), QString("1"));
        QVERIFY(m.record(99).is_object()); // out of range: an empty record, never a crash
        m.merge(j(R"("not a list")"));
        QCOMPARE(m.rowCount(), 0);
    }
};

TV_TEST_MAIN(ListKitTest)
#include "test_list_kit.moc"
