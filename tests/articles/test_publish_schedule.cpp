// The daily publish schedule's rules on their own: each refusal with its text, the lowered maximum, and the
// clock and interval readings.
#include "articles/PublishSchedule.h"

#include <QtTest>
#include "support/TestMain.h"

// Qt Test runs the private slots as tests. It pairs refusals_data() with refusals() by name and
// runs refusals() once per row, so the two must be renamed together.
class PublishScheduleTest : public QObject {
    Q_OBJECT

private slots:
    void refusals_data();
    void refusals();
    void readings();
};

void PublishScheduleTest::refusals_data()
{
    QTest::addColumn<QString>("cron");
    QTest::addColumn<bool>("runs");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("asError");
    QTest::addColumn<int>("loweredMax"); // -1: none
    // The interval and maximum are taken as Json so that a row can pass a number, a fraction or
    // text such as "7" or "abc" through the same builder.
    auto c = [](const char* start, const char* end, Json every, Json max) {
        return QString::fromStdString(
            Json{{"start_time", start}, {"end_time", end}, {"every", every}, {"max", max}}.dump());
    };
    QTest::newRow("whole day") << c("00:00", "23:59", 3, 100) << true << "" << false << -1;
    // A 60 minute window at 3 minutes holds 60 / 3 = 20 articles, exactly the maximum given, so
    // nothing is lowered and no message appears.
    QTest::newRow("one-digit hour") << c("8:00", "9:00", 3, 20) << true << "" << false << -1;
    // 60 / 7 is 8.57, and the part article is dropped: the maximum 10 becomes 8. The schedule
    // still runs, so this message is a notice and not a refusal.
    QTest::newRow("cap lowers the maximum") << c("08:00", "09:00", 7, 10) << true
                                            << "如果最少间隔7分钟发1篇文章，那么最多发布数不能超过8篇/天" << false << 8;
    QTest::newRow("fractional interval") << c("08:00", "09:00", 2.5, 30) << true
                                         << "如果最少间隔2.5分钟发1篇文章，那么最多发布数不能超过24篇/天" << false << 24;
    QTest::newRow("interval as text") << c("08:00", "09:00", "7", 10) << true
                                      << "如果最少间隔7分钟发1篇文章，那么最多发布数不能超过8篇/天" << false << 8;
    QTest::newRow("short start") << c("8:3", "23:59", 3, 10) << false << "请输入正确的开始时间格式：00:00" << false << -1;
    QTest::newRow("hour 24 at the end") << c("00:00", "24:00", 3, 10) << false << "请输入正确的结束时间格式：23:59"
                                        << false << -1;
    QTest::newRow("across midnight") << c("23:00", "01:00", 3, 10) << false << "结束时间应该晚于开始时间" << true << -1;
    QTest::newRow("equal times") << c("08:00", "08:00", 3, 10) << false << "结束时间应该晚于开始时间" << true << -1;
    QTest::newRow("interval 0") << c("00:00", "23:59", 0, 10) << false << "最少间隔应大于0" << false << -1;
    QTest::newRow("negative interval") << c("00:00", "23:59", -5, 10) << false << "最少间隔应大于0" << false << -1;
    QTest::newRow("interval not a number") << c("00:00", "23:59", "abc", 10) << false << "最少间隔应大于0" << false << -1;
    // The figure in the text is the length of the window, 2 minutes, not the interval of 3 that
    // was asked for.
    QTest::newRow("window shorter than the interval") << c("08:00", "08:02", 3, 10) << false
                                                      << "最少间隔时间请不要超过2分钟" << true << -1;
    QTest::newRow("maximum 0") << c("00:00", "23:59", 3, 0) << false << "每天发布数量应大于0" << false << -1;
    QTest::newRow("negative maximum") << c("00:00", "23:59", 3, -2) << false << "每天发布数量应大于0" << false << -1;
    QTest::newRow("maximum not a number") << c("00:00", "23:59", 3, "x") << false << "每天发布数量应大于0" << false << -1;
    QTest::newRow("no interval") << QString(R"({"start_time":"00:00","end_time":"23:59","max":3})") << false
                                 << "最少间隔应大于0" << false << -1;
}

void PublishScheduleTest::refusals()
{
    QFETCH(QString, cron);
    QFETCH(bool, runs);
    QFETCH(QString, message);
    QFETCH(bool, asError);
    QFETCH(int, loweredMax);
    const publishschedule::Verdict v = publishschedule::check(Json::parse(cron.toStdString()));
    QCOMPARE(v.runs, runs);
    QCOMPARE(v.message, message);
    // Rows without a message have nothing to show as an error, so their asError column is a filler
    // and is not compared.
    if (!message.isEmpty())
        QCOMPARE(v.asError, asError);
    // -1 stands for "no lowered maximum", which lets the optional value be compared with a plain
    // int column.
    QCOMPARE(v.loweredMax ? int(*v.loweredMax) : -1, loweredMax);
}

void PublishScheduleTest::readings()
{
    QCOMPARE(publishschedule::parseClockToSeconds("08:30"), 8 * 3600 + 30 * 60);
    QCOMPARE(publishschedule::parseClockToSeconds("8:05"), 8 * 3600 + 5 * 60);
    // Without a colon the text is not read as a clock time, and the result is 0, the same as for
    // midnight.
    QCOMPARE(publishschedule::parseClockToSeconds("0830"), 0);
    QCOMPARE(publishschedule::intervalValue(Json(3.0)), Json(3));
    QCOMPARE(publishschedule::intervalValue(Json(2.5)), Json(2.5));
    QCOMPARE(publishschedule::intervalValue(Json("7")), Json(7));
    QCOMPARE(publishschedule::intervalValue(Json("abc")), Json("abc"));
    // The missing times are filled in and "4" becomes a number, while "x" cannot be read and
    // stays. Comparing the dumped text also fixes the key order.
    const Json n = publishschedule::normalised(Json{{"open", true}, {"every", "4"}, {"max", "x"}});
    QCOMPARE(n.dump(), std::string(R"({"open":true,"start_time":"00:00","end_time":"23:59","every":4,"max":"x"})"));
    QCOMPARE(publishschedule::normalised(Json()), publishschedule::defaults());
}

TV_TEST_MAIN(PublishScheduleTest)
#include "test_publish_schedule.moc"
