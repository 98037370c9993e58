#pragma once
// Heap allocations counted while counting is on: the malloc family (where Box2D's b2Alloc and
// operator new end) and operator new itself. Linking this replaces the global allocators of
// the benchmark program.

namespace Bench {

void CountAllocations(bool on);
long Mallocs();  // malloc, calloc and realloc calls while counting
long News();     // operator new calls while counting

}  // namespace Bench
