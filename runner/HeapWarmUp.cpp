#include "runner/HeapWarmUp.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14
#endif

namespace runner {

namespace {

// Made present a piece at a time, lowest first (allocations take the heap's top from its low end), letting the
// UI thread's own mappings (libraries, plug-ins) in between.
constexpr std::size_t kPiece = 512 * 1024;

char* pageDown(char* p)
{
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    return reinterpret_cast<char*>(std::uintptr_t(p) & ~(page - 1));
}

} // namespace

HeapWarmUp::HeapWarmUp(std::size_t bytes)
{
    char* const before = static_cast<char*>(::sbrk(0));
    // A block this large gets a mapping of its own, and freeing it raises the allocator's bar for that to its size
    // (as the allocator does the first time it frees any such block). The same block then comes from the heap,
    // grown in one step, and freed it stays there as the heap's free top: the bar for giving memory back is
    // twice as high. One touch of a page each, where blocks under the first bar would touch one per block.
    // Called through pointers the compiler cannot see through: it may drop an allocation that is only freed.
    static void* (*volatile const allocate)(std::size_t) = std::malloc;
    static void (*volatile const release)(void*) = std::free;
    release(allocate(bytes));
    void* const grown = allocate(bytes);
    release(grown);
    char* const after = static_cast<char*>(::sbrk(0));
    if (!grown || before == reinterpret_cast<char*>(-1) || after <= before)
        return; // another allocator, or the block was mapped apart after all
    // From the block, which may start in what was the heap's top before it grew.
    begin_ = pageDown(std::min(before, static_cast<char*>(grown)));
    end_ = after; // the break is page-aligned
    // Faulting pages in for writing leaves their contents as they are, so it is safe beside the allocations the
    // UI thread makes in the same pages meanwhile.
    thread_ = std::thread([this, b = begin_, e = end_] {
        bool ok = true;
        for (char* p = b; ok && p < e; p += kPiece)
            ok = ::madvise(p, std::min<std::size_t>(kPiece, std::size_t(e - p)), MADV_POPULATE_WRITE) == 0;
        done_ = ok;
    });
}

HeapWarmUp::~HeapWarmUp()
{
    wait();
}

bool HeapWarmUp::wait()
{
    if (thread_.joinable())
        thread_.join();
    return done_;
}

} // namespace runner
