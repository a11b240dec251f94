// The engine's one sort: merging runs of 1, 2, 4, ... elements from the
// array into a spare one and back, so that it needs no recursion and a
// single spare array of the same size.
#include "engine/reference/stable_sort.h"

#include <string.h>

#include <string>

void StableSort(void *items, size_t count, size_t size, ElementBefore before) {
    if (count < 2) return;
    unsigned char *from = (unsigned char *)items;
    unsigned char *to = new unsigned char[count * size];
    unsigned char *spare = to;
    for (size_t run = 1; run < count; run *= 2) {
        for (size_t left = 0; left < count; left += 2 * run) {
            size_t middle = left + run < count ? left + run : count;
            size_t end = middle + run < count ? middle + run : count;
            size_t a = left, b = middle, out = left;
            // The right run's element goes first only when strictly
            // before: alike elements keep their order.
            while (a < middle || b < end) {
                bool takeRight = a == middle || (b < end && before(from + b * size, from + a * size));
                memcpy(to + out++ * size, from + (takeRight ? b++ : a++) * size, size);
            }
        }
        unsigned char *merged = to;
        to = from;
        from = merged;
    }
    if (from != items) memcpy(items, from, count * size);
    delete[] spare;
}

bool LongerStringFirst(const void *a, const void *b) {
    return (*(const std::string *const *)a)->size() > (*(const std::string *const *)b)->size();
}
