// A stand-in backend library that says when it serves, as the real one does: "start" leaves a mark (or throws
// the reason in TV_FAKE_START_REFUSES, as the real one does for damaged storage), and the callbacks given to
// "whenServing" are called once the test calls "fakeServe" (1 listening, 0 could not), from a thread of its own
// like the real server's.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {
using Callback = void (*)(void*, int);
std::mutex lock;
std::vector<std::pair<Callback, void*>> waiting;
int said = -1; // what fakeServe said last; -1 before
} // namespace

extern "C" __attribute__((visibility("default"))) void start()
{
    if (const char* refused = std::getenv("TV_FAKE_START_REFUSES"))
        throw std::runtime_error(refused);
    if (const char* mark = std::getenv("TV_FAKE_BACKEND_MARK")) {
        if (FILE* f = std::fopen(mark, "w")) {
            std::fputs("library", f);
            std::fclose(f);
        }
    }
}

extern "C" __attribute__((visibility("default"))) void whenServing(Callback done, void* context)
{
    std::unique_lock guard(lock);
    if (said < 0) {
        waiting.emplace_back(done, context);
        return;
    }
    const int listening = said;
    guard.unlock();
    done(context, listening);
}

extern "C" __attribute__((visibility("default"))) void fakeServe(int listening)
{
    std::thread([listening] {
        std::vector<std::pair<Callback, void*>> told;
        {
            std::lock_guard guard(lock);
            said = listening;
            told.swap(waiting);
        }
        for (const auto& [done, context] : told)
            done(context, listening);
    }).join();
}
