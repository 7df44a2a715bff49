// Selection: what a list's ticks send for its bulk actions, and that nothing ever stands for "all" by accident.
#include "core/Selection.h"

#include <QtTest>
#include "support/TestMain.h"

namespace {

// Checks the two modes of a selection and what each sends: single ticks in check_ids, or check_all
// with its exceptions in uncheck_ids. The wire tests bring a Selection into some state, let
// addTo() write its three fields into a JSON object and compare the dumped text, so field order
// and the type of the ids count too. The state comes either from a script of steps run by apply(),
// which lets a data row hold a whole course of clicks, or from a filter object read by
// fromFilter().
Json j(const char* text)
{
    return Json::parse(text);
}

// Applies a script of steps: "t:7" toggles id 7, "a" toggles all, "c" clears, "k:word" searches a keyword,
// "r:[ids]" retains the listed records.
void apply(Selection& s, const QStringList& steps)
{
    for (const QString& step : steps) {
        // Everything after the first colon: "7" for "t:7", and empty text for a step without one,
        // such as "a".
        const QString arg = step.section(u':', 1);
        if (step.startsWith("t:"))
            s.toggle(arg.toStdString());
        else if (step == "a")
            s.toggleAll();
        else if (step == "c")
            s.clear();
        else if (step.startsWith("k:"))
            s.setSearchedKeyword(arg);
        else if (step.startsWith("r:")) {
            // "r:2,3" becomes two records with the numeric ids 2 and 3. The "t:" steps pass their
            // ids as text, so retain() has to match "2" with 2.
            Json records = Json::array();
            for (const QString& id : arg.split(u',', Qt::SkipEmptyParts))
                records.push_back(Json{{"id", id.toInt()}});
            s.retain(records);
        }
    }
}

} // namespace

class SelectionTest : public QObject {
    Q_OBJECT
private slots:
    void wireForm_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("wire");
        QTest::addColumn<bool>("empty");
        // The count for a list of 10 records: single ticks are counted as they are, while all with
        // two exceptions gives 10 - 2 = 8.
        QTest::addColumn<int>("countOf10");

