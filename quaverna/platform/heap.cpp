#include "quaverna/platform/heap.h"

#include "quaverna/fileio/fdio.h"

#include <atomic>
#include <dlfcn.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <link.h>
#include <new>
#include <unistd.h>
#include <termios.h>

namespace quaverna {

namespace {

constexpr std::size_t kHeadGuard = 16;
constexpr unsigned char kGuardByte = 0xA5;
constexpr uint64_t kLiveMagic = 0x51564845'41504C56ull;

// Sits right before the caller's bytes; its size keeps them aligned as
// malloc's own blocks are.
struct alignas(alignof(std::max_align_t)) Block {
    Block* prev;
    Block* next;
    void* raw;  // what malloc returned, which an over-aligned block starts after
    std::size_t size;
    uint64_t magic;  // tied to the header's own address, so a copied header does not pass
    uint64_t own;    // 1: counted as the program's
    unsigned char guard[kHeadGuard];
};
static_assert(sizeof(Block) % alignof(std::max_align_t) == 0, "the caller's bytes would be misaligned");

// Constant-initialised: blocks are handed out before any constructor runs.
Block* g_head = nullptr;
unsigned long g_in_use = 0;   // the program's bytes
unsigned long g_budget = 0;   // the most g_in_use may reach; 0: no limit
unsigned long g_outside = 0;  // bytes held without operator new, counted against the budget
bool g_budget_reached = false;
constexpr unsigned long kBudgetReserve = 4ul << 20;
std::size_t g_blocks = 0;  // the program's blocks
std::size_t g_all_blocks = 0;
int g_damage = kHeapOk;  // the worst damage seen when blocks were given back
std::atomic_flag g_lock = ATOMIC_FLAG_INIT;

struct Locked {
    Locked() {
        while (g_lock.test_and_set(std::memory_order_acquire)) {}
    }
    ~Locked() { g_lock.clear(std::memory_order_release); }
};

uint64_t magic_of(const Block* b) { return kLiveMagic ^ uint64_t(reinterpret_cast<uintptr_t>(b)); }
unsigned char* user_of(Block* b) { return reinterpret_cast<unsigned char*>(b + 1); }
Block* block_of(void* p) { return static_cast<Block*>(p) - 1; }

bool guards_intact(Block* b) {
    for (unsigned char c : b->guard)
        if (c != kGuardByte) return false;
    const unsigned char* tail = user_of(b) + b->size;
    for (std::size_t i = 0; i < kHeapTailGuard; ++i)
        if (tail[i] != kGuardByte) return false;
    return true;
}

// The code of the program: the executable and every library loaded with it,
// as found at start-up. Libraries loaded later (a display's graphics driver,
// say) keep blocks of their own until after the exit report, so their blocks
// are guarded and checked but not counted as the program's.
struct Range {
    uintptr_t begin, end;
};
constexpr int kMaxRanges = 512;
Range g_code[kMaxRanges];
int g_code_count = 0;  // 0: not known yet, every block counts

int add_code_ranges(dl_phdr_info* info, size_t, void*) {
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
        if (g_code_count == kMaxRanges) {
            g_code_count = 0;  // too many to tell: count everything
            return 1;
        }
        const uintptr_t b = info->dlpi_addr + ph.p_vaddr;
        g_code[g_code_count++] = {b, b + ph.p_memsz};
    }
    return 0;
}

void find_code_ranges() {
    g_code_count = 0;
    dl_iterate_phdr(add_code_ranges, nullptr);
    // Sorted, for the binary search of every allocation.
    for (int i = 1; i < g_code_count; ++i)
        for (int j = i; j > 0 && g_code[j].begin < g_code[j - 1].begin; --j) {
            Range t = g_code[j];
            g_code[j] = g_code[j - 1];
            g_code[j - 1] = t;
        }
}

// Above 0 while a library is being loaded: what its start-up code asks for
// is the library's, whichever code does the asking.
std::atomic<int> g_loading{0};

bool from_program(const void* caller) {
    if (g_code_count > 0 && g_loading.load(std::memory_order_relaxed) > 0) return false;
    if (g_code_count == 0 || !caller) return true;
    const uintptr_t a = reinterpret_cast<uintptr_t>(caller);
    int lo = 0, hi = g_code_count;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (g_code[mid].end <= a) lo = mid + 1;
        else hi = mid;
    }
    return lo < g_code_count && g_code[lo].begin <= a;
}

