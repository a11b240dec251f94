#include "tools/library/palette_quantiser.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace trnx::lib {

namespace {

// Weights of red, green and blue in every distance and variance.  Mild on
// purpose: the table should look right to the eye without losing much of
// the plain fidelity that a per-channel error measure sees.
constexpr int kWeight[3] = {3, 4, 2};
// Rounds of k-means after the cuts.  The cuts already place the centres
// well; a few rounds move them to the middle of what they draw, and more
// rounds change little.
constexpr int kRefineRounds = 6;
// Colour-to-entry searches one refinement may make in all (distinct colours
// times entries): a large photograph gets fewer rounds, never a long wait.
constexpr uint64_t kRefineBudget = 400'000'000;
// Slots of the dithering's cache of searches, a power of two.
constexpr uint32_t kCacheSlots = 1u << 16;
constexpr size_t kMaxEntries = 256;  // an 8-bit index

int Channel(uint32_t colour, int k) { return (int)(colour >> (16 - 8 * k)) & 0xFF; }

uint32_t Colour(int r, int g, int b) { return (uint32_t)r << 16 | (uint32_t)g << 8 | (uint32_t)b; }

int Distance(uint32_t a, int r, int g, int b) {
    int dr = Channel(a, 0) - r, dg = Channel(a, 1) - g, db = Channel(a, 2) - b;
    return kWeight[0] * dr * dr + kWeight[1] * dg * dg + kWeight[2] * db * db;
}

// The nearest entry of a table, searched outward from the entries of
// nearest green, which carries the largest weight: an entry whose green
// alone is further than the best found so far ends the search on its side.
class NearestEntry {
  public:
    explicit NearestEntry(const std::vector<uint32_t> &table) : table_(table) {
        for (size_t i = 0; i < table.size(); ++i) order_.push_back((int)i);
        std::sort(order_.begin(), order_.end(), [&](int a, int b) {
            return Channel(table[a], 1) != Channel(table[b], 1) ? Channel(table[a], 1) < Channel(table[b], 1) : a < b;
        });
    }

    // The entry nearest to r, g, b; of equally near ones the lowest.
    int Find(int r, int g, int b) const {
        const int n = (int)order_.size();
        int up = (int)(std::lower_bound(order_.begin(), order_.end(), g,
                                        [&](int e, int green) { return Channel(table_[e], 1) < green; }) -
                       order_.begin());
        int down = up - 1;
        int best = INT_MAX, bestEntry = INT_MAX;
        auto consider = [&](int e) {
            int d = Distance(table_[e], r, g, b);
            if (d < best || (d == best && e < bestEntry)) best = d, bestEntry = e;
        };
        auto greenApart = [&](int e) {
            int dg = Channel(table_[e], 1) - g;
            return kWeight[1] * dg * dg;
        };
        while (up < n || down >= 0) {
            if (up < n) {
                if (greenApart(order_[up]) > best) up = n;
                else consider(order_[up++]);
            }
            if (down >= 0) {
                if (greenApart(order_[down]) > best) down = -1;
                else consider(order_[down--]);
            }
        }
        return bestEntry;
    }

  private:
    const std::vector<uint32_t> &table_;
    std::vector<int> order_;
};

// A distinct colour of the picture and how many pixels have it.
struct CountedColour {
    uint32_t colour;
    uint64_t count;
};

// Sums over a set of counted colours: enough for its mean and its
// weighted squared error around the mean.
struct Sums {
    uint64_t n = 0, s[3] = {0, 0, 0}, q[3] = {0, 0, 0};

    void Add(const CountedColour &c) {
        n += c.count;
        for (int k = 0; k < 3; ++k) {
            uint64_t v = (uint64_t)Channel(c.colour, k);
            s[k] += c.count * v;
            q[k] += c.count * v * v;
        }
    }
    double Spread(int k) const { return n ? kWeight[k] * ((double)q[k] - (double)s[k] * (double)s[k] / (double)n) : 0; }
    double Error() const { return Spread(0) + Spread(1) + Spread(2); }
    uint32_t Mean() const {
        int c[3];
        for (int k = 0; k < 3; ++k) c[k] = (int)((s[k] + n / 2) / n);
        return Colour(c[0], c[1], c[2]);
    }
};

struct Box {
    size_t begin, end;  // a range of the distinct colours
    Sums sums;
};

Sums SumsOf(const std::vector<CountedColour> &colours, size_t begin, size_t end) {
    Sums sums;
    for (size_t i = begin; i < end; ++i) sums.Add(colours[i]);
    return sums;
}

// Cuts `box` in two along its channel of widest spread, where the two
// halves' squared errors add up least; `box` keeps the lower half and the
// upper half is returned.
Box Cut(std::vector<CountedColour> &colours, Box &box) {
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (box.sums.Spread(k) > box.sums.Spread(axis)) axis = k;
    std::sort(colours.begin() + box.begin, colours.begin() + box.end,
              [axis](const CountedColour &a, const CountedColour &b) {
                  int va = Channel(a.colour, axis), vb = Channel(b.colour, axis);
                  return va != vb ? va < vb : a.colour < b.colour;
              });
    Sums lower;
    size_t bestCut = box.begin + 1;
    double bestError = -1;
    for (size_t cut = box.begin + 1; cut < box.end; ++cut) {
        lower.Add(colours[cut - 1]);
        Sums upper = box.sums;
        upper.n -= lower.n;
        for (int k = 0; k < 3; ++k) upper.s[k] -= lower.s[k], upper.q[k] -= lower.q[k];
        double error = lower.Error() + upper.Error();
        if (bestError < 0 || error < bestError) bestError = error, bestCut = cut;
    }
    Box upper{bestCut, box.end, SumsOf(colours, bestCut, box.end)};
    box.end = bestCut;
    box.sums = SumsOf(colours, box.begin, bestCut);
    return upper;
}

// Moves the free entries (from `firstFree` on) to the mean of the colours
// nearest to them, for a few rounds or until none moves.
void Refine(const std::vector<CountedColour> &colours, std::vector<uint32_t> &table, size_t firstFree) {
    uint64_t searches = (uint64_t)colours.size() * table.size();
    int rounds = kRefineRounds;
    if (searches * rounds > kRefineBudget) rounds = (int)std::max<uint64_t>(1, kRefineBudget / std::max<uint64_t>(searches, 1));
    for (int round = 0; round < rounds; ++round) {
        NearestEntry nearest(table);
        std::vector<Sums> members(table.size());
        for (const CountedColour &c : colours)
            members[nearest.Find(Channel(c.colour, 0), Channel(c.colour, 1), Channel(c.colour, 2))].Add(c);
        bool moved = false;
        for (size_t e = firstFree; e < table.size(); ++e) {
            if (!members[e].n) continue;  // an entry nothing is nearest to stays where it is
            uint32_t mean = members[e].Mean();
            if (mean != table[e]) table[e] = mean, moved = true;
        }
        if (!moved) break;
    }
}

// Rounds a sixteenth to the nearest whole, halves away from zero.
int Sixteenths(int v) { return v >= 0 ? (v + 8) >> 4 : -((-v + 8) >> 4); }

}  // namespace

