#pragma once
// Small helpers of the package page tests: list replies, package entries, finding widgets by role.
#include "core/Json.h"
#include "support/TestBackend.h"
#include "support/UiTestUtil.h"

#include <QWidget>
#include <QtTest>

namespace buildingtest {

inline Json listReply(const char* key, const Json& list, std::optional<std::int64_t> total = std::nullopt)
{
    Json r = Json::object();
    r["code"] = 0;
    r["msg"] = "";
    r[key] = list;
    if (total)
        r["total"] = *total;
    return r;
}

inline Json package(const std::string& md5, const std::string& name, const std::string& version = "",
                    const std::string& image = "")
{
    return Json{{"md5", md5}, {"name", name}, {"version", version}, {"image", image}};
}

inline Json packages(int n, const char* prefix = "p", int from = 0)
{
    Json list = Json::array();
    for (int i = from; i < from + n; ++i)
        list.push_back(package(std::string(prefix) + std::to_string(i), std::string(prefix) + " " + std::to_string(i),
                               i % 2 ? "1.0." + std::to_string(i) : ""));
    return list;
}

template <typename T = QWidget> QList<T*> withRole(QWidget* root, const QString& role)
{
    QList<T*> out;
    for (T* w : root->findChildren<T*>())
        if (w->property("role").toString() == role)
            out << w;
    return out;
}

using uitest::click;

// An "add" tile's icon and text side by side on the tile's middle line, the pair centred in the tile.
inline void verifyAddTileCentred(QWidget* tile)
{
    QVERIFY(tile);
    auto* plus = tile->findChild<QWidget*>("addIcon");
    auto* label = tile->findChild<QWidget*>("addLabel");
    QVERIFY(plus && label);
    const QRect i(plus->mapTo(tile, QPoint(0, 0)), plus->size());
    const QRect t(label->mapTo(tile, QPoint(0, 0)), label->size());
    QVERIFY(i.right() < t.left());
    QVERIFY(qAbs(i.center().y() - tile->height() / 2) <= 2);
    QVERIFY(qAbs(t.center().y() - tile->height() / 2) <= 2);
    QVERIFY(qAbs((i.left() + t.right()) / 2 - tile->width() / 2) <= 3);
}

// A bad reply for a method: the cases every page test runs through.
enum class Bad { NotJson, Status500, WrongTypes, MissingKeys, Code17, Refused };
} // namespace buildingtest
Q_DECLARE_METATYPE(buildingtest::Bad)
namespace buildingtest {

// The rows of every page's bad-reply table: the kind, and whether the page must show a message for it.
inline void addBadReplyRows(const char* retried)
{
    QTest::addColumn<Bad>("kind");
    QTest::addColumn<bool>("message");
    QTest::newRow("not JSON") << Bad::NotJson << true;
    QTest::newRow("status 500") << Bad::Status500 << true;
    QTest::newRow("wrong types") << Bad::WrongTypes << false;
    QTest::newRow("missing keys") << Bad::MissingKeys << false;
    QTest::newRow(retried) << Bad::Code17 << false;
    QTest::newRow("refused") << Bad::Refused << true;
}

inline TestBackend::Answer badAnswer(Bad kind, const char* listKey)
{
    switch (kind) {
    case Bad::NotJson:
        return TestBackend::raw("<html>oops</html>", "text/html");
    case Bad::Status500:
        return TestBackend::raw("boom", "text/plain", 500);
    case Bad::WrongTypes: {
        Json r = Json::object();
        r["code"] = 0;
        r[listKey] = "not a list";
        r["total"] = "many";
        return TestBackend::json(r);
    }
    case Bad::MissingKeys:
        return TestBackend::json(Json{{"code", 0}});
    case Bad::Code17:
        return TestBackend::raw(R"({"code":17,"msg":"init"})", "application/json");
    case Bad::Refused:
        break;
    }
    return TestBackend::json(Json{{"code", -1}, {"msg", "服务繁忙"}});
}

} // namespace buildingtest