void note(int damage) {
    if (damage < g_damage) g_damage = damage;
}

void* take(std::size_t size, std::size_t align, const void* caller) {
    if (align < alignof(std::max_align_t)) align = alignof(std::max_align_t);
    const std::size_t extra = align - alignof(std::max_align_t);
    const std::size_t overhead = sizeof(Block) + kHeapTailGuard + extra;
    if (size > SIZE_MAX - overhead) return nullptr;
    void* raw = std::malloc(size + overhead);
    if (!raw) return nullptr;

    uintptr_t user = reinterpret_cast<uintptr_t>(raw) + sizeof(Block);
    user = (user + align - 1) & ~uintptr_t(align - 1);
    Block* b = block_of(reinterpret_cast<void*>(user));
    b->raw = raw;
    b->size = size;
    b->magic = magic_of(b);
    b->own = from_program(caller) ? 1 : 0;
    std::memset(b->guard, kGuardByte, kHeadGuard);
    std::memset(user_of(b) + size, kGuardByte, kHeapTailGuard);

    {
        Locked lock;
        if (b->own && g_budget != 0) {
            // Past the budget once, a small reserve lets the failure be
            // reported and unwound; past that too, every block is refused.
            const unsigned long limit = g_budget + (g_budget_reached ? kBudgetReserve : 0);
            const unsigned long taken = g_in_use + g_outside;
            if (size > limit || taken > limit - size) {
                g_budget_reached = true;
                b = nullptr;
            }
        }
        if (b) {
            b->prev = nullptr;
            b->next = g_head;
            if (g_head) g_head->prev = b;
            g_head = b;
            if (b->own) {
                g_in_use += size;
                ++g_blocks;
            }
            ++g_all_blocks;
        }
    }
    if (!b) {
        std::free(raw);
        return nullptr;
    }
    return user_of(b);
}

void give_back(void* p) {
    if (!p) return;
    Block* b = block_of(p);
    void* raw;
    {
        Locked lock;
        if (b->magic != magic_of(b)) {
            // Not a live block of ours (freed twice, or its header was
            // overwritten): keeping it is safer than handing malloc garbage.
            note(kHeapHeaderDamaged);
            return;
        }
        if (!guards_intact(b)) note(kHeapGuardDamaged);
        if (b->prev) b->prev->next = b->next;
        else g_head = b->next;
        if (b->next) b->next->prev = b->prev;
        b->magic = 0;
        if (b->own) {
            g_in_use -= b->size;
            --g_blocks;
        }
        --g_all_blocks;
        raw = b->raw;
    }
    std::free(raw);
}

