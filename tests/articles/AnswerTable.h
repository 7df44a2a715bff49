#pragma once
// The answer each backend method gives now, for tests that change an answer half way: a later answer replaces
// the earlier one (the test backend's own script queues them instead).
#include "support/TestBackend.h"

#include <QHash>

class AnswerTable {
public:
    void set(const QByteArray& method, const Json& reply) { answers_[method] = TestBackend::json(reply); }
    void set(const QByteArray& method, const TestBackend::Answer& a) { answers_[method] = a; }
    void clear() { answers_.clear(); }
    // Makes the backend consult the table first; methods it does not name fall through to the script.
    void install(TestBackend& backend)
    {
        backend.handler = [this](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
            auto it = answers_.find(r.method());
            if (it == answers_.end())
                return std::nullopt;
            return *it;
        };
    }

private:
    QHash<QByteArray, TestBackend::Answer> answers_;
};