std::vector<uint32_t> ChoosePalette(const std::vector<uint32_t> &pixels, const std::vector<uint32_t> &fixed,
                                    size_t freeEntries) {
    if (fixed.size() + freeEntries > kMaxEntries) throw std::logic_error("a palette holds at most 256 entries");
    std::vector<uint32_t> sorted(pixels);
    std::sort(sorted.begin(), sorted.end());
    std::vector<CountedColour> colours;
    for (uint32_t c : sorted) {
        if (!colours.empty() && colours.back().colour == c) ++colours.back().count;
        else colours.push_back({c, 1});
    }

    std::vector<uint32_t> table(fixed);
    std::vector<uint32_t> fixedSorted(fixed);
    std::sort(fixedSorted.begin(), fixedSorted.end());
    std::vector<uint32_t> own;  // the picture's colours that no fixed entry has
    for (const CountedColour &c : colours)
        if (!std::binary_search(fixedSorted.begin(), fixedSorted.end(), c.colour)) own.push_back(c.colour);
    if (own.size() <= freeEntries) {
        table.insert(table.end(), own.begin(), own.end());
        return table;
    }

    std::vector<Box> boxes{{0, colours.size(), SumsOf(colours, 0, colours.size())}};
    while (boxes.size() < freeEntries) {
        size_t widest = boxes.size();
        for (size_t b = 0; b < boxes.size(); ++b) {
            if (boxes[b].end - boxes[b].begin < 2 || boxes[b].sums.Error() <= 0) continue;
            if (widest == boxes.size() || boxes[b].sums.Error() > boxes[widest].sums.Error()) widest = b;
        }
        if (widest == boxes.size()) break;  // every box is one colour
        Box upper = Cut(colours, boxes[widest]);
        boxes.push_back(upper);
    }
    for (const Box &box : boxes) table.push_back(box.sums.Mean());
    Refine(colours, table, fixed.size());
    return table;
}

std::vector<uint8_t> DitherToPalette(const std::vector<uint32_t> &pixels, uint32_t width, uint32_t height,
                                     const std::vector<uint32_t> &table) {
    if (table.empty() || table.size() > kMaxEntries) throw std::logic_error("a palette holds 1 to 256 entries");
    if (pixels.size() != (size_t)width * height) throw std::logic_error("pixels and sides disagree");
    NearestEntry nearest(table);
    std::vector<uint32_t> cacheKey(kCacheSlots, UINT32_MAX);  // no colour has all 32 bits set
    std::vector<uint8_t> cacheEntry(kCacheSlots, 0);
    auto find = [&](int r, int g, int b) {
        uint32_t key = Colour(r, g, b);
        uint32_t slot = (key * 2654435761u) >> 16 & (kCacheSlots - 1);
        if (cacheKey[slot] != key) cacheKey[slot] = key, cacheEntry[slot] = (uint8_t)nearest.Find(r, g, b);
        return cacheEntry[slot];
    };

    std::vector<uint8_t> out(pixels.size());
    // Errors in sixteenths, one pixel of margin on either side of a row.
    std::vector<int> error((size_t)(width + 2) * 3, 0), below((size_t)(width + 2) * 3, 0);
    for (uint32_t y = 0; y < height; ++y) {
        const bool rightward = y % 2 == 0;
        const int step = rightward ? 1 : -1;
        std::fill(below.begin(), below.end(), 0);
        for (uint32_t i = 0; i < width; ++i) {
            const uint32_t x = rightward ? i : width - 1 - i;
            const size_t at = (size_t)(x + 1) * 3;
            const uint32_t pixel = pixels[(size_t)y * width + x];
            int want[3];
            for (int k = 0; k < 3; ++k) want[k] = std::clamp(Channel(pixel, k) + Sixteenths(error[at + k]), 0, 255);
            uint8_t entry = find(want[0], want[1], want[2]);
            out[(size_t)y * width + x] = entry;
            for (int k = 0; k < 3; ++k) {
                int e = want[k] - Channel(table[entry], k);
                error[at + step * 3 + k] += 7 * e;
                below[at - step * 3 + k] += 3 * e;
                below[at + k] += 5 * e;
                below[at + step * 3 + k] += e;
            }
        }
        std::swap(error, below);
    }
    return out;
}

}  // namespace trnx::lib
