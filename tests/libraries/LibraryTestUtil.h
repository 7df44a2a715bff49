#pragma once
// Small helpers of the library page tests: replies, the requests a backend received, typing into fields, and
// finding buttons and role-marked widgets.
#include "ui/FormTextField.h"
#include "support/TestBackend.h"
#include "support/UiTestUtil.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>
#include <map>

namespace libtest {

inline Json ok(Json extra = Json::object())
{
    extra["code"] = 0;
    extra["msg"] = "ok";
    return extra;
}

inline const TestBackend::Request* last(const TestBackend& b, const char* method)
{
    for (auto it = b.requests.crbegin(); it != b.requests.crend(); ++it)
        if (it->method() == method)
            return &*it;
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

using uitest::type;

inline QPushButton* button(QWidget* sheet, const QString& text)
{
    for (QPushButton* b : sheet->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// The first widget below w with the "role" property, shown as far as w goes.
inline QWidget* byRole(QWidget* w, const char* role)
{
    for (QWidget* c : w->findChildren<QWidget*>())
        if (c->property("role").toString() == role && c->isVisibleTo(w))
            return c;
    return nullptr;
}

// Replies per method, each one set replacing the one before (the backend's own script queues them instead), and
// an optional first look for tests that answer by request.
struct Answers {
    std::map<QByteArray, TestBackend::Answer> byMethod;
    std::function<std::optional<TestBackend::Answer>(const TestBackend::Request&)> first;
    void install(TestBackend& b)
    {
        b.handler = [this](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
            if (first)
                if (auto a = first(r))
                    return a;
            auto it = byMethod.find(r.method());
            if (it == byMethod.end())
                return std::nullopt;
            return it->second;
        };
    }
    void operator()(const QByteArray& method, const Json& reply) { byMethod[method] = TestBackend::json(reply); }
    void operator()(const QByteArray& method, TestBackend::Answer a) { byMethod[method] = std::move(a); }
};

} // namespace libtest
