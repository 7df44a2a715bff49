#include "runner/HeapWarmUp.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14
#endif

namespace runner {

namespace {

// Under the allocator's threshold for blocks of their own mapping, so they come from the heap itself.
constexpr std::size_t kBlock = 120 * 1024;
// Made present a piece at a time, lowest first (the first allocations take the lowest), letting the UI thread's
// own mappings (libraries, plug-ins) in between.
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
    std::vector<void*> blocks;
    blocks.reserve(bytes / kBlock + 1);
    for (std::size_t got = 0; got < bytes; got += kBlock)
        if (void* b = std::malloc(kBlock))
            blocks.push_back(b);
    // The last block stays for the run: with it between them and the heap's top, the freed blocks are kept for
    // the next allocations rather than handed back to the system at once.
    for (std::size_t i = 0; i + 1 < blocks.size(); ++i)
        std::free(blocks[i]);
    // Read after the frees: the allocator may have given back what lay above the last block.
    char* const after = static_cast<char*>(::sbrk(0));
    if (before == reinterpret_cast<char*>(-1) || after <= before || blocks.empty())
        return;
    // From the first block, which may start in what was the heap's top before it grew.
    begin_ = pageDown(std::min(before, static_cast<char*>(blocks.front())));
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
