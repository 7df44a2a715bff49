/*
 * Cleans a daily publish schedule and judges whether it can run. normalised() lays a given map
 * over the defaults; check() derives the daily window in seconds, the number of articles that fit
 * into it and a Verdict. Nothing here keeps state or changes its argument, so the caller has to
 * show the message and store a lowered maximum itself.
 */
#include "articles/PublishSchedule.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace publishschedule {

namespace {

QString numberText(double v)
{
    return QString::number(v, 'g', 12);
}

Verdict refusal(const QString& message, bool asError = false)
{
    return Verdict{.runs = false, .message = message, .asError = asError};
}

} // namespace

Json defaults()
{
    return Json{{"open", false}, {"start_time", "00:00"}, {"end_time", "23:59"}, {"every", 3}, {"max", 10}};
}

Json normalised(const Json& cron)
{
    Json c = defaults();
    c["open"] = boolOf(cron, "open");
    c["start_time"] = textOf(cron, "start_time", "00:00");
    c["end_time"] = textOf(cron, "end_time", "23:59");
    if (const Json* every = json::find(cron, "every"))
        c["every"] = intervalValue(*every);
    if (const Json* max = json::find(cron, "max"))
        c["max"] = json::toInt(*max) ? Json(*json::toInt(*max)) : *max;
    return c;
}

Json intervalValue(const Json& v)
{
    if (auto r = json::toReal(v)) {
        // 3.0 becomes the integer 3, while 2.5 stays real. The 1e12 bound keeps the cast inside
        // int64.
        if (std::isfinite(*r) && *r == std::floor(*r) && std::fabs(*r) < 1e12)
            return std::int64_t(*r);
        return *r;
    }
    return v;
}

int parseClockToSeconds(const QString& text)
{
    // "08:30" gives 8 * 3600 + 30 * 60 = 30600. Ranges are not checked here, so check() matches
    // the clock pattern first.
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return 0;
    return parts[0].trimmed().toInt() * 3600 + parts[1].trimmed().toInt() * 60;
}

Verdict check(const Json& cron)
{
    static const QRegularExpression clock(QStringLiteral("^([01]?\\d|2[0-3]):[0-5]\\d$"));
    const QString start = qtextOf(cron, "start_time");
    const QString end = qtextOf(cron, "end_time");
    if (!clock.match(start).hasMatch())
        return refusal(QStringLiteral("请输入正确的开始时间格式：00:00"));
    if (!clock.match(end).hasMatch())
        return refusal(QStringLiteral("请输入正确的结束时间格式：23:59"));
    const int window = parseClockToSeconds(end) - parseClockToSeconds(start);
    if (window <= 0)
        return refusal(QStringLiteral("结束时间应该晚于开始时间"), true);
    // Every divisor is checked first: an interval of 0, below 0 or not a number can come from a stored schedule
    // or a caller's map.
    const Json* everyValue = json::find(cron, "every");
    const std::optional<double> every = everyValue ? json::toReal(*everyValue) : std::nullopt;
    if (!every || !std::isfinite(*every) || *every <= 0)
        return refusal(QStringLiteral("最少间隔应大于0"));
    // A window of 600 seconds with an interval of 15 minutes needs 900 and is refused, naming 10
    // minutes as the limit.
    if (window < *every * 60)
        return refusal(QStringLiteral("最少间隔时间请不要超过") + QString::number(window / 60) + QStringLiteral("分钟"),
                       true);
    // Rounded down: 08:00 to 10:00 at 50 minutes is 7200 / 50 / 60 = 2.4, so 2 articles fit.
    const std::int64_t cap = std::int64_t(std::floor(window / *every / 60));
    if (cap < 1)
        return refusal({});
    const Json* maxValue = json::find(cron, "max");
    const std::optional<std::int64_t> max = maxValue ? json::toInt(*maxValue) : std::nullopt;
    // A day of no articles (or fewer) is no schedule.
    if (!max || *max < 1)
        return refusal(QStringLiteral("每天发布数量应大于0"));
    Verdict v{.runs = true};
    // The schedule still runs: with a cap of 2 and a maximum of 10, loweredMax carries 2 beside
    // the notice.
    if (*max > cap) {
        v.message = QStringLiteral("如果最少间隔") + numberText(*every) + QStringLiteral("分钟发1篇文章，那么最多发布数不能超过")
            + QString::number(cap) + QStringLiteral("篇/天");
        v.loweredMax = cap;
    }
    return v;
}

} // namespace publishschedule
