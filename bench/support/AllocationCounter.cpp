/*
 * Replaces the program's malloc family and operator new with versions that count calls while a
 * global switch is on, then pass the request to glibc. The totals only grow, so callers measure by
 * subtracting two readings. Since operator new gets its memory from malloc, one new adds one to
 * both totals.
 */
#include "bench/support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The replacements below free with free(); the compiler cannot see that they pair up.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_mallocs{0};
std::atomic<long> g_news{0};

void CountMalloc() {
    if (g_counting.load(std::memory_order_relaxed)) g_mallocs.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

namespace Bench {
void CountAllocations(bool on) { g_counting.store(on, std::memory_order_relaxed); }
long Mallocs() { return g_mallocs.load(); }
long News() { return g_news.load(); }
}  // namespace Bench

extern "C" {
// glibc's own entry points: calling malloc from inside its replacement would recurse without end.
void* __libc_malloc(size_t size) noexcept;
void* __libc_calloc(size_t count, size_t size) noexcept;
void* __libc_realloc(void* pointer, size_t size) noexcept;
void __libc_free(void* pointer) noexcept;

void* malloc(size_t size) noexcept {
    CountMalloc();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept {
    CountMalloc();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) noexcept {
    CountMalloc();
    return __libc_realloc(pointer, size);
}
void free(void* pointer) noexcept { __libc_free(pointer); }
}

void* operator new(size_t size) {
    if (g_counting.load(std::memory_order_relaxed)) g_news.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be taken for exhaustion here, so an empty request
    // asks for one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
