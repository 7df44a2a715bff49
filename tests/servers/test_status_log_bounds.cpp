// Big status frames: the card keeps the end of a long log (as much as its view shows) and drops a frame past the
// size bound, keeping what it showed.
#include "servers/ServerStatusCard.h"
#include "support/TestEnv.h"

#include <QRegularExpression>
#include <QtTest>
#include "support/TestMain.h"

namespace {

// Shared by both tests: applyStatusFrame and the card get the same record, so their results can be
// compared.
const Json kServer{{"id", 7}, {"name", "10.0.0.7"}, {"port", 22}, {"cpu", 4}, {"bt_status", 1}, {"panel_name", "bt"}};

// The newline goes before each line but the first, so there is no trailing one. Splitting lines(3)
// on '\n' gives exactly 3 pieces, which is what the line counts in the test rely on.
std::string lines(int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += (i ? "\n" : "") + std::string("line ") + std::to_string(i);
    return out;
}

// dump() escapes the content, so a newline takes two characters in the frame though it is one byte
// in the log.
QString logFrame(const std::string& content)
{
    return QString::fromStdString(Json{{"logs", {{"title", "面板日志"}, {"content", content}}}}.dump());
}

QString messageFrame(const std::string& msg)
{
    return QString::fromStdString(Json{{"system", {{"msg", msg}}}}.dump());
}

// piece is counted in bytes: "中" is three in UTF-8, so 300,000 of them reserve 900,000 bytes.
std::string repeated(const std::string& piece, int times)
{
    std::string out;
    out.reserve(piece.size() * size_t(times));
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

class StatusLogBoundsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testenv::isolate(); }
    void keepsTheEndOfALongLog_data();
    void keepsTheEndOfALongLog();
    void dropsAFramePastTheBound_data();
    void dropsAFramePastTheBound();
};

void StatusLogBoundsTest::keepsTheEndOfALongLog_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<int>("keptLines");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QString>("lastLine");
    QTest::newRow("short log: whole") << logFrame(lines(3)) << 3 << "line 0" << "line 2";
    QTest::newRow("5,000 lines: the last ones")
        << logFrame(lines(5000)) << kStatusLogLines << QString("line %1").arg(5000 - kStatusLogLines) << "line 4999";
    // 200 long lines, past the byte bound: the last bytes, from a line start.
    const std::string longLine(1000, 'x');
    std::string wide;
    for (int i = 0; i < kStatusLogLines; ++i)
        wide += (i ? "\n" : "") + std::to_string(i) + longLine;
    // A kept line is a three-digit number, 1,000 x's and a newline: 3 + 1000 + 1 = 1004 bytes. The
    // division rounds down because a line that fits only in part is not kept.
    const int wideKept = int(kStatusLogBytes / 1004);
    QTest::newRow("long lines: the last bytes") << logFrame(wide) << wideKept
                                                << QString::fromStdString(std::to_string(kStatusLogLines - wideKept) + longLine)
                                                << QString::fromStdString(std::to_string(kStatusLogLines - 1) + longLine);
    // One line of 300,000 characters: its end, never half a character.
    const std::string han = repeated("中", 300'000) + "完";
    // The empty first line is a marker: it sends the test to the branch that checks how the text
    // ends, as the place of the cut depends on the byte bound.
    QTest::newRow("one long message: its end") << messageFrame(han) << 1 << QString() << QString();
}

void StatusLogBoundsTest::keepsTheEndOfALongLog()
{
    QFETCH(QString, frame);
    QFETCH(int, keptLines);
    QFETCH(QString, firstLine);
    QFETCH(QString, lastLine);
    ServerStatusCardState state;
    QVERIFY(applyStatusFrame(state, kServer, frame));
    const std::string content = textOf(state.logEntry, "content");
    // content is UTF-8, so this compares bytes with bytes, not characters.
    QVERIFY(content.size() <= size_t(kStatusLogBytes));
    const QStringList kept = QString::fromStdString(content).split('\n');
    QCOMPARE(kept.size(), keptLines);
    if (!firstLine.isEmpty()) {
        QCOMPARE(kept.first(), firstLine);
        QCOMPARE(kept.last(), lastLine);
    } else {
        QVERIFY(kept.first().endsWith(QStringLiteral("中中完")));
        // A cut inside the three bytes of "中" would leave stray bytes, which fromStdString turns
        // into the replacement character.
        QVERIFY(!kept.first().contains(QChar::ReplacementCharacter));
    }

    // The card shows what the state kept.
    ServerStatusCard card(kServer, {});
    card.handleFrame(frame);
    QVERIFY(card.showsLog());
    QCOMPARE(card.logText(), QString::fromStdString(content));
}

void StatusLogBoundsTest::dropsAFramePastTheBound_data()
{
    QTest::addColumn<QString>("frame");
    // The content alone is 11,888,889 characters: 5,000,000 for "line ", 5,888,890 digits and
    // 999,999 newlines.
    QTest::newRow("1,000,000-line log") << logFrame(lines(1'000'000));
    QTest::newRow("4-million-character message") << messageFrame(std::string(4'000'000, 'm'));
}

void StatusLogBoundsTest::dropsAFramePastTheBound()
{
    QFETCH(QString, frame);
    ServerStatusCard card(kServer, {});
    // A small frame goes in first, so that the later comparison can tell a kept log from an empty
    // one.
    card.handleFrame(logFrame("before"));
    QCOMPARE(card.logText(), QStringLiteral("before"));
    // This must come before the call that warns. The test fails if no such warning arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("status frame of \\d+ characters .* was dropped"));
    card.handleFrame(frame);
    QCOMPARE(card.logText(), QStringLiteral("before"));
    ServerStatusCardState state;
    // The expectation above was used up by one warning, so the second call needs its own.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("status frame of \\d+ characters .* was dropped"));
    QVERIFY(!applyStatusFrame(state, kServer, frame));
}

TV_TEST_MAIN(StatusLogBoundsTest)
#include "test_status_log_bounds.moc"
