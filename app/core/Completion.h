#pragma once
// A one-shot result that coroutines can co_await: the page a navigator pushed, the sheet a dialog opener
// showed. The waiter is resumed from the event loop, never from inside the code that completes it, so a page or
// sheet that completes in its destructor or a signal handler is not re-entered.
#include <QCoreApplication>
#include <QTimer>
#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

template <typename T> class Completion {
    struct State {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    Completion() : state_(std::make_shared<State>()) {}

    // The first value wins; later ones are ignored.
    void complete(T value) const
    {
        if (state_->value)
            return;
        state_->value = std::move(value);
        for (std::coroutine_handle<> h : std::exchange(state_->waiters, {}))
            QTimer::singleShot(0, QCoreApplication::instance(), [h] { h.resume(); });
    }
    bool isDone() const { return state_->value.has_value(); }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        T await_resume() { return *state->value; }
    };
    Awaiter operator co_await() const { return Awaiter{state_}; }

private:
    std::shared_ptr<State> state_;
};
