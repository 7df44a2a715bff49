#pragma once
// A one-shot result that one coroutine can co_await: the page a navigator pushed, the sheet a dialog opener
// showed. The waiter is resumed from the event loop, never from inside the code that completes it, so a page or
// sheet that completes in its destructor or a signal handler is not re-entered.
#include <QCoreApplication>
#include <QTimer>
#include <coroutine>
#include <memory>
#include <optional>

template <typename T> class Completion {
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };

public:
    Completion() : state_(std::make_shared<State>()) {}

    // The first value wins; later ones are ignored.
    void complete(T value) const
    {
        if (state_->value)
            return;
        state_->value = std::move(value);
        if (auto h = std::exchange(state_->waiter, {}))
            QTimer::singleShot(0, QCoreApplication::instance(), [h] { h.resume(); });
    }
    bool isDone() const { return state_->value.has_value(); }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> h) noexcept { state->waiter = h; }
        T await_resume() { return *state->value; }
    };
    Awaiter operator co_await() const { return Awaiter{state_}; }

private:
    std::shared_ptr<State> state_;
};
