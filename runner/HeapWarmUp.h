#pragma once

#include <cstddef>
#include <thread>

namespace runner {

// The heap the first picture builds on, grown once at start and its pages made present by a thread of its own:
// each first touch of a fresh page costs the UI thread microseconds (more on a virtual machine), and the start
// touches a few thousand (the style sheet's parse, the first page's widgets, the window's picture). Large blocks
// the heap has room for come from it rather than from mappings of their own, so the window's picture lands in
// pages already present too.
class HeapWarmUp {
public:
    // Grows the heap by about `bytes` (call before any other thread allocates) and starts the thread.
    explicit HeapWarmUp(std::size_t bytes);
    ~HeapWarmUp(); // joins the thread
    HeapWarmUp(const HeapWarmUp&) = delete;
    HeapWarmUp& operator=(const HeapWarmUp&) = delete;

    // The range the thread makes present: empty when the heap did not grow (another allocator, the blocks
    // mapped apart) or the system cannot.
    char* begin() const { return begin_; }
    char* end() const { return end_; }
    // Waits for the thread; whether its pages were made present.
    bool wait();

private:
    char* begin_ = nullptr;
    char* end_ = nullptr;
    bool done_ = false;
    std::thread thread_;
};

} // namespace runner
