// The heap grown at start and made present by a thread: in a process of its own, so the heap is as fresh as the
// program's when it starts.
#include "runner/HeapWarmUp.h"

#include <QTest>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using runner::HeapWarmUp;

namespace {

// Pages of [b, e) not present in memory.
std::size_t absentPages(char* b, char* e)
{
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> present((std::size_t(e - b) + page - 1) / page);
    if (::mincore(b, std::size_t(e - b), present.data()) != 0)
        return present.size();
    std::size_t absent = 0;
    for (unsigned char p : present)
        absent += (p & 1) ? 0 : 1;
    return absent;
}

} // namespace

class TestHeapWarmUp : public QObject {
    Q_OBJECT
private slots:
    // Everything in one case, in order: the first warm-up must meet the heap as the program does.
    void growsThePresentsAndKeepsWhatIsWritten()
    {
        HeapWarmUp heap(8 << 20);
        QVERIFY(heap.begin() != nullptr);
        QVERIFY(heap.end() == static_cast<char*>(::sbrk(0))); // up to the heap's end, and no further
        QVERIFY(heap.end() - heap.begin() >= (7 << 20));

        // Allocations made while the thread runs come from the grown heap (larger ones: small ones may fit
        // what the process freed before), and what is written in them stays.
        constexpr std::size_t kSize = 100 * 1024;
        std::vector<char*> blocks;
        for (int i = 0; i < 30; ++i) {
            auto* b = static_cast<char*>(std::malloc(kSize));
            std::memset(b, 'a' + i % 26, kSize);
            blocks.push_back(b);
        }
        QVERIFY(heap.wait());
        for (int i = 0; i < 30; ++i) {
            QVERIFY(blocks[i] >= heap.begin() && blocks[i] + kSize <= heap.end());
            QCOMPARE(blocks[i][0], char('a' + i % 26));
            QCOMPARE(blocks[i][kSize - 1], char('a' + i % 26));
        }
        // Every page of the range is present: the first touches of the UI thread find them.
        QCOMPARE(absentPages(heap.begin(), heap.end()), std::size_t(0));
        for (char* b : blocks)
            std::free(b);
    }
};

QTEST_APPLESS_MAIN(TestHeapWarmUp)
#include "test_heap_warmup.moc"
