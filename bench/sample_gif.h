// Large animated GIFs made on the spot with giflib's encoder, so the load benchmarks and
// the whole-process comparisons need no big file in the tree. Three kinds of picture, each
// different in every frame:
// - noise: a drifting diagonal ramp with noise, busy enough that LZW codes stay long (close
//   to a photograph's compression ratio); the load benchmarks' sample.
// - plasma: a moving colour plasma, dithered to a 6x7x6 colour cube by error diffusion, as
//   GIFs made from video are.
// - shapes: what a screen recording shows: a banded gradient desktop, windows of text (one
//   scrolling, one dragged), a video panel, a bouncing ball and a moving pointer.
#pragma once

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace bench {

enum class SampleContent { Noise, Plasma, Shapes };

// The content named on a command line; false for an unknown name.
inline bool ContentFromName(std::string_view name, SampleContent& content) {
    if (name == "noise") return content = SampleContent::Noise, true;
    if (name == "plasma") return content = SampleContent::Plasma, true;
    if (name == "shapes") return content = SampleContent::Shapes, true;
    return false;
}

inline int AppendToVector(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

namespace sample_detail {

using Palette = std::array<GifColorType, 256>;

constexpr GifColorType Rgb(int r, int g, int b) {
    return GifColorType{static_cast<GifByteType>(r), static_cast<GifByteType>(g), static_cast<GifByteType>(b)};
}

// One period of a sine over 1024 steps, 0..254.
inline const std::array<int, 1024>& SineTable() {
    static const std::array<int, 1024> table = [] {
        std::array<int, 1024> t{};
        for (int i = 0; i < 1024; ++i) t[static_cast<std::size_t>(i)] = static_cast<int>(std::lround(127.0 + 127.0 * std::sin(i * 6.283185307179586 / 1024.0)));
        return t;
    }();
    return table;
}

class NoiseRows {
public:
    static Palette Colors() {
        Palette p{};
        for (int i = 0; i < 256; ++i) p[static_cast<std::size_t>(i)] = Rgb(i, 255 - i, (i * 7) & 255);
        return p;
    }
    void Fill(GifByteType* row, int width, int y, int frame) {
        for (int x = 0; x < width; ++x) {
            noise_ = noise_ * 1664525u + 1013904223u;
            row[x] = static_cast<GifByteType>(((x + y) / 4 + 9 * frame) + static_cast<int>(noise_ >> 30));
        }
    }

private:
    std::uint32_t noise_ = 12345;  // one sequence over every frame, so no two frames repeat
};

class PlasmaRows {
public:
    static constexpr int kRed = 6, kGreen = 7, kBlue = 6;

    PlasmaRows(int width, int height) : width_(width), ring_(static_cast<std::size_t>(width) * height) {
        // Distance from the centre in sine steps; square roots once, not once a frame.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ring_[static_cast<std::size_t>(y) * width + x] =
                    static_cast<std::uint16_t>(std::hypot(x - width / 2, y - height / 2) * 3.0);
    }

    static Palette Colors() {
        Palette p{};
        for (int r = 0; r < kRed; ++r)
            for (int g = 0; g < kGreen; ++g)
                for (int b = 0; b < kBlue; ++b)
                    p[static_cast<std::size_t>((r * kGreen + g) * kBlue + b)] =
                        Rgb(r * 255 / (kRed - 1), g * 255 / (kGreen - 1), b * 255 / (kBlue - 1));
        return p;
    }

    // Floyd-Steinberg error diffusion, as converters from video do: its noise is what makes
    // such GIFs large.
    void Fill(GifByteType* row, int width, int y, int frame) {
        const auto& s = SineTable();
        const std::uint16_t* ring = &ring_[static_cast<std::size_t>(y) * width_];
        const int t = frame;
        if (y == 0) std::fill(below_.begin(), below_.end(), 0);
        here_.swap(below_);
        std::fill(below_.begin(), below_.end(), 0);
        const int rowWave = s[static_cast<std::size_t>((y * 4 - 5 * t) & 1023)];
        for (int x = 0; x < width; ++x) {
            const int v = s[static_cast<std::size_t>((x * 3 + 7 * t) & 1023)] + rowWave +
                          s[static_cast<std::size_t>(((x + y) * 2 + 11 * t) & 1023)] +
                          s[static_cast<std::size_t>((ring[x] + 13 * t) & 1023)];
            const std::array<int, 3> want{s[static_cast<std::size_t>((v * 2 + 6 * t) & 1023)],
                                          s[static_cast<std::size_t>((v * 2 + 341) & 1023)],
                                          s[static_cast<std::size_t>((v + 682 - 4 * t) & 1023)]};
            std::array<int, 3> level{};
            for (int c = 0; c < 3; ++c) {
                const int levels = c == 1 ? kGreen : kRed;
                // Errors are kept in 1/16 of a colour step; x + 1 indexes the pixel at x.
                const int value = std::clamp(want[c] * 16 + here_[Slot(x + 1, c)], 0, 255 * 16);
                level[c] = (value * (levels - 1) + 255 * 8) / (255 * 16);
                const int error = (value - level[c] * 255 * 16 / (levels - 1)) / 16;
                here_[Slot(x + 2, c)] += error * 7;
                below_[Slot(x, c)] += error * 3;
                below_[Slot(x + 1, c)] += error * 5;
                below_[Slot(x + 2, c)] += error;
            }
            row[x] = static_cast<GifByteType>((level[0] * kGreen + level[1]) * kBlue + level[2]);
        }
    }

private:
    static std::size_t Slot(int x, int channel) { return static_cast<std::size_t>(x) * 3 + static_cast<std::size_t>(channel); }

    int width_;
    std::vector<std::uint16_t> ring_;
    std::vector<int> here_ = std::vector<int>(Slot(width_ + 2, 0)), below_ = std::vector<int>(Slot(width_ + 2, 0));
};

class ShapesRows {
public:
    // Indices: 0..127 the desktop's gradient, 128..191 the video panel, then flat colours.
    enum : GifByteType { kTitle = 200, kBody, kBorder, kText, kTextEdge, kBall, kPointer, kPointerEdge };

    ShapesRows(int width, int height) : width_(width), height_(height) {}

    static Palette Colors() {
        Palette p{};
        for (int i = 0; i < 128; ++i) {  // there and back, so the drifting bands never jump
            const int k = i < 64 ? i : 127 - i;
            p[static_cast<std::size_t>(i)] = Rgb(20 + k, 60 + k * 2, 120 + k);
        }
        for (int i = 0; i < 64; ++i) p[static_cast<std::size_t>(128 + i)] = Rgb(i * 4, 255 - i * 3, 128 + i);
        p[kTitle] = Rgb(52, 101, 164);
        p[kBody] = Rgb(250, 250, 250);
        p[kBorder] = Rgb(90, 90, 90);
        p[kText] = Rgb(40, 40, 40);
        p[kTextEdge] = Rgb(150, 150, 150);
        p[kBall] = Rgb(230, 80, 40);
        p[kPointer] = Rgb(255, 255, 255);
        p[kPointerEdge] = Rgb(0, 0, 0);
        return p;
    }

    void Fill(GifByteType* row, int width, int y, int frame) const {
        for (int x = 0; x < width; ++x) row[x] = static_cast<GifByteType>(((x + 2 * y + 6 * frame) / 24) & 127);
        // A text editor that scrolls, a dragged window, and one that stays put.
        Window(row, y, frame, {width_ / 16, height_ / 10, width_ * 7 / 16, height_ * 3 / 4}, 3 * frame);
        Window(row, y, frame, {width_ / 3 + Swing(frame, 90, width_ / 6), height_ / 5, width_ * 3 / 8, height_ / 2}, 0);
        Window(row, y, frame, {width_ * 5 / 8, height_ * 9 / 16, width_ / 3, height_ / 3}, -1);
        Ball(row, y, frame);
        Pointer(row, y, frame);
    }

private:
    struct Rect {
        int x, y, w, h;
    };

    // A position that goes back and forth over `range` pixels with the given period in frames.
    static int Swing(int frame, int period, int range) {
        const int phase = frame % period, half = period / 2;
        return (phase < half ? phase : period - phase) * range / half;
    }

    static std::uint32_t Hash(std::uint32_t a, std::uint32_t b) {
        std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u);
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        return h ^ (h >> 12);
    }

    void Span(GifByteType* row, int from, int to, GifByteType color) const {
        if (from < 0) from = 0;
        if (to > width_) to = width_;
        for (int x = from; x < to; ++x) row[x] = color;
    }

    // A window: border, title bar, then lines of words scrolled up by `scroll` pixels; a
    // negative scroll shows the video panel in place of text.
    void Window(GifByteType* row, int y, int frame, Rect r, int scroll) const {
        if (y < r.y || y >= r.y + r.h) return;
        const int dy = y - r.y;
        constexpr int kTitleHeight = 28, kLine = 22, kGlyphs = 11;
        if (dy < 2 || dy >= r.h - 2) return Span(row, r.x, r.x + r.w, kBorder);
        Span(row, r.x, r.x + 2, kBorder);
        Span(row, r.x + r.w - 2, r.x + r.w, kBorder);
        if (dy < kTitleHeight) return Span(row, r.x + 2, r.x + r.w - 2, kTitle);
        const int left = r.x + 2, right = r.x + r.w - 2;
        if (scroll < 0) {
            for (int x = left > 0 ? left : 0; x < right && x < width_; ++x)
                row[x] = static_cast<GifByteType>(128 + (((x - left) / 3 + (dy * dy) / 400 + 3 * frame) & 63));
            return;
        }
        Span(row, left, right, kBody);
        const int textY = dy - kTitleHeight + scroll, line = textY / kLine, inLine = textY % kLine;
        if (inLine < 6 || inLine >= 6 + kGlyphs) return;
        const GifByteType ink = inLine == 6 || inLine == 5 + kGlyphs ? kTextEdge : kText;
        int x = left + 12;
        const int end = left + 12 + static_cast<int>(Hash(line, 0) % static_cast<std::uint32_t>(r.w - 24));
        for (std::uint32_t word = 1; x < end; ++word) {
            const int length = 12 + static_cast<int>(Hash(line, word) % 90);
            // Letters: 6 pixels of ink and 2 of paper.
            for (int i = 0; i < length && x + i < end; i += 8) Span(row, x + i, x + i + 6, ink);
            x += length + 9;
        }
    }

    void Ball(GifByteType* row, int y, int frame) const {
        constexpr int kRadius = 60;
        const int cx = kRadius + Swing(frame, 134, width_ - 2 * kRadius);
        const int cy = kRadius + Swing(frame, 74, height_ - 2 * kRadius);
        const int dy = y - cy;
        if (dy <= -kRadius || dy >= kRadius) return;
        const int half = static_cast<int>(std::sqrt(static_cast<double>(kRadius * kRadius - dy * dy)));
        Span(row, cx - half, cx + half, kBall);
    }

    void Pointer(GifByteType* row, int y, int frame) const {
        const int px = width_ / 2 + static_cast<int>(width_ * 0.35 * std::sin(frame * 0.05));
        const int py = height_ / 2 + static_cast<int>(height_ * 0.35 * std::sin(frame * 0.07));
        const int dy = y - py;
        if (dy < 0 || dy >= 20) return;
        Span(row, px, px + dy + 1, kPointerEdge);
        if (dy > 1 && dy < 19) Span(row, px + 1, px + dy, kPointer);
    }

    int width_, height_;
};

template <typename Rows>
bool WriteFrames(GifFileType* gif, int width, int height, int frames, int delayCs, Rows& rows) {
    std::vector<GifByteType> row(static_cast<std::size_t>(width));
    bool ok = true;
    for (int f = 0; f < frames && ok; ++f) {
        // Keep the frame; the delay in hundredths, low byte first.
        const GifByteType control[] = {0x04, static_cast<GifByteType>(delayCs & 0xFF),
                                       static_cast<GifByteType>((delayCs >> 8) & 0xFF), 0};
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) != GIF_ERROR &&
             EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) != GIF_ERROR;
        for (int y = 0; y < height && ok; ++y) {
            rows.Fill(row.data(), width, y, f);
            ok = EGifPutLine(gif, row.data(), width) != GIF_ERROR;
        }
    }
    return ok;
}

}  // namespace sample_detail