void* take_or_throw(std::size_t size, std::size_t align, const void* caller) {
    for (;;) {
        if (void* p = take(size, align, caller)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* take_or_null(std::size_t size, std::size_t align, const void* caller) noexcept {
    try {
        return take_or_throw(size, align, caller);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

unsigned long heap_before = 0;

void heap_set_budget(unsigned long bytes) {
    Locked lock;
    g_budget = bytes;
    g_budget_reached = false;
    g_outside = 0;
}

void heap_count_outside(unsigned long bytes) {
    Locked lock;
    g_outside = bytes;
}

bool heap_budget_reached() {
    Locked lock;
    return g_budget_reached;
}

unsigned long heap_in_use() {
    Locked lock;
    return g_in_use;
}

std::size_t heap_blocks() {
    Locked lock;
    return g_blocks;
}

int heap_check() {
    Locked lock;
    int status = g_damage;
    const Block* prev = nullptr;
    std::size_t seen = 0;
    for (Block* b = g_head; b; b = b->next) {
        // More blocks than are live means the links run in a circle.
        if (++seen > g_all_blocks || b->magic != magic_of(b) || b->prev != prev) return kHeapHeaderDamaged;
        if (!guards_intact(b) && status > kHeapGuardDamaged) status = kHeapGuardDamaged;
        prev = b;
    }
    if (seen != g_all_blocks) return kHeapHeaderDamaged;
    return status;
}

unsigned long heap_mark() {
    {
        Locked lock;
        find_code_ranges();
    }
    heap_before = heap_in_use();
    return heap_before;
}

int format_heap_report(char* out, std::size_t size, unsigned long before, unsigned long after, int status) {
    return std::snprintf(out, size, "before:%lu,after:%lu\r\nheapcheck:%d\r\n", before, after, status);
}

void heap_report() {
    const int status = heap_check();
    const unsigned long now = heap_in_use();
    char text[128];
    int n = format_heap_report(text, sizeof text, heap_before, now, status);
    if (n <= 0) return;
    if (std::size_t(n) >= sizeof text) n = int(sizeof text) - 1;

    int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    const bool own = fd >= 0;
    if (!own) fd = STDERR_FILENO;
    // A terminal that puts a CR before each LF itself would show CR CR LF:
    // it gets the LF alone.
    termios mode{};
    if (tcgetattr(fd, &mode) == 0 && (mode.c_oflag & OPOST) && (mode.c_oflag & ONLCR)) {
        int kept = 0;
        for (int i = 0; i < n; ++i)
            if (!(text[i] == '\r' && i + 1 < n && text[i + 1] == '\n')) text[kept++] = text[i];
        n = kept;
    }
    write_all(fd, text, std::size_t(n));
    if (own) close(fd);
}

// The start-up and exit routines. 200 runs after the run-time's own start-up
// routines (lower numbers) and, at exit, after every static object is gone.
__attribute__((constructor(200))) static void heap_startup() { heap_mark(); }
__attribute__((destructor(200))) static void heap_exit() { heap_report(); }

}  // namespace quaverna

using namespace quaverna;

// Libraries loaded at run time come through here, so that the blocks their
// start-up code takes are known as theirs.
extern "C" void* dlopen(const char* file, int mode) {
    using Open = void* (*)(const char*, int);
    static Open next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
    if (!next) return nullptr;
    ++g_loading;
    void* handle = next(file, mode);
    --g_loading;
    return handle;
}

// ---- the global allocation functions, every form

// Each form passes on where it was called from, which decides whose block it is.
#define QV_CALLER __builtin_return_address(0)
void* operator new(std::size_t n) { return take_or_throw(n, 0, QV_CALLER); }
void* operator new[](std::size_t n) { return take_or_throw(n, 0, QV_CALLER); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return take_or_null(n, 0, QV_CALLER); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return take_or_null(n, 0, QV_CALLER); }
void* operator new(std::size_t n, std::align_val_t a) { return take_or_throw(n, std::size_t(a), QV_CALLER); }
void* operator new[](std::size_t n, std::align_val_t a) { return take_or_throw(n, std::size_t(a), QV_CALLER); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return take_or_null(n, std::size_t(a), QV_CALLER);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return take_or_null(n, std::size_t(a), QV_CALLER);
}
#undef QV_CALLER

void operator delete(void* p) noexcept { give_back(p); }
void operator delete[](void* p) noexcept { give_back(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { give_back(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { give_back(p); }
void operator delete(void* p, std::size_t) noexcept { give_back(p); }
void operator delete[](void* p, std::size_t) noexcept { give_back(p); }
void operator delete(void* p, std::align_val_t) noexcept { give_back(p); }
void operator delete[](void* p, std::align_val_t) noexcept { give_back(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { give_back(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { give_back(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { give_back(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { give_back(p); }
