/*
 * Reduces the chosen pixels of a picture to a small palette. MedianCut counts pixels into a coarse
 * colour histogram, puts the occupied bins into one Box and keeps splitting boxes until there are
 * enough or none can be divided. Each box yields one palette colour, then each occupied bin is
 * matched to its nearest entry and pixels look up their index by bin. The histogram stays
 * unchanged once filled, and boxes refer to it by bin number.
 */
#include "resources/generator/quantize.h"

#include <algorithm>
#include <limits>

namespace gen {
namespace {

// Colours are gathered in bins of 6 bits per channel: fine enough that dark, smooth
// gradients keep their steps, coarse enough that the whole histogram stays small.
constexpr int kBits = 6;
constexpr int kSide = 1 << kBits;
constexpr int kShift = 8 - kBits;

// Keeps the top 6 bits of each channel, red highest: {192, 192, 0} gives 48, 48, 0 and so 48 *
// 4096 + 48 * 64 = 199680. ChannelOf undoes this and must use the same layout.
int BinOf(const Rgb8& c) { return ((c.r >> kShift) << (2 * kBits)) | ((c.g >> kShift) << kBits) | (c.b >> kShift); }

// Sums hold the full 8-bit values, so averages are finer than the bin's step of 4.
struct Bin {
    std::uint32_t count = 0;
    std::uint64_t sum[3] = {0, 0, 0};
};

struct Box {
    std::vector<int> bins;  // occupied bin numbers
    std::uint64_t weight = 0;
    // The starting bounds are inverted so that the first bin added sets both ends. They are in bin
    // units, 0 to 63.
    int lo[3] = {kSide, kSide, kSide};
    int hi[3] = {-1, -1, -1};
    int LongestAxis() const {
        int axis = 0;
        for (int a = 1; a < 3; ++a)
            if (hi[a] - lo[a] > hi[axis] - lo[axis]) axis = a;
        return axis;
    }
    int Extent() const { return hi[LongestAxis()] - lo[LongestAxis()]; }
};

int ChannelOf(int bin, int axis) { return (bin >> (kBits * (2 - axis))) & (kSide - 1); }

// Bounds are computed afresh from the bins, so after a split each half shrinks to the colours it
// really holds and later choices of box and axis rest on true extents.
Box MakeBox(std::vector<int> bins, const std::vector<Bin>& hist) {
    Box box;
    box.bins = std::move(bins);
    for (int b : box.bins) {
        box.weight += hist[static_cast<std::size_t>(b)].count;
        for (int a = 0; a < 3; ++a) {
            box.lo[a] = std::min(box.lo[a], ChannelOf(b, a));
            box.hi[a] = std::max(box.hi[a], ChannelOf(b, a));
        }
    }
    return box;
}

// Splits at the weighted median of the longest axis, so dense colour regions (the sky)
// get more entries than sparse ones.
std::pair<Box, Box> Split(const Box& box, const std::vector<Bin>& hist) {
    const int axis = box.LongestAxis();
    std::vector<int> bins = box.bins;
    std::sort(bins.begin(), bins.end(), [&](int x, int y) {
        const int cx = ChannelOf(x, axis), cy = ChannelOf(y, axis);
        // Equal channel values fall back to the bin number, which makes the order, and so the
        // palette, the same on every run.
        return cx != cy ? cx < cy : x < y;
    });
    std::uint64_t acc = 0;
    std::size_t cut = 1;
    // Needs at least two bins. Stopping before the last one keeps the right half from being empty:
    // counts 1, 1, 10 never reach half the weight of 12 in time, so the cut lands at 2 and the 10
    // stands alone.
    for (std::size_t i = 0; i + 1 < bins.size(); ++i) {
        acc += hist[static_cast<std::size_t>(bins[i])].count;
        cut = i + 1;
        if (acc * 2 >= box.weight) break;
    }
    return {MakeBox(std::vector<int>(bins.begin(), bins.begin() + static_cast<std::ptrdiff_t>(cut)), hist),
            MakeBox(std::vector<int>(bins.begin() + static_cast<std::ptrdiff_t>(cut), bins.end()), hist)};
}

Rgb8 MeanColour(const Box& box, const std::vector<Bin>& hist) {
    std::uint64_t sum[3] = {0, 0, 0};
    for (int b : box.bins)
        for (int a = 0; a < 3; ++a) sum[a] += hist[static_cast<std::size_t>(b)].sum[a];
    // Adding half the weight rounds to nearest: a sum of 5 over 2 pixels gives 3. The weight is
    // never 0, since boxes hold occupied bins only.
    auto mean = [&](int a) { return static_cast<std::uint8_t>((sum[a] + box.weight / 2) / box.weight); };
    return {mean(0), mean(1), mean(2)};
}

int Distance(const Rgb8& x, const Rgb8& y) {
    const int dr = x.r - y.r, dg = x.g - y.g, db = x.b - y.b;
    // Squared distance with green weighted most and blue least. The maximum is 9 * 255 * 255 =
    // 585225, well within an int.
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

}  // namespace

Quantized MedianCut(std::span<const Rgb8> pixels, std::span<const std::uint8_t> use, int maxColors) {
    auto selected = [&](std::size_t i) { return use.empty() || use[i] != 0; };
    std::vector<Bin> hist(static_cast<std::size_t>(kSide) * kSide * kSide);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (!selected(i)) continue;
        Bin& bin = hist[static_cast<std::size_t>(BinOf(pixels[i]))];
        ++bin.count;
        bin.sum[0] += pixels[i].r;
        bin.sum[1] += pixels[i].g;
        bin.sum[2] += pixels[i].b;
    }
    std::vector<int> occupied;
    for (std::size_t b = 0; b < hist.size(); ++b)
        if (hist[b].count) occupied.push_back(static_cast<int>(b));

