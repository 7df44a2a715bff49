#pragma once
// Small helpers shared by the site page tests: replies, widgets by role, the last request of a method.
#include "support/PageFixture.h"
#include "ui/SharedText.h"

#include <QtTest>

namespace sitetest {

inline Json okReply(Json fields = Json::object())
{
    fields["code"] = 0;
    fields["msg"] = "ok";
    return fields;
}

template <typename T = QWidget> T* byRole(QWidget* root, const char* role)
{
    for (T* w : root->findChildren<T*>())
        if (w->property("role").toString() == QLatin1String(role) && w->isVisible())
            return w;
    return nullptr;
}

template <typename T = QWidget> QList<T*> allByRole(QWidget* root, const char* role)
{
    QList<T*> out;
    for (T* w : root->findChildren<T*>())
        if (w->property("role").toString() == QLatin1String(role) && w->isVisible())
            out << w;
    return out;
}

inline const TestBackend::Request* last(const TestBackend& b, const char* method)
{
    for (qsizetype i = b.requests.size() - 1; i >= 0; --i)
        if (b.requests[i].method() == method)
            return &b.requests[i];
    return nullptr;
}

inline QList<const TestBackend::Request*> all(const TestBackend& b, const char* method)
{
    QList<const TestBackend::Request*> out;
    for (const auto& r : b.requests)
        if (r.method() == method)
            out << &r;
    return out;
}

// Clicks the first visible tappable text with this text inside root.
inline bool tapText(QWidget* root, const QString& text)
{
    for (TextView* t : root->findChildren<TextView*>())
        if (t->isVisible() && t->text() == text && t->isTappable()) {
            QTest::mouseClick(t, Qt::LeftButton);
            return true;
        }
    return false;
}

// The bad replies every page meets: (name, answer).
inline QList<QPair<const char*, TestBackend::Answer>> badAnswers()
{
    QList<QPair<const char*, TestBackend::Answer>> out;
    out.append({"not JSON", TestBackend::raw("<html>oops", "text/html")});
    out.append({"status 500", TestBackend::raw(R"({"code":0})", "application/json", 500)});
    out.append({"code 17", TestBackend::json(signin::failure(17, "后端拒绝"))});
    out.append({"wrong types", TestBackend::json(Json{{"code", 0}, {"file_list", "x"}, {"group_list", 5},
                                                      {"domain_list", "a"}, {"tdk_list", Json{{"a", 1}}},
                                                      {"script", Json::array()}, {"web", 3}})});
    out.append({"missing keys", TestBackend::json(Json{{"code", 0}})});
    out.append({"a list, not a map", TestBackend::json(Json::array({1, 2}))});
    return out;
}

// Opens the route over a plain page, leaves it while its request is still out (the reply comes late), and
// answers whether the window ends without a loading form left up.
inline bool leavesCleanly(signin::SignedIn& f, const QString& route, const Json& args, const QByteArray& method)
{
    const int before = f.backend.count(method);
    auto below = f.window->nav->pushPage(new signin::FramedPage);
    auto page = f.window->nav->push(route, args);
    if (!QTest::qWaitFor([&] { return f.backend.count(method) > before; }, 10000))
        return false;
    f.window->nav->pop();
    QTest::qWait(900); // lets the late reply arrive after the page has gone
    return QTest::qWaitFor([] { return OverlayLayer::currentForm() != QLatin1String("loading"); }, 5000);
}

} // namespace sitetest
