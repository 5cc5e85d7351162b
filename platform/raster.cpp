// The raster engine: copies and stretches between surfaces of any two formats with a
// raster operation, and fills. Work goes a row at a time: each axis is mapped once per
// call (destination pixel -> source pixel, or box-filter taps for a halftone reduction),
// source pixels are turned into destination values through a table built once per call,
// and a row is stored with a loop specialised for the destination format and operation.
#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/gdi_internal.h"

namespace plat::detail {

Box Intersect(const Box& a, const Box& b) {
    return Box{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
}

namespace {

// Never a destination value: values are indices or 0x00RRGGBB colours.
constexpr std::uint32_t kSkip = 0xFFFFFFFFu;
constexpr std::uint32_t kUnitWeight = 1u << 16;

enum class Op { Copy, And, Or, Xor };

struct Tap {
    int src;
    std::uint32_t weight;  // the taps of one destination pixel sum to kUnitWeight
};

// One axis of a blit after clipping: destination pixels dstFirst .. dstFirst + Count() - 1.
struct Axis {
    int dstFirst = 0;
    std::vector<int> src;       // nearest source pixel of each destination pixel
    std::vector<int> tapBegin;  // box filter: taps of pixel i are taps[tapBegin[i] .. tapBegin[i + 1])
    std::vector<Tap> taps;

    int Count() const { return static_cast<int>(src.size()); }
    bool Empty() const { return src.empty(); }
    // Source pixels run one to one, left to right: rows and columns can be copied whole.
    bool Straight() const { return !src.empty() && src.back() - src.front() == Count() - 1; }
    // k > 1 when destination pixel i shows source pixel src.front() + i / k: an exact
    // integer enlargement, not mirrored, starting on a whole source pixel.
    int ReplicationFactor() const {
        if (src.size() < 2 || src.back() <= src.front()) return 0;
        const int k = Count() / (src.back() - src.front() + 1);
        if (k < 2) return 0;
        for (std::size_t i = 0; i < src.size(); ++i)
            if (src[i] != src.front() + static_cast<int>(i) / k) return 0;
        return k;
    }
    int MinSrc() const {
        int m = std::min(src.front(), src.back());
        for (const Tap& t : taps) m = std::min(m, t.src);
        return m;
    }
    int MaxSrc() const {
        int m = std::max(src.front(), src.back());
        for (const Tap& t : taps) m = std::max(m, t.src);
        return m;
    }
    void Rebase(int delta) {
        for (int& s : src) s -= delta;
        for (Tap& t : taps) t.src -= delta;
    }
};

// Source pixel t steps along the source extent from its start pixel; a negative extent
// walks towards lower coordinates, so opposite signs mirror.
struct AxisSpec {
    std::int64_t dst, dstExtent, src, srcExtent;
    int clipLo, clipHi, srcSize;
};

void AddBoxTaps(Axis& a, const AxisSpec& s, std::int64_t k, int nearest) {
    const std::int64_t n = std::llabs(s.dstExtent), m = std::llabs(s.srcExtent);
    const std::int64_t step = s.srcExtent < 0 ? -1 : 1;
    // Destination pixel k covers source positions [k*m, (k+1)*m) in units of 1/n pixel;
    // only the part over real source pixels counts.
    std::int64_t tLo = step > 0 ? -s.src : s.src - s.srcSize + 1;
    std::int64_t tHi = step > 0 ? s.srcSize - 1 - s.src : s.src;
    const std::int64_t t0 = std::max(k * m / n, tLo), t1 = std::min(((k + 1) * m - 1) / n, tHi);
    const std::size_t first = a.taps.size();
    std::int64_t covered = 0;
    for (std::int64_t t = t0; t <= t1; ++t)
        covered += std::min((t + 1) * n, (k + 1) * m) - std::max(t * n, k * m);
    std::uint32_t total = 0;
    for (std::int64_t t = t0; t <= t1; ++t) {
        const std::int64_t overlap = std::min((t + 1) * n, (k + 1) * m) - std::max(t * n, k * m);
        const auto w = static_cast<std::uint32_t>(overlap * kUnitWeight / covered);
        a.taps.push_back(Tap{static_cast<int>(s.src + step * t), w});
        total += w;
    }
    if (a.taps.size() == first) {  // nothing under it: fall back to the nearest pixel
        a.taps.push_back(Tap{nearest, kUnitWeight});
        return;
    }
    // Rounding leftovers go to the biggest tap so every pixel's weights sum to one.
    auto biggest = std::max_element(a.taps.begin() + static_cast<std::ptrdiff_t>(first), a.taps.end(),
                                    [](const Tap& x, const Tap& y) { return x.weight < y.weight; });
    biggest->weight += kUnitWeight - total;
}

// Coordinates beyond this draw nothing; it keeps every product below 64 bits.
constexpr std::int64_t kMaxCoordinate = std::int64_t{1} << 27;

bool Reasonable(std::int64_t v) {
    return v >= -kMaxCoordinate && v <= kMaxCoordinate;
}

// t(k) = floor((2k + 1) m / 2n), the source pixel under the centre of destination pixel k,
// for k moving by one each step: the quotient is carried along with its remainder, so a
// whole axis costs one division rather than one a pixel (a 4K screen has 6000 of them).
struct SourceSteps {
    std::int64_t t = 0, remainder = 0;
    std::int64_t wholeStep = 0, remainderStep = 0, divisor = 0;
    int direction = 1;

    SourceSteps(std::int64_t k, int dir, std::int64_t n, std::int64_t m) : direction(dir) {
        divisor = 2 * n;
        const std::int64_t numerator = (2 * k + 1) * m;
        // Floor division, for a k left of the start that makes the numerator negative.
        t = numerator / divisor;
        remainder = numerator % divisor;
        if (remainder < 0) {
            remainder += divisor;
            --t;
        }
        wholeStep = (2 * m) / divisor;
        remainderStep = (2 * m) % divisor;
    }
    void Next() {
        if (direction > 0) {
            t += wholeStep;
            remainder += remainderStep;
            if (remainder >= divisor) {
                remainder -= divisor;
                ++t;
            }
        } else {
            t -= wholeStep;
            remainder -= remainderStep;
            if (remainder < 0) {
                remainder += divisor;
                --t;
            }
        }
    }
};

Axis BuildAxis(const AxisSpec& s, bool box) {
    Axis a;
    if (s.dstExtent == 0 || s.srcExtent == 0 || s.srcSize <= 0) return a;
    if (!Reasonable(s.dst) || !Reasonable(s.dstExtent) || !Reasonable(s.src) || !Reasonable(s.srcExtent)) return a;
    const std::int64_t n = std::llabs(s.dstExtent), m = std::llabs(s.srcExtent);
    const std::int64_t dLo = s.dstExtent < 0 ? s.dst - n + 1 : s.dst;
    const std::int64_t lo = std::max<std::int64_t>(dLo, s.clipLo);
    const std::int64_t hi = std::min<std::int64_t>(dLo + n, s.clipHi);
    if (lo >= hi) return a;
    const std::int64_t step = s.srcExtent < 0 ? -1 : 1;
    auto traversal = [&](std::int64_t c) { return s.dstExtent < 0 ? s.dst - c : c - s.dst; };
    // Source pixels move monotonically with c, so the ones outside the source form runs
    // at the two ends; those destination pixels are not drawn.
    std::int64_t first = hi, last = lo - 1;
    std::vector<int> srcOf;
    srcOf.reserve(static_cast<std::size_t>(hi - lo));
    SourceSteps steps(traversal(lo), s.dstExtent < 0 ? -1 : 1, n, m);
    for (std::int64_t c = lo; c < hi; ++c, steps.Next()) {
        const std::int64_t t = steps.t;
        const std::int64_t p = s.src + step * t;
        const bool inside = p >= 0 && p < s.srcSize;
        srcOf.push_back(inside ? static_cast<int>(p) : -1);
        if (inside) {
            first = std::min(first, c);
            last = c;
        }
    }
    if (first > last) return a;
    a.dstFirst = static_cast<int>(first);
    srcOf.erase(srcOf.begin() + (last - lo + 1), srcOf.end());
    srcOf.erase(srcOf.begin(), srcOf.begin() + (first - lo));
    a.src = std::move(srcOf);
    if (!box) return a;
    a.tapBegin.reserve(a.src.size() + 1);
    for (std::int64_t c = first; c <= last; ++c) {
        a.tapBegin.push_back(static_cast<int>(a.taps.size()));
        const int nearest = a.src[c - first];
        if (m > n)
            AddBoxTaps(a, s, traversal(c), nearest);
        else
            a.taps.push_back(Tap{nearest, kUnitWeight});
    }
    a.tapBegin.push_back(static_cast<int>(a.taps.size()));
    return a;
}

// ---- source pixels to destination values ----

// Remembers nearest-colour answers for colours from direct-colour sources. Its table (32 KB)
// is made by the first question: most blits ask none, and zeroing it would cost a small blit
// more than the blit itself.
class NearestCache {
public:
    explicit NearestCache(const Surface& dst) : dst_(dst) {}
    std::uint32_t Get(Rgb c) {
        if (entries_.empty()) entries_.assign(kSize, 0);
        const std::uint64_t key = std::uint64_t{c | 0x01000000u} << 32;
        std::uint64_t& e = entries_[(c * 2654435761u) >> (32 - kBits)];
        if ((e & 0xFFFFFFFF00000000ull) != key) e = key | static_cast<std::uint32_t>(NearestIndex(dst_, c));
        return static_cast<std::uint32_t>(e);
    }

private:
    static constexpr int kBits = 12;
    static constexpr std::size_t kSize = std::size_t{1} << kBits;
    const Surface& dst_;
    std::vector<std::uint64_t> entries_;
};

// The source pixels a blit leaves undrawn: an 8-bit source's pixels of one index, or any
// source's pixels of one colour.
struct Transparency {
    int index = -1;
    std::optional<Rgb> colour;
    bool Skips(const Surface& src) const { return colour.has_value() || (src.bpp == 8 && index >= 0 && index < 256); }
};

// How source pixels become values: through `lut` for indexed sources; direct colours
// either pass through or meet the nearest entry of an indexed destination, and the
// transparent colour becomes kSkip.
struct Mapping {
    std::array<std::uint32_t, 256> lut{};
    NearestCache* nearest = nullptr;
    std::optional<Rgb> skipColour;
};

std::uint32_t ValueOf(const Surface& dst, Rgb c) {
    return dst.Indexed() ? static_cast<std::uint32_t>(NearestIndex(dst, c)) : c;
}

Mapping ValueMapping(const Surface& src, const Surface& dst, NearestCache* cache, const Transparency& transparency) {
    Mapping map;
    if (src.Indexed()) {
        // An index whose colour is the same in both tables keeps its index, so copies
        // between surfaces sharing a table (mirroring the frame strip in place) are exact
        // even where the table repeats a colour.
        for (int i = 0; i < (1 << src.bpp); ++i) {
            const Rgb c = RgbFromQuad(src.table[i]);
            const bool sameEntry = dst.Indexed() && i < dst.tableSize && RgbFromQuad(dst.table[i]) == c;
            map.lut[i] = sameEntry ? static_cast<std::uint32_t>(i) : ValueOf(dst, c);
        }
        if (src.bpp == 8 && transparency.index >= 0 && transparency.index < 256) map.lut[transparency.index] = kSkip;
        if (transparency.colour)
            for (int i = 0; i < (1 << src.bpp); ++i)
                if (RgbFromQuad(src.table[i]) == *transparency.colour) map.lut[i] = kSkip;
    } else {
        if (dst.Indexed()) map.nearest = cache;
        map.skipColour = transparency.colour;
    }
    return map;
}

Mapping ColourMapping(const Surface& src) {
    Mapping map;
    if (src.Indexed())
        for (int i = 0; i < (1 << src.bpp); ++i) map.lut[i] = RgbFromQuad(src.table[i]);
    return map;
}

bool IdentityLut(const Mapping& map, const Surface& src, const Surface& dst) {
    if (!src.Indexed() || src.bpp != dst.bpp) return !src.Indexed() && src.bpp == dst.bpp && !map.nearest;
    for (int i = 0; i < (1 << src.bpp); ++i)
        if (map.lut[i] != static_cast<std::uint32_t>(i)) return false;
    return true;
}

// Direct colours in out[0, n) as values: the transparent colour undrawn, the rest as they
// are or as their nearest entry of an indexed destination.
void DirectValues(const Mapping& map, std::uint32_t* out, int n) {
    if (map.skipColour)
        for (int i = 0; i < n; ++i) out[i] = out[i] == *map.skipColour ? kSkip : map.nearest ? map.nearest->Get(out[i]) : out[i];
    else if (map.nearest)
        for (int i = 0; i < n; ++i) out[i] = map.nearest->Get(out[i]);
}

// Values of source pixels x0..x1 of image row `row` into out[0 .. x1 - x0].
void RowValues(const Surface& src, int row, int x0, int x1, const Mapping& map, std::uint32_t* out) {
    const std::uint8_t* p = src.Row(row);
    const int n = x1 - x0 + 1;
    switch (src.bpp) {
        case 1: {
            int i = 0;
            for (; i < n && ((x0 + i) & 7) != 0; ++i) out[i] = map.lut[(p[(x0 + i) >> 3] >> (7 - ((x0 + i) & 7))) & 1];
            for (; i + 8 <= n; i += 8) {  // whole bytes, eight pixels at a time
                const unsigned byte = p[(x0 + i) >> 3];
                for (int bit = 0; bit < 8; ++bit) out[i + bit] = map.lut[(byte >> (7 - bit)) & 1];
            }
            for (; i < n; ++i) out[i] = map.lut[(p[(x0 + i) >> 3] >> (7 - ((x0 + i) & 7))) & 1];
            break;
        }
        case 8:
            for (int i = 0; i < n; ++i) out[i] = map.lut[p[x0 + i]];
            break;
        case 24:
            p += 3 * x0;
            for (int i = 0; i < n; ++i, p += 3) out[i] = p[0] | (p[1] << 8) | (std::uint32_t{p[2]} << 16);
            DirectValues(map, out, n);
            break;
        default:
            std::memcpy(out, p + 4 * x0, 4 * static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) out[i] &= 0xFFFFFFu;
            DirectValues(map, out, n);
            break;
    }
}

// ---- storing a row of values with an operation ----

template <Op op>
inline std::uint32_t Apply(std::uint32_t d, std::uint32_t v) {
    if constexpr (op == Op::Copy) return v;
    if constexpr (op == Op::And) return d & v;
    if constexpr (op == Op::Or) return d | v;
    return d ^ v;
}

template <Op op, bool Skip>
void Store32(std::uint8_t* row, int x0, const std::uint32_t* v, int n) {
    auto* d = reinterpret_cast<std::uint32_t*>(row) + x0;
    for (int i = 0; i < n; ++i) {
        if constexpr (Skip)
            if (v[i] == kSkip) continue;
        // The fourth byte of a 32-bit pixel is not colour: AND keeps it, copies clear it.
        if constexpr (op == Op::And)
            d[i] &= v[i] | 0xFF000000u;
        else
            d[i] = Apply<op>(d[i], v[i]);
    }
}

template <Op op, bool Skip>
void Store24(std::uint8_t* row, int x0, const std::uint32_t* v, int n) {
    std::uint8_t* d = row + 3 * x0;
    // The values are packed to the row's own three bytes first, a chunk at a time, and then
    // combined byte for byte, undrawn pixels kept by a mask rather than a branch: a loop the
    // compiler vectorises, where three stores a pixel behind an unpredictable branch do not
    // (the composition of every frame onto the canvas goes here).
    constexpr int kChunk = 256;
    std::uint8_t packed[3 * kChunk + 1];
    [[maybe_unused]] std::uint8_t drawn[3 * kChunk + 1];
    for (int i = 0; i < n; i += kChunk) {
        const int count = std::min(kChunk, n - i);
        // Four bytes a pixel, B G R and a byte the next pixel overwrites.
        for (int j = 0; j < count; ++j) std::memcpy(packed + 3 * j, v + i + j, 4);
        if constexpr (Skip)
            for (int j = 0; j < count; ++j) {
                const std::uint32_t mask = v[i + j] == kSkip ? 0u : 0xFFFFFFFFu;
                std::memcpy(drawn + 3 * j, &mask, 4);
            }
        std::uint8_t* out = d + 3 * static_cast<std::ptrdiff_t>(i);
        const int bytes = 3 * count;
        if constexpr (Skip) {
            for (int k = 0; k < bytes; ++k)
                out[k] = static_cast<std::uint8_t>((Apply<op>(out[k], packed[k]) & drawn[k]) | (out[k] & ~drawn[k]));
        } else if constexpr (op == Op::Copy) {
            std::memcpy(out, packed, static_cast<std::size_t>(bytes));
        } else {
            for (int k = 0; k < bytes; ++k) out[k] = static_cast<std::uint8_t>(Apply<op>(out[k], packed[k]));
        }
    }
}

template <Op op, bool Skip>
void Store8(std::uint8_t* row, int x0, const std::uint32_t* v, int n) {
    std::uint8_t* d = row + x0;
    for (int i = 0; i < n; ++i) {
        if constexpr (Skip)
            if (v[i] == kSkip) continue;
        d[i] = static_cast<std::uint8_t>(Apply<op>(d[i], v[i] & 0xFF));
    }
}

template <Op op, bool Skip>
void Store1(std::uint8_t* row, int x0, const std::uint32_t* v, int n) {
    for (int i = 0; i < n; ++i) {
        if constexpr (Skip)
            if (v[i] == kSkip) continue;
        const int x = x0 + i;
        const auto bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
        std::uint8_t& b = row[x >> 3];
        const std::uint32_t old = (b & bit) ? 1 : 0;
        if (Apply<op>(old, v[i] & 1))
            b |= bit;
        else
            b &= static_cast<std::uint8_t>(~bit);
    }
}

using StoreFn = void (*)(std::uint8_t*, int, const std::uint32_t*, int);

template <Op op, bool Skip>
StoreFn StoreFor(int bpp) {
    switch (bpp) {
        case 1: return Store1<op, Skip>;
        case 8: return Store8<op, Skip>;
        case 24: return Store24<op, Skip>;
        default: return Store32<op, Skip>;
    }
}

template <bool Skip>
StoreFn StoreFor(int bpp, Op op) {
    switch (op) {
        case Op::Copy: return StoreFor<Op::Copy, Skip>(bpp);
        case Op::And: return StoreFor<Op::And, Skip>(bpp);
        case Op::Or: return StoreFor<Op::Or, Skip>(bpp);
        default: return StoreFor<Op::Xor, Skip>(bpp);
    }
}

bool OpOf(DWORD rop, Op& op) {
    switch (rop) {
        case SRCCOPY: op = Op::Copy; return true;
        case SRCAND: op = Op::And; return true;
        case SRCPAINT: op = Op::Or; return true;
        case SRCINVERT: op = Op::Xor; return true;
        default: return false;
    }
}

// ---- the two ways through a blit ----

struct Plan {
    Surface& dst;
    const Surface& src;
    Axis& ax;
    Axis& ay;
    Op op;
    Transparency transparency;
};

// out[i] = values[i / k] for i < n; the usual factors get loops the compiler vectorises.
template <int K>
void ReplicateBy(const std::uint32_t* values, int n, std::uint32_t* out) {
    const int whole = n / K;
    for (int i = 0; i < whole; ++i)
        for (int r = 0; r < K; ++r) out[K * i + r] = values[i];
    for (int i = whole * K; i < n; ++i) out[i] = values[whole];
}

void Replicate(const std::uint32_t* values, int k, int n, std::uint32_t* out) {
    switch (k) {
        case 2: ReplicateBy<2>(values, n, out); return;
        case 3: ReplicateBy<3>(values, n, out); return;
        case 4: ReplicateBy<4>(values, n, out); return;
        case 8: ReplicateBy<8>(values, n, out); return;  // 480 pixels across a 3840-pixel screen
        default: {
            // Runs of k, without a division per pixel.
            const int whole = n / k;
            for (int i = 0; i < whole; ++i) std::fill_n(out + static_cast<std::ptrdiff_t>(k) * i, k, values[i]);
            for (int i = whole * k; i < n; ++i) out[i] = values[whole];
        }
    }
}

void NearestBlit(const Plan& p) {
    NearestCache cache(p.dst);
    const Mapping map = ValueMapping(p.src, p.dst, &cache, p.transparency);
    const int n = p.ax.Count();
    const int minCol = p.ax.MinSrc(), maxCol = p.ax.MaxSrc();
    const bool straight = p.ax.Straight();
    const int factor = p.ax.ReplicationFactor();
    const bool skip = p.transparency.Skips(p.src);
    const int bytesPerPixel = p.dst.bpp / 8;
    if (p.op == Op::Copy && !skip && straight && p.dst.bpp >= 8 && IdentityLut(map, p.src, p.dst)) {
        const auto bytes = static_cast<std::size_t>(n * bytesPerPixel);
        for (int i = 0; i < p.ay.Count(); ++i)
            std::memcpy(p.dst.Row(p.ay.dstFirst + i) + p.ax.dstFirst * bytesPerPixel,
                        p.src.Row(p.ay.src[i]) + p.ax.src.front() * bytesPerPixel, bytes);
        return;
    }
    const StoreFn store = skip ? StoreFor<true>(p.dst.bpp, p.op) : StoreFor<false>(p.dst.bpp, p.op);
    std::vector<std::uint32_t> values(static_cast<std::size_t>(maxCol - minCol + 1));
    std::vector<std::uint32_t> gathered(straight ? 0 : static_cast<std::size_t>(n));
    const std::uint32_t* line = straight ? values.data() + (p.ax.src.front() - minCol) : gathered.data();
    // A copy that repeats a source row stores exactly the bytes of the row before, so an
    // enlargement copies that row instead of storing its values again.
    const bool repeatRows = p.op == Op::Copy && !skip && p.dst.bpp >= 8;
    const bool replicateInPlace = repeatRows && p.dst.bpp == 32;
    const auto rowBytes = static_cast<std::size_t>(n) * static_cast<std::size_t>(bytesPerPixel);
    int cachedRow = INT_MIN;
    for (int i = 0; i < p.ay.Count(); ++i) {
        const int row = p.ay.src[i];
        std::uint8_t* out = p.dst.Row(p.ay.dstFirst + i);
        if (row == cachedRow && repeatRows) {
            std::memcpy(out + p.ax.dstFirst * bytesPerPixel, p.dst.Row(p.ay.dstFirst + i - 1) + p.ax.dstFirst * bytesPerPixel,
                        rowBytes);
            continue;
        }
        if (row != cachedRow) {  // an enlargement reuses one source row for several rows
            RowValues(p.src, row, minCol, maxCol, map, values.data());
            cachedRow = row;
            if (factor > 0 && replicateInPlace) {
                // A copy stores a 32-bit pixel's value as it is: the enlarged row goes
                // straight to the target, with no second pass over it.
                Replicate(values.data() + (p.ax.src.front() - minCol), factor, n,
                          reinterpret_cast<std::uint32_t*>(out) + p.ax.dstFirst);
                continue;
            }
            if (factor > 0)
                Replicate(values.data() + (p.ax.src.front() - minCol), factor, n, gathered.data());
            else if (!straight)
                for (int j = 0; j < n; ++j) gathered[j] = values[p.ax.src[j] - minCol];
        }
        store(out, p.ax.dstFirst, line, n);
    }
}

// Halftone reduction: each destination pixel is the area-weighted mean of the source
// pixels under it (a box filter), computed in 16.16 fixed point per axis.
void BoxBlit(const Plan& p) {
    NearestCache cache(p.dst);
    const Mapping colours = ColourMapping(p.src);
    const int n = p.ax.Count();
    const int minCol = p.ax.MinSrc(), maxCol = p.ax.MaxSrc();
    const StoreFn store = StoreFor<false>(p.dst.bpp, p.op);
    std::vector<std::uint32_t> values(static_cast<std::size_t>(maxCol - minCol + 1));
    std::vector<std::uint32_t> horizontal(3 * static_cast<std::size_t>(n));
    std::vector<std::uint64_t> sum(3 * static_cast<std::size_t>(n));
    std::vector<std::uint32_t> line(static_cast<std::size_t>(n));
    int cachedRow = INT_MIN;
    for (int i = 0; i < p.ay.Count(); ++i) {
        std::fill(sum.begin(), sum.end(), 0);
        for (int t = p.ay.tapBegin[i]; t < p.ay.tapBegin[i + 1]; ++t) {
            const Tap& ty = p.ay.taps[t];
            if (ty.src != cachedRow) {
                RowValues(p.src, ty.src, minCol, maxCol, colours, values.data());
                for (int j = 0; j < n; ++j) {
                    std::uint32_t b = 0, g = 0, r = 0;
                    for (int k = p.ax.tapBegin[j]; k < p.ax.tapBegin[j + 1]; ++k) {
                        const Tap& tx = p.ax.taps[k];
                        const std::uint32_t c = values[tx.src - minCol];
                        b += (c & 0xFF) * tx.weight;
                        g += ((c >> 8) & 0xFF) * tx.weight;
                        r += ((c >> 16) & 0xFF) * tx.weight;
                    }
                    horizontal[3 * j] = b;
                    horizontal[3 * j + 1] = g;
                    horizontal[3 * j + 2] = r;
                }
                cachedRow = ty.src;
            }
            for (std::size_t k = 0; k < sum.size(); ++k) sum[k] += std::uint64_t{horizontal[k]} * ty.weight;
        }
        constexpr std::uint64_t kHalf = std::uint64_t{1} << 31;
        for (std::size_t j = 0; j < line.size(); ++j) {
            const Rgb c = static_cast<Rgb>((sum[3 * j] + kHalf) >> 32) | static_cast<Rgb>(((sum[3 * j + 1] + kHalf) >> 32) << 8) |
                          static_cast<Rgb>(((sum[3 * j + 2] + kHalf) >> 32) << 16);
            line[j] = p.dst.Indexed() ? cache.Get(c) : c;
        }
        store(p.dst.Row(p.ay.dstFirst + i), p.ax.dstFirst, line.data(), n);
    }
}

bool SharesMemory(const Surface& a, const Surface& b) {
    const std::uint8_t* aEnd = a.bits + a.stride * a.height;
    const std::uint8_t* bEnd = b.bits + b.stride * b.height;
    return a.bits < bEnd && b.bits < aEnd;
}

// Copies the source pixels a blit reads, so a blit within one surface reads the
// pixels as they were before it started writing.
std::unique_ptr<Surface> CopyOfReadArea(const Surface& src, Axis& ax, Axis& ay) {
    const int firstRow = ay.MinSrc(), lastRow = ay.MaxSrc();
    const int firstCol = src.bpp == 1 ? ax.MinSrc() & ~7 : ax.MinSrc();
    const int lastCol = ax.MaxSrc();
    auto copy = MakeSurface(lastCol - firstCol + 1, lastRow - firstRow + 1, src.bpp, true);
    if (!copy) return nullptr;
    copy->table = src.table;
    copy->tableSize = src.tableSize;
    const std::size_t from = static_cast<std::size_t>(firstCol) * src.bpp / 8;
    const std::size_t bytes = (static_cast<std::size_t>(lastCol + 1) * src.bpp + 7) / 8 - from;
    for (int r = firstRow; r <= lastRow; ++r) std::memcpy(copy->Row(r - firstRow), src.Row(r) + from, bytes);
    ax.Rebase(firstCol);
    ay.Rebase(firstRow);
    return copy;
}

}  // namespace

namespace {

bool Stretch(Surface& dst, const Box& clip, int x, int y, int cx, int cy, const Surface& src, int xs, int ys, int cxs,
             int cys, DWORD rop, bool halftone, const Transparency& transparency) {
    Op op;
    if (!OpOf(rop, op)) return false;
    const Box c = Intersect(clip, dst.Bounds());
    if (c.Empty()) return true;
    // Transparent pixels have no colour to average, so such a source is sampled nearest.
    const bool mayAverage = halftone && !transparency.Skips(src);
    const bool boxX = mayAverage && std::llabs(std::int64_t{cxs}) > std::llabs(std::int64_t{cx});
    const bool boxY = mayAverage && std::llabs(std::int64_t{cys}) > std::llabs(std::int64_t{cy});
    const bool box = boxX || boxY;
    Axis ax = BuildAxis(AxisSpec{x, cx, xs, cxs, c.left, c.right, src.width}, box);
    Axis ay = BuildAxis(AxisSpec{y, cy, ys, cys, c.top, c.bottom, src.height}, box);
    if (ax.Empty() || ay.Empty()) return true;
    std::unique_ptr<Surface> copy;
    if (SharesMemory(src, dst)) {
        copy = CopyOfReadArea(src, ax, ay);
        if (!copy) return false;
    }
    const Plan plan{dst, copy ? *copy : src, ax, ay, op, transparency};
    if (box)
        BoxBlit(plan);
    else
        NearestBlit(plan);
    return true;
}

}  // namespace

bool StretchSurface(Surface& dst, const Box& clip, int x, int y, int cx, int cy, const Surface& src, int xs, int ys,
                    int cxs, int cys, DWORD rop, bool halftone, int transparentIndex) {
    return Stretch(dst, clip, x, y, cx, cy, src, xs, ys, cxs, cys, rop, halftone, Transparency{transparentIndex, {}});
}

bool StretchSurfaceKeyed(Surface& dst, const Box& clip, int x, int y, int cx, int cy, const Surface& src, int xs,
                         int ys, int cxs, int cys, Rgb transparentColour) {
    return Stretch(dst, clip, x, y, cx, cy, src, xs, ys, cxs, cys, SRCCOPY, false, Transparency{-1, transparentColour});
}

int NearestIndex(const Surface& s, Rgb color) {
    int best = 0;
    std::int32_t bestDistance = INT32_MAX;
    const int r = static_cast<int>(color >> 16) & 0xFF, g = static_cast<int>(color >> 8) & 0xFF,
              b = static_cast<int>(color) & 0xFF;
    for (int i = 0; i < s.tableSize; ++i) {
        const RGBQUAD& q = s.table[i];
        const int dr = q.rgbRed - r, dg = q.rgbGreen - g, db = q.rgbBlue - b;
        const std::int32_t d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
            if (d == 0) break;
        }
    }
    return best;
}

std::array<int, 256> IndexTranslation(const Surface& src, const Surface& dst, int transparentIndex) {
    const Mapping map = ValueMapping(src, dst, nullptr, Transparency{transparentIndex, {}});
    std::array<int, 256> to{};
    for (std::size_t i = 0; i < to.size(); ++i) to[i] = map.lut[i] == kSkip ? -1 : static_cast<int>(map.lut[i] & 0xFF);
    return to;
}

void FillSurface(Surface& dst, const Box& area, Rgb color) {
    const Box b = Intersect(area, dst.Bounds());
    if (b.Empty()) return;
    const std::uint32_t v = ValueOf(dst, color);
    const int n = b.right - b.left;
    for (int y = b.top; y < b.bottom; ++y) {
        std::uint8_t* row = dst.Row(y);
        switch (dst.bpp) {
            case 32: std::fill_n(reinterpret_cast<std::uint32_t*>(row) + b.left, n, v); break;
            case 24:
                for (int x = b.left; x < b.right; ++x) {
                    row[3 * x] = static_cast<std::uint8_t>(v);
                    row[3 * x + 1] = static_cast<std::uint8_t>(v >> 8);
                    row[3 * x + 2] = static_cast<std::uint8_t>(v >> 16);
                }
                break;
            case 8: std::memset(row + b.left, static_cast<int>(v), static_cast<std::size_t>(n)); break;
            default:
                for (int x = b.left; x < b.right; ++x) {
                    const auto bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
                    if (v & 1)
                        row[x >> 3] |= bit;
                    else
                        row[x >> 3] &= static_cast<std::uint8_t>(~bit);
                }
                break;
        }
    }
}

void SetSurfacePixel(Surface& dst, int x, int y, Rgb color) {
    FillSurface(dst, Box{x, y, x + 1, y + 1}, color);
}

Rgb SurfacePixel(const Surface& s, int x, int y) {
    const std::uint8_t* row = s.Row(y);
    switch (s.bpp) {
        case 1: return RgbFromQuad(s.table[(row[x >> 3] >> (7 - (x & 7))) & 1]);
        case 8: return RgbFromQuad(s.table[row[x]]);
        case 24: return row[3 * x] | (row[3 * x + 1] << 8) | (Rgb{row[3 * x + 2]} << 16);
        default: {
            Rgb v;
            std::memcpy(&v, row + 4 * x, 4);
            return v & 0xFFFFFF;
        }
    }
}

}  // namespace plat::detail
