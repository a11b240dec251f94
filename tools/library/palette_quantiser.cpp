#include "tools/library/palette_quantiser.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <numeric>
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
constexpr size_t kMaxEntries = 256;  // an 8-bit index

int Channel(uint32_t colour, int k) { return (int)(colour >> (16 - 8 * k)) & 0xFF; }

uint32_t Colour(int r, int g, int b) { return (uint32_t)r << 16 | (uint32_t)g << 8 | (uint32_t)b; }

int Distance(uint32_t a, int r, int g, int b) {
    int dr = Channel(a, 0) - r, dg = Channel(a, 1) - g, db = Channel(a, 2) - b;
    return kWeight[0] * dr * dr + kWeight[1] * dg * dg + kWeight[2] * db * db;
}

// The nearest entry of a table, found through a grid of colour cells: each
// cell, the first time a colour falls in it, gets the list of entries that
// can be nearest to any colour inside it, and a search looks only at those.
// An entry is listed when its least distance to the cell is no more than
// the greatest distance from the cell to the entry that is nearest at its
// worst: every colour of the cell is at most that far from that entry, so
// its nearest entry, and every entry tied with it, is on the list.  The
// list keeps the table's order, so a tie still goes to the lower entry and
// the answer is exactly that of a search of the whole table.
class NearestEntry {
  public:
    explicit NearestEntry(const std::vector<uint32_t> &table)
        : table_(table), cellFirst_(kCells, kUnlisted), cellCount_(kCells, 0) {
        for (int k = 0; k < 3; ++k)
            for (uint32_t side = 0; side < kSide; ++side) {
                const int low = (int)side << kCellShift, high = low + (1 << kCellShift) - 1;
                for (size_t e = 0; e < table.size(); ++e) {
                    const int v = Channel(table[e], k);
                    const int near = v < low ? low - v : v > high ? v - high : 0;
                    const int far = std::max(v - low, high - v);
                    nearPart_[Part(k, side) + e] = kWeight[k] * near * near;
                    farPart_[Part(k, side) + e] = kWeight[k] * far * far;
                }
            }
    }

    // The entry nearest to r, g, b; of equally near ones the lowest.
    int Find(int r, int g, int b) {
        const uint32_t cell = (uint32_t)(r >> kCellShift) << (2 * kCellBits) |
                              (uint32_t)(g >> kCellShift) << kCellBits | (uint32_t)(b >> kCellShift);
        if (cellFirst_[cell] == kUnlisted) List(cell);
        const uint8_t *candidate = &candidates_[cellFirst_[cell]];
        int best = INT_MAX, bestEntry = 0;
        for (uint32_t i = 0; i < cellCount_[cell]; ++i) {
            int d = Distance(table_[candidate[i]], r, g, b);
            if (d < best) best = d, bestEntry = candidate[i];
        }
        return bestEntry;
    }

  private:
    // Bits of each channel that pick a cell: 32 x 32 x 32 cells of 8 x 8 x 8
    // colours.  Smaller cells list fewer entries each but take longer to
    // list in all; at this size a cell of a photograph lists a handful of
    // a table's 256 entries, and listing every cell costs about a
    // hundredth of a second.
    static constexpr int kCellBits = 5;
    static constexpr int kCellShift = 8 - kCellBits;
    static constexpr uint32_t kSide = 1u << kCellBits;  // cells along a channel
    static constexpr uint32_t kCells = kSide * kSide * kSide;
    static constexpr uint32_t kUnlisted = UINT32_MAX;

    // Lists the entries that can be nearest to a colour of `cell`.
    void List(uint32_t cell) {
        const uint32_t r = cell >> (2 * kCellBits), g = cell >> kCellBits & (kSide - 1), b = cell & (kSide - 1);
        const size_t n = table_.size();
        const int *farR = &farPart_[Part(0, r)], *farG = &farPart_[Part(1, g)], *farB = &farPart_[Part(2, b)];
        const int *nearR = &nearPart_[Part(0, r)], *nearG = &nearPart_[Part(1, g)], *nearB = &nearPart_[Part(2, b)];
        int bound = INT_MAX;
        for (size_t e = 0; e < n; ++e) bound = std::min(bound, farR[e] + farG[e] + farB[e]);
        cellFirst_[cell] = (uint32_t)candidates_.size();
        for (size_t e = 0; e < n; ++e)
            if (nearR[e] + nearG[e] + nearB[e] <= bound) candidates_.push_back((uint8_t)e);
        cellCount_[cell] = (uint16_t)(candidates_.size() - cellFirst_[cell]);
    }

