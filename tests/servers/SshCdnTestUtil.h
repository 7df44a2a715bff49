#pragma once
// Driving the key pair, CDN account and site import screens: finding widgets, typing into the shared fields,
// the bad replies every page meets.
#include "support/PageFixture.h"
#include "support/UiTestUtil.h"
#include "ui/FormTextField.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>

namespace drive {

using uitest::click;
using uitest::named;
using uitest::sheetCount;
using uitest::typeInto;

inline DialogSheet* topSheet()
{
    DialogLayer* layer = DialogLayer::current();
    return layer && !layer->sheets().isEmpty() ? layer->sheets().last() : nullptr;
}

inline QWidget* withRole(QWidget* root, const char* role, int index = 0)
{
    if (!root)
        return nullptr;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->property("role").toString() == QLatin1String(role) && index-- == 0)
            return w;
    return nullptr;
}

// With SHOTS_DIR set, saves what the window shows (for looking at it, not for checking).
inline void snapshot(QWidget* window, const QString& name)
{
    const QString dir = qEnvironmentVariable("SHOTS_DIR");
    if (dir.isEmpty() || !window)
        return;
    QTest::qWait(400);
    window->grab().save(dir + "/" + name + ".png");
}

inline Json okReply(const Json& fields = Json::object())
{
    Json r = Json::object();
    r["code"] = 0;
    r["msg"] = "";
    for (auto it = fields.begin(); it != fields.end(); ++it)
        r[it.key()] = it.value();
    return r;
}

// The requests of one method, in order.
inline QList<TestBackend::Request> sent(const TestBackend& b, const QByteArray& method)
{
    QList<TestBackend::Request> out;
    for (const auto& r : b.requests)
        if (r.method() == method)
            out << r;
    return out;
}

// The bad replies every page must survive: name, answer, whether the page must show a message.
struct BadReply {
    const char* name;
    TestBackend::Answer answer;
    bool failure;
};

inline QList<BadReply> badReplies(const char* listKey)
{
    Json wrongType = okReply();
    wrongType[listKey] = "many";
    Json scalars = okReply();
    scalars[listKey] = Json::array({1, "x", nullptr, Json::array()});
    return {
        {"not JSON", TestBackend::raw("<html>busy</html>", "text/html"), true},
        {"status 500", TestBackend::raw(R"({"code":0})", "application/json", 500), true},
        {"wrong types", TestBackend::json(wrongType), false},
        {"list of scalars", TestBackend::json(scalars), false},
        {"missing keys", TestBackend::json(Json{{"code", 0}}), false},
        {"code 17", TestBackend::json(signin::failure(17, "请重新初始化")), true},
        {"refused", TestBackend::json(signin::failure(1, "读取失败")), true},
    };
}

inline void addBadReplyRows()
{
    QTest::addColumn<int>("kind");
    const QList<BadReply> rows = badReplies("x");
    for (int i = 0; i < rows.size(); ++i)
        QTest::newRow(rows[i].name) << i;
}

// After the reply: no loading form left, and a message exactly when the reply was a failure.
inline bool settledAfter(bool failure)
{
    if (!QTest::qWaitFor([] { return OverlayLayer::currentForm() != QLatin1String("loading"); }, 10000))
        return false;
    if (failure)
        return QTest::qWaitFor([] {
            const QString form = OverlayLayer::currentForm();
            return (form == QLatin1String("error") || form == QLatin1String("info")) && !OverlayLayer::currentText().isEmpty();
        }, 5000);
    QTest::qWait(50);
    return OverlayLayer::currentForm() != QLatin1String("error");
}

} // namespace drive
