#pragma once
// Heap allocations counted while counting is on: the malloc family (where Box2D's b2Alloc and
// operator new end) and operator new itself. Linking this replaces the global allocators of
// the benchmark program.

#include <benchmark/benchmark.h>

namespace Bench {

void CountAllocations(bool on);
long Mallocs();  // malloc, calloc and realloc calls while counting
long News();     // operator new calls while counting

// The counts at the start of the measured frames.
struct AllocationMark {
    long mallocs = Mallocs();
    long news = News();
};

// The "mallocs_per_frame" and "news_per_frame" counters for `frames` frames since `since`.
inline void ReportAllocationsPerFrame(benchmark::State& state, const AllocationMark& since, double frames) {
    state.counters["mallocs_per_frame"] = double(Mallocs() - since.mallocs) / frames;
    state.counters["news_per_frame"] = double(News() - since.news) / frames;
}

}  // namespace Bench