    const std::vector<uint32_t> &table_;
    std::vector<uint32_t> cellFirst_;  // where a cell's list starts in candidates_
    std::vector<uint16_t> cellCount_;  // its length
    std::vector<uint8_t> candidates_;  // entries, cell by cell
    // Each entry's weighted square distance along one channel to the
    // nearest and the furthest value of each row of cells: a cell's
    // distances are the sums of its three rows'.
    // (Kept on the heap: together they are 200 KB.)
    std::vector<int> nearPart_ = std::vector<int>(3 * kSide * kMaxEntries);
    std::vector<int> farPart_ = std::vector<int>(3 * kSide * kMaxEntries);
    static size_t Part(int k, uint32_t side) { return ((size_t)k * kSide + side) * kMaxEntries; }
};

// A distinct colour of the picture and how many pixels have it.
struct CountedColour {
    uint32_t colour;
    uint32_t count;  // a picture has fewer than 2^32 pixels
};

// Sums over a set of counted colours: enough for its mean and its
// weighted squared error around the mean.
struct Sums {
    uint64_t n = 0, s[3] = {0, 0, 0}, q[3] = {0, 0, 0};

    void Add(const CountedColour &c) {
        n += c.count;
        for (int k = 0; k < 3; ++k) {
            uint64_t v = (uint64_t)Channel(c.colour, k);
            s[k] += (uint64_t)c.count * v;
            q[k] += (uint64_t)c.count * v * v;
        }
    }
    Sums Minus(const Sums &o) const {
        Sums d = *this;
        d.n -= o.n;
        for (int k = 0; k < 3; ++k) d.s[k] -= o.s[k], d.q[k] -= o.q[k];
        return d;
    }
    double Spread(int k) const { return n ? kWeight[k] * ((double)q[k] - (double)s[k] * (double)s[k] / (double)n) : 0; }
    double Error() const { return Spread(0) + Spread(1) + Spread(2); }
    // What the set's mean takes off its weighted sum of squares: the
    // larger, the smaller its squared error.
    static double Explained(uint64_t n, const uint64_t s[3]) {
        double sum = 0;
        for (int k = 0; k < 3; ++k) sum += kWeight[k] * (double)s[k] * (double)s[k];
        return n ? sum / (double)n : 0;
    }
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

// Lays `colours[begin, end)` out by the channel `axis`, and colours of one
// value there in ascending order: a sort by one byte at a time (a radix
// sort), least significant first, each pass keeping the order of the one
// before, through `spare` (at least as long as the range).  Of equal
// values the order is the colours' own, so it leaves the same order a
// comparison sort would, in a few passes over the range.
void SortAlong(std::vector<CountedColour> &colours, size_t begin, size_t end, int axis,
               std::vector<CountedColour> &spare) {
    int order[3] = {axis, 0, 0};  // most significant first
    for (int k = 0, at = 1; k < 3; ++k)
        if (k != axis) order[at++] = k;
    CountedColour *from = colours.data() + begin, *to = spare.data();
    const size_t n = end - begin;
    for (int pass = 2; pass >= 0; --pass) {
        const int k = order[pass];
        size_t start[257] = {};
        for (size_t i = 0; i < n; ++i) ++start[Channel(from[i].colour, k) + 1];
        if (std::find(start + 1, start + 257, n) != start + 257) continue;  // one value: already in order
        for (int v = 0; v < 256; ++v) start[v + 1] += start[v];
        for (size_t i = 0; i < n; ++i) to[start[Channel(from[i].colour, k)]++] = from[i];
        std::swap(from, to);
    }
    if (from != colours.data() + begin) std::copy(from, from + n, colours.data() + begin);
}

// Cuts `box` in two along its channel of widest spread, where the two
// halves' squared errors add up least; `box` keeps the lower half and the
// upper half is returned.  Both halves' sums of squares add up to the
// box's wherever the cut, so the least error is where their means take
// off the most: two divisions a place to try, not six.
Box Cut(std::vector<CountedColour> &colours, Box &box, std::vector<CountedColour> &spare) {
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (box.sums.Spread(k) > box.sums.Spread(axis)) axis = k;
    SortAlong(colours, box.begin, box.end, axis, spare);
    uint64_t lowerN = 0, lowerS[3] = {0, 0, 0}, upperS[3];
    size_t bestCut = box.begin + 1;
    double bestExplained = -1;
    for (size_t cut = box.begin + 1; cut < box.end; ++cut) {
        const CountedColour &c = colours[cut - 1];
        lowerN += c.count;
        for (int k = 0; k < 3; ++k) {
            lowerS[k] += (uint64_t)c.count * (uint64_t)Channel(c.colour, k);
            upperS[k] = box.sums.s[k] - lowerS[k];
        }
        double explained = Sums::Explained(lowerN, lowerS) + Sums::Explained(box.sums.n - lowerN, upperS);
        if (explained > bestExplained) bestExplained = explained, bestCut = cut;
    }
    const Sums lower = SumsOf(colours, box.begin, bestCut);
    Box upper{bestCut, box.end, box.sums.Minus(lower)};
    box.end = bestCut;
    box.sums = lower;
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

// The pixels' colours in ascending order: a sort by one byte at a time,
// lowest first, each pass keeping the order of the one before (a radix
// sort), which takes a few passes over a photograph where a comparison
// sort takes a score.  A byte that all colours share is passed over.
std::vector<uint32_t> SortedColours(const std::vector<uint32_t> &pixels) {
    std::vector<uint32_t> sorted(pixels), spare(pixels.size());
    for (int shift = 0; shift < 32; shift += 8) {
        size_t start[257] = {};
        for (uint32_t c : sorted) ++start[(c >> shift & 0xFF) + 1];
        if (std::find(start + 1, start + 257, sorted.size()) != start + 257) continue;
        for (int v = 0; v < 256; ++v) start[v + 1] += start[v];
        for (uint32_t c : sorted) spare[start[c >> shift & 0xFF]++] = c;
        sorted.swap(spare);
    }
    return sorted;
}

// Rounds a sixteenth to the nearest whole, halves away from zero.
int Sixteenths(int v) { return v >= 0 ? (v + 8) >> 4 : -((-v + 8) >> 4); }

}  // namespace

std::vector<uint32_t> ChoosePalette(const std::vector<uint32_t> &pixels, const std::vector<uint32_t> &fixed,
                                    size_t freeEntries) {
    if (fixed.size() + freeEntries > kMaxEntries) throw std::logic_error("a palette holds at most 256 entries");
    if (pixels.size() > UINT32_MAX) throw std::logic_error("a picture has fewer than 2^32 pixels");
    const std::vector<uint32_t> sorted = SortedColours(pixels);
    std::vector<CountedColour> colours;
    colours.reserve(sorted.empty() ? 0 : 1 + std::inner_product(sorted.begin() + 1, sorted.end(), sorted.begin(),
                                                                (size_t)0, std::plus<>(), std::not_equal_to<>()));
    for (uint32_t c : sorted) {
        if (!colours.empty() && colours.back().colour == c) ++colours.back().count;
        else colours.push_back({c, 1});
    }

    std::vector<uint32_t> table(fixed);
    std::vector<uint32_t> fixedSorted(fixed);
    std::sort(fixedSorted.begin(), fixedSorted.end());
    std::vector<uint32_t> own;  // the picture's colours that no fixed entry has, as long as they fit
    for (const CountedColour &c : colours) {
        if (std::binary_search(fixedSorted.begin(), fixedSorted.end(), c.colour)) continue;
        own.push_back(c.colour);
        if (own.size() > freeEntries) break;
    }
    if (own.size() <= freeEntries) {
        table.insert(table.end(), own.begin(), own.end());
        return table;
    }

    std::vector<Box> boxes{{0, colours.size(), SumsOf(colours, 0, colours.size())}};
    std::vector<CountedColour> spare(colours.size());
    while (boxes.size() < freeEntries) {
        size_t widest = boxes.size();
        for (size_t b = 0; b < boxes.size(); ++b) {
            if (boxes[b].end - boxes[b].begin < 2 || boxes[b].sums.Error() <= 0) continue;
            if (widest == boxes.size() || boxes[b].sums.Error() > boxes[widest].sums.Error()) widest = b;
        }
        if (widest == boxes.size()) break;  // every box is one colour
        boxes.push_back(Cut(colours, boxes[widest], spare));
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
            const uint8_t entry = (uint8_t)nearest.Find(want[0], want[1], want[2]);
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