        QTest::newRow("nothing") << QStringList{} << R"({"check_all":false,"check_ids":[],"uncheck_ids":[]})" << true << 0;
        // The ids go out in the order of ticking, 7 before 3, and are not sorted.
        QTest::newRow("two ticked in order") << QStringList{"t:7", "t:3"}
                                             << R"({"check_all":false,"check_ids":[7,3],"uncheck_ids":[]})" << false << 2;
        QTest::newRow("tick and untick") << QStringList{"t:7", "t:3", "t:7"}
                                         << R"({"check_all":false,"check_ids":[3],"uncheck_ids":[]})" << false << 1;
        // The earlier tick on 7 is forgotten; it does not turn into an exception.
        QTest::newRow("all drops single ticks") << QStringList{"t:7", "a"}
                                                << R"({"check_all":true,"check_ids":[],"uncheck_ids":[]})" << false << 10;
        // While all is on, a toggle works the other way round and adds the id to the exceptions.
        QTest::newRow("all with exceptions") << QStringList{"a", "t:4", "t:5"}
                                             << R"({"check_all":true,"check_ids":[],"uncheck_ids":[4,5]})" << false << 8;
        QTest::newRow("all twice is nothing") << QStringList{"a", "a"}
                                              << R"({"check_all":false,"check_ids":[],"uncheck_ids":[]})" << true << 0;
        // With an exception present, toggling all fills the selection up again instead of clearing
        // it; compare the row above, where nothing was excepted.
        QTest::newRow("all again after exceptions is all") << QStringList{"a", "t:4", "a"}
                                                           << R"({"check_all":true,"check_ids":[],"uncheck_ids":[]})" << false << 10;
        // Taking off the last tick leaves check_all false, so an action sent now names no record.
        QTest::newRow("unticking every single tick is empty") << QStringList{"t:1", "t:1"}
                                                              << R"({"check_all":false,"check_ids":[],"uncheck_ids":[]})" << true << 0;
        // Record 1 is no longer listed and loses its tick; record 3 is listed but gains none.
        QTest::newRow("retain drops ticks of rows gone") << QStringList{"t:1", "t:2", "r:2,3"}
                                                         << R"({"check_all":false,"check_ids":[2],"uncheck_ids":[]})" << false << 1;
        // Record 9 is not among the retained rows, yet its exception stays: without it, check_all
        // would include that record again. The count is 10 - 1 = 9.
        QTest::newRow("retain keeps all and its exceptions") << QStringList{"a", "t:9", "r:1"}
                                                             << R"({"check_all":true,"check_ids":[],"uncheck_ids":[9]})" << false << 9;
        // A tick made under the old search would otherwise go along with an action on a list that
        // may not show it.
        QTest::newRow("a new search starts over") << QStringList{"t:1", "k:shop"}
                                                  << R"({"check_all":false,"check_ids":[],"uncheck_ids":[]})" << true << 0;
        QTest::newRow("the same search keeps the ticks") << QStringList{"k:shop", "t:1", "k:shop"}
                                                         << R"({"check_all":false,"check_ids":[1],"uncheck_ids":[]})" << false << 1;
        // Clearing also leaves the all mode, not just the exceptions.
        QTest::newRow("clear") << QStringList{"a", "t:1", "c"}
                               << R"({"check_all":false,"check_ids":[],"uncheck_ids":[]})" << true << 0;
        // The choice is made for each id by itself: "5" is sent as a number beside "ab12", which
        // is not one.
        QTest::newRow("text ids stay text") << QStringList{"t:ab12", "t:5"}
                                            << R"({"check_all":false,"check_ids":["ab12",5],"uncheck_ids":[]})" << false << 2;
    }
    void wireForm()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, wire);
        QFETCH(bool, empty);
        QFETCH(int, countOf10);
        Selection s;
        apply(s, steps);
        Json args = Json::object();
        s.addTo(args);
        QCOMPARE(QString::fromStdString(args.dump()), wire);
        QCOMPARE(s.isEmpty(), empty);
        QCOMPARE(int(s.count(10)), countOf10);
    }

    void addToKeepsTheCallersFieldsFirst()
    {
        Selection s;
        s.toggle(std::string("2"));
        Json args = j(R"({"tap":"all","gid":0})");
        s.addTo(args);
        // The three fields are added behind those already there, and the comparison relies on the
        // JSON object keeping its order of insertion. The id toggled as text goes out as the
        // number 2.
        QCOMPARE(QString::fromStdString(args.dump()),
                 QString(R"({"tap":"all","gid":0,"check_all":false,"check_ids":[2],"uncheck_ids":[]})"));
    }

    void isSelectedFollowsTheMode()
    {
        Selection s;
        const Json seven = j(R"({"id":7})");
        const Json textSeven = j(R"({"id":"7"})");
        QVERIFY(!s.isSelected(seven));
        s.toggle(seven);
        QVERIFY(s.isSelected(seven));
        QVERIFY(s.isSelected(textSeven)); // "7" and 7 are one record
        s.toggleAll();
        // The same call that ticked record 7 above now makes it an exception, because toggleAll()
        // has changed the mode.
        s.toggle(seven);
        QVERIFY(!s.isSelected(seven));
        // Record 8 was never toggled; it counts as selected through the mode alone.
        QVERIFY(s.isSelected(j(R"({"id":8})")));
        // A record without an id can never be ticked.
        s.clear();
        s.toggle(j(R"({"name":"x"})"));
        QVERIFY(s.isEmpty());
    }

    void fromFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("wire");
        QTest::addColumn<QString>("ticked"); // of the rows 1, 2, 3
        QTest::newRow("nothing") << "{}" << R"({"check_all":false,"check_ids":[],"uncheck_ids":[]})" << "";
        // The wire keeps the filter's order, 3 before 1, while the last column follows the order
        // in which the rows are asked.
        QTest::newRow("ticks, text ids read as numbers") << R"({"check_ids":[3,"1"]})"
                                                         << R"({"check_all":false,"check_ids":[3,1],"uncheck_ids":[]})" << "1,3";
        QTest::newRow("all with exceptions") << R"({"check_all":true,"uncheck_ids":[2]})"
                                             << R"({"check_all":true,"check_ids":[],"uncheck_ids":[2]})" << "1,3";
        // Exceptions have a meaning only together with check_all; read without it, they must not
        // select the remaining rows.
        QTest::newRow("exceptions without all mean nothing") << R"({"check_all":false,"uncheck_ids":[2]})"
                                                             << R"({"check_all":false,"check_ids":[],"uncheck_ids":[]})" << "";
        QTest::newRow("ticks beside exceptions without all") << R"({"check_ids":[1],"uncheck_ids":[2]})"
                                                             << R"({"check_all":false,"check_ids":[1],"uncheck_ids":[]})" << "1";
        // check_all wins over single ticks: the tick on 1 is dropped, its exception stays, and
        // rows 2 and 3 are selected.
        QTest::newRow("ticks beside all are dropped") << R"({"check_all":true,"check_ids":[1],"uncheck_ids":[1]})"
                                                      << R"({"check_all":true,"check_ids":[],"uncheck_ids":[1]})" << "2,3";
        // The second 2 must be ignored; toggling the ids one after another would take the tick off
        // again. An empty id is left out.
        QTest::newRow("repeats and blanks") << R"({"check_ids":[2,2,""]})"
                                            << R"({"check_all":false,"check_ids":[2],"uncheck_ids":[]})" << "2";
        // A list in place of the filter object gives an empty selection, not an error.
        QTest::newRow("not a map") << "[1]" << R"({"check_all":false,"check_ids":[],"uncheck_ids":[]})" << "";
    }
    void fromFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QString, wire);
        QFETCH(QString, ticked);
        const Selection s = Selection::fromFilter(j(filter.toUtf8().constData()));
        Json args = Json::object();
        s.addTo(args);
        QCOMPARE(QString::fromStdString(args.dump()), wire);
        QStringList on;
        for (const char* id : {"1", "2", "3"})
            if (s.isSelected(std::string(id)))
                on << id;
        QCOMPARE(on.join(','), ticked);
        // The searched keyword is restored from the filter as well; this check does not depend on
        // the row.
        QCOMPARE(Selection::fromFilter(j(R"({"keyword":"shop"})")).keyword(), QString("shop"));
    }

    void setAllIsTheBox()
    {
        Selection s;
        s.setAll(true);
        QVERIFY(s.isAll());
        s.toggle(std::string("4"));
        // One exception ends isAll(), while checkAll() stays true, since it tells the mode and not
        // whether the selection is complete.
        QVERIFY(!s.isAll());
        QVERIFY(s.checkAll());
        // Unlike toggleAll(), this names the wanted state: true drops the exception on 4, and a
        // repeated true would not switch all off.
        s.setAll(true);
        QVERIFY(s.isAll());
        s.setAll(false);
        QVERIFY(s.isEmpty());
    }

    void keywordIsTheSearchedOne()
    {
        Selection s;
        s.setSearchedKeyword("shop");
        QCOMPARE(s.keyword(), QString("shop"));
    }
};

TV_TEST_GUILESS_MAIN(SelectionTest)
#include "test_selection.moc"
