// One sort for the whole engine: a stable merge sort of plain elements
// (pointers, in practice) under a comparison routine.  A sort template
// is compiled again for every element type and every comparison it is
// used with, about a kilobyte each time; this one is compiled once.
// Plain C++ with no system calls, read by the script's reader as well.
#ifndef TRNX_ENGINE_REFERENCE_STABLE_SORT_H
#define TRNX_ENGINE_REFERENCE_STABLE_SORT_H

#include <stddef.h>

// True when the element at `a` goes before the element at `b`: a strict
// order (never true both ways, false for an element against itself).
typedef bool (*ElementBefore)(const void *a, const void *b);

// Sorts the `count` elements of `size` bytes at `items` so that none goes
// before one ahead of it by `before`; elements that neither goes before
// keep their order.  n log n comparisons for any count.  The elements are
// moved as bytes: they must be trivially copyable (sort pointers to
// records that are not).
void StableSort(void *items, size_t count, size_t size, ElementBefore before);

// For sorting pointers to std::string: the longer string first (a
// folder's path is longer than its parent's: the deepest first).
bool LongerStringFirst(const void *a, const void *b);

#endif
