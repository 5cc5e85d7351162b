// Writes a sample animated PNG (APNG) with zlib alone:
//   make_sample_apng OUT.png WIDTH HEIGHT FRAMES rgb|palette [DURATION_MS]
// The pixels are the GIF samples' desktop (bench/sample_gif.h's "shapes": windows, scrolling
// text, a ball, a pointer), so a GIF, a WebP and an APNG of the same size show the same thing.
// rgb: 8-bit RGB, as a full-colour APNG is; palette: the 256 colours as PLTE and indices, as a
// GIF converted to APNG is. Debian's libpng writes no APNG chunks, so the chunks are written
// here: IHDR, acTL, then per frame an fcTL and its data (IDAT for frame 0, which is also the
// still image; fdAT after), IEND. Every frame covers the whole canvas (the desktop's bands move
// in every frame, so an encoder's crop to the changed area would find the whole canvas too),
// disposes none and replaces what was there. Frames are made, compressed and written one at a
// time, so a 1080p sample never sits in memory as raw frames.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "bench/sample_gif.h"

namespace {

struct Options {
    const char* out = nullptr;
    int width = 0;
    int height = 0;
    int frames = 0;
    bool palette = false;
    int durationMs = 40;
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;
using Bytes = std::vector<std::uint8_t>;

void PutU32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void PutU16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// One chunk: length, type, data, and the CRC over type and data.
bool WriteChunk(std::FILE* f, const char (&type)[5], const std::uint8_t* data, std::size_t size) {
    Bytes head;
    PutU32(head, static_cast<std::uint32_t>(size));
    head.insert(head.end(), type, type + 4);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (size) crc = crc32(crc, data, static_cast<uInt>(size));
    Bytes tail;
    PutU32(tail, static_cast<std::uint32_t>(crc));
    return std::fwrite(head.data(), 1, head.size(), f) == head.size() &&
           (size == 0 || std::fwrite(data, 1, size, f) == size) &&
           std::fwrite(tail.data(), 1, tail.size(), f) == tail.size();
}

bool WriteChunk(std::FILE* f, const char (&type)[5], const Bytes& data) {
    return WriteChunk(f, type, data.data(), data.size());
}

bool WriteHeader(std::FILE* f, const Options& o) {
    static constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    PutU32(ihdr, static_cast<std::uint32_t>(o.width));
    PutU32(ihdr, static_cast<std::uint32_t>(o.height));
    // 8 bits; colour type 3 (palette) or 2 (RGB); deflate, adaptive filters, not interlaced.
    ihdr.insert(ihdr.end(), {8, static_cast<std::uint8_t>(o.palette ? 3 : 2), 0, 0, 0});
    Bytes actl;
    PutU32(actl, static_cast<std::uint32_t>(o.frames));
    PutU32(actl, 0);  // loop for ever
    if (std::fwrite(kSignature.data(), 1, kSignature.size(), f) != kSignature.size() || !WriteChunk(f, "IHDR", ihdr))
        return false;
    if (o.palette) {
        Bytes plte;
        for (const GifColorType& c : bench::sample_detail::ShapesRows::Colors()) plte.insert(plte.end(), {c.Red, c.Green, c.Blue});
        if (!WriteChunk(f, "PLTE", plte)) return false;
    }
    return WriteChunk(f, "acTL", actl);
}

// A frame's control: the whole canvas, the duration in milliseconds, dispose none, blend source.
Bytes FrameControl(const Options& o, std::uint32_t sequence) {
    Bytes fctl;
    PutU32(fctl, sequence);
    PutU32(fctl, static_cast<std::uint32_t>(o.width));
    PutU32(fctl, static_cast<std::uint32_t>(o.height));
    PutU32(fctl, 0);
    PutU32(fctl, 0);
    PutU16(fctl, static_cast<std::uint16_t>(o.durationMs));
    PutU16(fctl, 1000);
    fctl.push_back(0);
    fctl.push_back(0);
    return fctl;
}

std::uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The row filtered each of PNG's five ways; the one whose bytes, taken as signed, sum least in
// size goes out (libpng's own heuristic), so flat areas and the bands both compress as an encoder
// would have them.
void FilterRow(const Bytes& row, const Bytes& above, int bpp, Bytes& out) {
    const std::size_t n = row.size();
    std::array<Bytes, 5> tried;
    for (auto& t : tried) t.resize(n + 1);
    for (std::size_t i = 0; i < n; ++i) {
        const int a = i >= static_cast<std::size_t>(bpp) ? row[i - bpp] : 0, b = above[i];
        const int c = i >= static_cast<std::size_t>(bpp) ? above[i - bpp] : 0;
        tried[0][i + 1] = row[i];
        tried[1][i + 1] = static_cast<std::uint8_t>(row[i] - a);
        tried[2][i + 1] = static_cast<std::uint8_t>(row[i] - b);
        tried[3][i + 1] = static_cast<std::uint8_t>(row[i] - (a + b) / 2);
        tried[4][i + 1] = static_cast<std::uint8_t>(row[i] - Paeth(a, b, c));
    }
    std::size_t best = 0;
    long bestSum = -1;
    for (std::size_t type = 0; type < tried.size(); ++type) {
        long sum = 0;
        for (std::size_t i = 1; i <= n; ++i) sum += std::abs(static_cast<std::int8_t>(tried[type][i]));
        if (bestSum < 0 || sum < bestSum) bestSum = sum, best = type;
    }
    tried[best][0] = static_cast<std::uint8_t>(best);
    out.insert(out.end(), tried[best].begin(), tried[best].end());
}

// Frame t's rows, filtered, as the bytes zlib compresses.
Bytes FilteredFrame(const Options& o, const bench::sample_detail::ShapesRows& shapes,
                    const bench::sample_detail::Palette& colors, int t) {
    const int bpp = o.palette ? 1 : 3;
    std::vector<GifByteType> indices(static_cast<std::size_t>(o.width));
    Bytes row(static_cast<std::size_t>(o.width) * bpp), above(row.size(), 0), out;
    out.reserve((row.size() + 1) * static_cast<std::size_t>(o.height));
    for (int y = 0; y < o.height; ++y) {
        shapes.Fill(indices.data(), o.width, y, t);
        for (int x = 0; x < o.width; ++x) {
            const GifByteType index = indices[static_cast<std::size_t>(x)];
            if (o.palette) {
                row[static_cast<std::size_t>(x)] = index;
                continue;
            }
            const GifColorType& c = colors[index];
            row[static_cast<std::size_t>(x) * 3] = c.Red;
            row[static_cast<std::size_t>(x) * 3 + 1] = c.Green;
            row[static_cast<std::size_t>(x) * 3 + 2] = c.Blue;
        }
        FilterRow(row, above, bpp, out);
        row.swap(above);
    }
    return out;
}

bool Compress(const Bytes& raw, Bytes& packed) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    packed.resize(size);
    if (compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return false;
    packed.resize(size);
    return true;
}

// The frame's data in chunks of at most 1 MiB, as encoders split it; an fdAT's data starts with
// its sequence number.
bool WriteFrameData(std::FILE* f, const Bytes& packed, bool first, std::uint32_t& sequence) {
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    for (std::size_t at = 0; at < packed.size(); at += kChunk) {
        const std::size_t size = std::min(kChunk, packed.size() - at);
        if (first) {
            if (!WriteChunk(f, "IDAT", packed.data() + at, size)) return false;
            continue;
        }
        Bytes fdat;
        PutU32(fdat, sequence++);
        fdat.insert(fdat.end(), packed.begin() + static_cast<std::ptrdiff_t>(at),
                    packed.begin() + static_cast<std::ptrdiff_t>(at + size));
        if (!WriteChunk(f, "fdAT", fdat)) return false;
    }
    return true;
}

bool WriteSample(std::FILE* f, const Options& o) {
    if (!WriteHeader(f, o)) return false;
    const bench::sample_detail::ShapesRows shapes(o.width, o.height);
    const bench::sample_detail::Palette colors = bench::sample_detail::ShapesRows::Colors();
    std::uint32_t sequence = 0;
    Bytes packed;
    for (int t = 0; t < o.frames; ++t) {
        if (!WriteChunk(f, "fcTL", FrameControl(o, sequence++)) || !Compress(FilteredFrame(o, shapes, colors, t), packed) ||
            !WriteFrameData(f, packed, t == 0, sequence))
            return false;
    }
    return WriteChunk(f, "IEND", nullptr, 0);
}

bool ParseOptions(int argc, char** argv, Options& o) {
    if (argc != 6 && argc != 7) return false;
    o.out = argv[1];
    o.width = std::atoi(argv[2]);
    o.height = std::atoi(argv[3]);
    o.frames = std::atoi(argv[4]);
    const std::string_view colour = argv[5];
    if (colour != "rgb" && colour != "palette") return false;
    o.palette = colour == "palette";
    if (argc == 7) o.durationMs = std::atoi(argv[6]);
    return o.width > 0 && o.height > 0 && o.width <= 65535 && o.height <= 65535 && o.frames > 0 &&
           o.durationMs > 0 && o.durationMs <= 65535;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        std::fprintf(stderr, "usage: make_sample_apng OUT.png WIDTH HEIGHT FRAMES rgb|palette [DURATION_MS]\n");
        return 2;
    }
    File out(std::fopen(o.out, "wb"));
    if (!out || !WriteSample(out.get(), o) || std::fclose(out.release()) != 0) {
        std::fprintf(stderr, "make_sample_apng: cannot write %s\n", o.out);
        return 1;
    }
    return 0;
}