// Writes a GIF89a of `frames` full-size frames with one global 256-colour table, looping
// forever, `delayCs` hundredths of a second per frame (100 ms unless told), through the output
// function `gif` was opened with; closes `gif`.
inline bool WriteSampleGif(GifFileType* gif, int width, int height, int frames, SampleContent content,
                           int delayCs = 10) {
    using namespace sample_detail;
    const Palette colors = content == SampleContent::Noise    ? NoiseRows::Colors()
                           : content == SampleContent::Plasma ? PlasmaRows::Colors()
                                                              : ShapesRows::Colors();
    ColorMapObject* map = GifMakeMapObject(256, colors.data());
    bool ok = map && EGifPutScreenDesc(gif, width, height, 8, 0, map) != GIF_ERROR;
    GifFreeMapObject(map);
    EGifSetGifVersion(gif, true);
    const GifByteType loop[] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
         EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") != GIF_ERROR &&
         EGifPutExtensionBlock(gif, 3, loop) != GIF_ERROR && EGifPutExtensionTrailer(gif) != GIF_ERROR;
    if (ok && content == SampleContent::Noise) {
        NoiseRows rows;
        ok = WriteFrames(gif, width, height, frames, delayCs, rows);
    } else if (ok && content == SampleContent::Plasma) {
        PlasmaRows rows(width, height);
        ok = WriteFrames(gif, width, height, frames, delayCs, rows);
    } else if (ok) {
        ShapesRows rows(width, height);
        ok = WriteFrames(gif, width, height, frames, delayCs, rows);
    }
    int error = 0;
    return EGifCloseFile(gif, &error) != GIF_ERROR && ok;
}

// The load benchmarks' sample: noise content, in memory.
inline std::vector<std::uint8_t> MakeSampleGif(int width, int height, int frames) {
    std::vector<std::uint8_t> bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, AppendToVector, &error);
    if (!gif) throw std::runtime_error("EGifOpen failed");
    if (!WriteSampleGif(gif, width, height, frames, SampleContent::Noise))
        throw std::runtime_error("encoding the sample GIF failed");
    return bytes;
}

}  // namespace bench