    Quantized result;
    result.indices.assign(pixels.size(), 0);
    // With nothing selected the palette is empty and the indices are all 0. EncodeAnimation meets
    // this when a frame equals the one before.
    if (occupied.empty()) return result;

    std::vector<Box> boxes{MakeBox(std::move(occupied), hist)};
    while (static_cast<int>(boxes.size()) < maxColors) {
        // Split the box whose colours spread widest, weighted by how many pixels it holds.
        std::size_t pick = boxes.size();
        double best = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].bins.size() < 2) continue;
            // A box of extent 10 with 100 pixels scores 1000 and goes before one of extent 40 with
            // 20 pixels at 800. Two different bins differ on some axis, so a box that can be split
            // scores above 0 and the loop stops early only when every box is down to one bin.
            const double score = static_cast<double>(boxes[i].Extent()) * static_cast<double>(boxes[i].weight);
            if (score > best) best = score, pick = i;
        }
        if (pick == boxes.size()) break;
        auto [a, b] = Split(boxes[pick], hist);
        boxes[pick] = std::move(a);
        boxes.push_back(std::move(b));
    }

    for (const Box& box : boxes) result.palette.push_back(MeanColour(box, hist));

    // Each bin maps to the nearest palette colour of the bin's own mean.
    std::vector<std::uint8_t> binIndex(hist.size(), 0);
    // Matching bins instead of pixels limits the search to one per occupied bin. The nearest entry
    // may come from another box than the bin's own, and on a tie the lower index wins. Indices are
    // stored in a byte, so maxColors must not exceed 256.
    for (std::size_t b = 0; b < hist.size(); ++b) {
        if (!hist[b].count) continue;
        const Rgb8 mean{static_cast<std::uint8_t>(hist[b].sum[0] / hist[b].count),
                        static_cast<std::uint8_t>(hist[b].sum[1] / hist[b].count),
                        static_cast<std::uint8_t>(hist[b].sum[2] / hist[b].count)};
        int bestIndex = 0, bestDistance = std::numeric_limits<int>::max();
        for (std::size_t p = 0; p < result.palette.size(); ++p) {
            const int d = Distance(mean, result.palette[p]);
            if (d < bestDistance) bestDistance = d, bestIndex = static_cast<int>(p);
        }
        binIndex[b] = static_cast<std::uint8_t>(bestIndex);
    }
    for (std::size_t i = 0; i < pixels.size(); ++i)
        if (selected(i)) result.indices[i] = binIndex[static_cast<std::size_t>(BinOf(pixels[i]))];
    return result;
}

}  // namespace gen
