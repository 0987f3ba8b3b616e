#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "quaverna/platform/heap.h"

using namespace quaverna;

namespace {

// An address outside the block the caller was given, reached through an
// integer so that no bounds check follows the block's size.
volatile unsigned char* byte_at(void* p, std::ptrdiff_t offset) {
    return reinterpret_cast<volatile unsigned char*>(reinterpret_cast<uintptr_t>(p) + offset);
}

// Flips one byte, so the test can put it back and leave the heap intact for
// the rest of the run and for the exit report.
struct Flip {
    volatile unsigned char* at;
    explicit Flip(void* p, std::ptrdiff_t offset) : at(byte_at(p, offset)) { *at = *at ^ 0xFF; }
    ~Flip() { *at = *at ^ 0xFF; }
};

// A block whose address is stored here is one the compiler must really
// take: clang leaves out a new-expression whose block is never looked at.
void* volatile g_seen;

}  // namespace

TEST(Heap, CountsTheBytesOfEveryForm) {
    const unsigned long start = heap_in_use();
    const std::size_t blocks = heap_blocks();
    {
        auto one = std::make_unique<int64_t>(7);
        auto many = std::make_unique<char[]>(1000);
        g_seen = one.get();
        g_seen = many.get();
        void* quiet = ::operator new(333, std::nothrow);
        void* wide = ::operator new(100, std::align_val_t(256));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 256, 0u);
        EXPECT_EQ(heap_in_use() - start, 8u + 1000 + 333 + 100);
        EXPECT_EQ(heap_blocks() - blocks, 4u);
        ::operator delete(wide, std::align_val_t(256));
        ::operator delete(quiet, std::nothrow);
    }
    EXPECT_EQ(heap_in_use(), start);
    EXPECT_EQ(heap_blocks(), blocks);
    EXPECT_GT(heap_check(), 0);
}

TEST(Heap, ZeroBytesStillGiveDistinctBlocks) {
    void* a = ::operator new(0);
    void* b = ::operator new(0);
    EXPECT_NE(a, b);
    EXPECT_GT(heap_check(), 0);
    ::operator delete(a);
    ::operator delete(b);
}

TEST(Heap, AnOverwrittenGuardMakesTheCheckNegative) {
    constexpr std::size_t n = 40;
    char* p = new char[n];
    std::memset(p, 'x', n);  // the whole block is the caller's: no damage
    EXPECT_EQ(heap_check(), kHeapOk);
    for (std::ptrdiff_t offset : {std::ptrdiff_t(n), std::ptrdiff_t(n + kHeapTailGuard - 1), std::ptrdiff_t(-1)}) {
        Flip damage(p, offset);
        EXPECT_EQ(heap_check(), kHeapGuardDamaged) << "byte " << offset;
    }
    EXPECT_EQ(heap_check(), kHeapOk);
    delete[] p;
}

TEST(Heap, DamageFoundWhenABlockIsGivenBackStaysReported) {
    // In a child, since the damage is for good once the block is gone.
    EXPECT_EXIT(
        {
            char* p = new char[10];
            *byte_at(p, 10) = 0;
            delete[] p;
            _exit(heap_check() == kHeapGuardDamaged ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Heap, ReportFormat) {
    char text[128];
    int n = format_heap_report(text, sizeof text, 1234, 1234, 1);
    EXPECT_EQ(std::string(text, n), "before:1234,after:1234\r\nheapcheck:1\r\n");
    n = format_heap_report(text, sizeof text, 0, 4294967296ul, -1);
    EXPECT_EQ(std::string(text, n), "before:0,after:4294967296\r\nheapcheck:-1\r\n");
}

TEST(Heap, MarkRecordsTheBytesInUse) {
    auto keep = std::make_unique<std::vector<int>>(50);
    EXPECT_EQ(heap_mark(), heap_in_use());
    EXPECT_EQ(heap_before, heap_in_use());
}
