// Damage: which part of the control the next frame changes, so that the frame timer repaints
// that part alone. Most GIFs change a small area from one frame to the next (a sprite, a
// blinking eye), yet a repaint of the whole control rescales the whole canvas and presents
// the whole screen: at 3840 x 2160 that is 33 MB written by the saver and 33 MB copied by the
// display server for every frame.
//
// What a composition changes on the canvas is known before it runs, from the frames alone:
// the disposal of the frame composed last (its rectangle, for restore to background or to
// previous) and the pixels the new frame draws (its rectangle, or where it has transparency,
// the rows and columns that hold a pixel that is not its transparent index). Every other
// canvas pixel stays, and so does every control pixel drawn from stayed canvas pixels alone:
// the canvas's paint depends on nothing else that a frame changes. So the repaint covers
// the control pixels drawn from those canvas rectangles, and a repaint through a clip draws
// there exactly what a whole repaint would (the blits map each axis whole, then clip).
//
// That holds only while every pixel of the control shows the composition last made under
// the geometry in force now: the paint notes record it, and anything they cannot vouch for
// (a first paint, a new offset, colour or size, mirroring, a new GIF, frame 1's reset) gets
// the whole repaint it always got.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include "control/ucAniGIF.h"
#include "host_services/forms/paint_buffer.h"

namespace {

// Each part is a paint of the control and a request to the display of its own (a band's
// parts share one round trip); past a few they cost more than the rows between them.
constexpr std::size_t kMostParts = 8;
// Past this many runs of rows the frame is scattered over the canvas: one part covers it.
constexpr std::size_t kMostRuns = 256;

// Columns [left, right) of one canvas row that change; empty when right <= left.
struct Span {
    std::int32_t left = 0, right = 0;
    bool Empty() const { return right <= left; }
    void Add(std::int32_t l, std::int32_t r) {
        if (r <= l) return;
        if (Empty()) {
            left = l, right = r;
            return;
        }
        left = std::min(left, l), right = std::max(right, r);
    }
};

std::int64_t Area(const plat::RECT& r) {
    return std::int64_t{r.right - r.left} * std::int64_t{r.bottom - r.top};
}

// The first index in row[0, n) that is not `transparent`, or n; eight pixels a step.
std::int32_t FirstOpaque(const std::uint8_t* row, std::int32_t n, std::uint8_t transparent) {
    const std::uint64_t all = 0x0101010101010101ull * transparent;
    std::int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t v;
        std::memcpy(&v, row + i, 8);
        if (v != all) break;
    }
    while (i < n && row[i] == transparent) ++i;
    return i;
}

// One past the last index in row[0, n) that is not `transparent`, or 0.
std::int32_t EndOfOpaque(const std::uint8_t* row, std::int32_t n, std::uint8_t transparent) {
    const std::uint64_t all = 0x0101010101010101ull * transparent;
    std::int32_t end = n;
    for (; end >= 8; end -= 8) {
        std::uint64_t v;
        std::memcpy(&v, row + end - 8, 8);
        if (v != all) break;
    }
    while (end > 0 && row[end - 1] == transparent) --end;
    return end;
}

// Runs of consecutive changed rows as rectangles, top to bottom.
std::vector<plat::RECT> RunsOf(const std::vector<Span>& rows) {
    std::vector<plat::RECT> runs;
    for (std::int32_t y = 0; y < static_cast<std::int32_t>(rows.size()); ++y) {
        const Span& s = rows[static_cast<std::size_t>(y)];
        if (s.Empty()) continue;
        if (!runs.empty() && runs.back().bottom == y) {
            plat::RECT& r = runs.back();
            r.left = std::min(r.left, s.left), r.right = std::max(r.right, s.right), r.bottom = y + 1;
        } else {
            runs.push_back({s.left, y, s.right, y + 1});
        }
    }
    return runs;
}

plat::RECT Bounds(const plat::RECT& a, const plat::RECT& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Joins neighbouring runs, cheapest join first (the fewest unchanged pixels taken in), until
// at most kMostParts are left.
void JoinRuns(std::vector<plat::RECT>& runs) {
    if (runs.size() > kMostRuns) runs = {std::accumulate(runs.begin() + 1, runs.end(), runs.front(), Bounds)};
    while (runs.size() > kMostParts) {
        std::size_t best = 0;
        std::int64_t bestCost = INT64_MAX;
        for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
            const std::int64_t cost = Area(Bounds(runs[i], runs[i + 1])) - Area(runs[i]) - Area(runs[i + 1]);
            if (cost < bestCost) bestCost = cost, best = i;
        }
        runs[best] = Bounds(runs[best], runs[best + 1]);
        runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    }
}

// The rows with the columns `forEachDrawnRow` adds to them, as a few joined runs; none when it
// cannot tell which (a frame whose pixels cannot be read).
template <class ForEachDrawnRow>
std::optional<std::vector<plat::RECT>> JoinedRunsOf(std::vector<Span> rows, ForEachDrawnRow forEachDrawnRow) {
    const auto add = [&rows](std::int32_t y, std::int32_t left, std::int32_t right) {
        rows[static_cast<std::size_t>(y)].Add(left, right);
    };
    if (!forEachDrawnRow(add)) return std::nullopt;
    std::vector<plat::RECT> runs = RunsOf(rows);
    JoinRuns(runs);
    return runs;
}

// Destination pixels [lo, hi) of a stretch of `dstExtent` pixels from `dstStart` over
// `srcExtent` source pixels that any of source pixels [s0, s1) reaches, whether sampled
// nearest (the pixel under each centre) or averaged (the pixels under each one): one
// destination pixel more on either side than the ratio gives, for the rounding.
std::pair<std::int64_t, std::int64_t> ReachOf(std::int64_t dstStart, std::int64_t dstExtent, std::int64_t srcExtent,
                                              std::int64_t s0, std::int64_t s1) {
    const std::int64_t lo = s0 * dstExtent / srcExtent - 1;
    const std::int64_t hi = (s1 * dstExtent + srcExtent - 1) / srcExtent + 1;
    return {dstStart + std::max<std::int64_t>(lo, 0), dstStart + std::min(hi, dstExtent)};
}

}  // namespace

ucAniGIF::PaintGeometry ucAniGIF::CurrentPaintGeometry() const {
    const Block block = CanvasBlock();
    PaintGeometry g;
    g.clientWidthPx = block.width;
    g.clientHeightPx = block.height;
    g.offsetX = m_OffsetX;
    g.offsetY = m_OffsetY;
    g.scaleX = m_ScaleX;
    g.scaleY = m_ScaleY;
    g.backColor = UserControl::BackColor();
    g.backStyle = m_BackStyle;
    g.surfaceBackStyle = UserControl::BackStyle();
    g.mirror = m_Mirror;
    g.gifWidth = m_GifWidth;
    g.gifHeight = m_GifHeight;
    g.windowed = m_Windowed;
    g.canvas = m_CanvasDib;
    g.mask = m_MaskDib;
    return g;
}

void ucAniGIF::RefreshFrameChange() {
    const std::optional<std::vector<plat::RECT>> canvasParts = CanvasChangeOf(m_CurrentFrame);
    if (!canvasParts) {
        hs::UserControl::Refresh();
        return;
    }
    const std::vector<plat::RECT> parts = ControlPartsOf(*canvasParts);
    hs::UserControl::RefreshParts(parts);
}

std::optional<std::vector<plat::RECT>> ucAniGIF::CanvasChangeOf(std::int32_t nFrame) {
    if (m_CanvasDib == 0 || m_CanvasBits == nullptr || m_FrameBits == nullptr || !IsUserMode()) return std::nullopt;
    if (!m_Shown.whole || m_Shown.composedFrame == 0 || !(m_Shown.geometry == CurrentPaintGeometry()))
        return std::nullopt;
    // Frame 1 starts from an empty canvas: anything may change.
    if (nFrame <= 1 || !m_Frames.IsDimensioned() || nFrame > m_Frames.UBound()) return std::nullopt;
    if (m_GifWidth <= 0 || m_GifHeight <= 0) return std::nullopt;
    AwaitFrame(nFrame);
    const FrameInfo& frame = m_Frames(nFrame);

    std::vector<Span> rows(static_cast<std::size_t>(m_GifHeight));
    auto addRect = [&](const plat::RECT& r) {
        const std::int32_t top = std::max<std::int32_t>(r.top, 0), bottom = std::min(r.bottom, m_GifHeight);
        const std::int32_t left = std::max<std::int32_t>(r.left, 0), right = std::min(r.right, m_GifWidth);
        for (std::int32_t y = top; y < bottom; ++y) rows[static_cast<std::size_t>(y)].Add(left, right);
    };
    addRect(m_Shown.disposal);

    return JoinedRunsOf(std::move(rows), [&](const auto& add) { return ForEachDrawnRow(frame, add); });
}

std::optional<std::vector<plat::RECT>> ucAniGIF::DrawnRunsOf(const FrameInfo& frame) {
    if (m_GifWidth <= 0 || m_GifHeight <= 0) return std::nullopt;
    std::vector<Span> rows(static_cast<std::size_t>(m_GifHeight));
    return JoinedRunsOf(std::move(rows), [&](const auto& add) { return ForEachDrawnRow(frame, add); });
}

bool ucAniGIF::ForEachDrawnRow(const FrameInfo& frame,
                               const std::function<void(std::int32_t y, std::int32_t left, std::int32_t right)>& add) {
    const std::int64_t frameRight = std::int64_t{frame.Left} + frame.Width;
    const std::int64_t frameBottom = std::int64_t{frame.Top} + frame.Height;
    if (frame.TransFlag != 1) {
        const std::int64_t top = std::max<std::int64_t>(frame.Top, 0), bottom = std::min<std::int64_t>(frameBottom, m_GifHeight);
        const std::int64_t left = std::max<std::int64_t>(frame.Left, 0), right = std::min<std::int64_t>(frameRight, m_GifWidth);
        for (std::int64_t y = top; y < bottom; ++y)
            add(static_cast<std::int32_t>(y), static_cast<std::int32_t>(left), static_cast<std::int32_t>(right));
        return true;
    }
    if (m_FrameBits == nullptr) return false;
    plat::BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    if (plat::GetDIBits(m_FrameDC, m_FrameDib, 0, 0, nullptr, &info, plat::DIB_RGB_COLORS) == 0 ||
        info.bmiHeader.biBitCount != 8 || info.bmiHeader.biHeight <= 0)
        return false;
    const std::int32_t stripColumns = info.bmiHeader.biWidth, stripRows = info.bmiHeader.biHeight;
    if (frame.StripX < 0 || frame.Width < 0 || frame.Height > stripRows ||
        std::int64_t{frame.StripX} + frame.Width > stripColumns)
        return false;
    const std::int32_t stride = ScanlineBytes(8, stripColumns);
    const auto* bits = static_cast<const std::uint8_t*>(m_FrameBits);
    for (std::int32_t r = 0; r < frame.Height; ++r) {
        const std::int64_t y = std::int64_t{frame.Top} + r;
        if (y < 0 || y >= m_GifHeight) continue;
        // Image row r of the strip is memory row stripRows - 1 - r (bottom-up).
        const std::uint8_t* row = bits + static_cast<std::ptrdiff_t>(stripRows - 1 - r) * stride + frame.StripX;
        const std::int32_t first = FirstOpaque(row, frame.Width, frame.TransIndex);
        if (first == frame.Width) continue;
        const std::int32_t end = EndOfOpaque(row, frame.Width, frame.TransIndex);
        const std::int64_t left = std::max<std::int64_t>(std::int64_t{frame.Left} + first, 0);
        const std::int64_t right = std::min<std::int64_t>(std::int64_t{frame.Left} + end, m_GifWidth);
        add(static_cast<std::int32_t>(y), static_cast<std::int32_t>(left), static_cast<std::int32_t>(right));
    }
    return true;
}

std::vector<plat::RECT> ucAniGIF::ControlPartsOf(const std::vector<plat::RECT>& canvasParts) const {
    const Block block = CanvasBlock();
    const bool stretch = StretchFactors{m_ScaleX, m_ScaleY}.Stretches();
    // Unstretched, the canvas lands pixel for pixel, cut to its own size (BlitToControl).
    const std::int64_t spanX = stretch ? block.width : std::min(block.width, m_GifWidth);
    const std::int64_t spanY = stretch ? block.height : std::min(block.height, m_GifHeight);
    const plat::RECT client{0, 0, block.width, block.height};
    std::vector<plat::RECT> parts;
    for (const plat::RECT& c : canvasParts) {
        std::pair<std::int64_t, std::int64_t> xs{std::int64_t{block.x} + c.left, std::int64_t{block.x} + c.right};
        std::pair<std::int64_t, std::int64_t> ys{std::int64_t{block.y} + c.top, std::int64_t{block.y} + c.bottom};
        if (stretch) {
            xs = ReachOf(block.x, spanX, m_GifWidth, c.left, c.right);
            ys = ReachOf(block.y, spanY, m_GifHeight, c.top, c.bottom);
        } else {
            xs.second = std::min(xs.second, block.x + spanX);
            ys.second = std::min(ys.second, block.y + spanY);
        }
        const plat::RECT part = hs::Intersect(
            client, {static_cast<std::int32_t>(std::clamp<std::int64_t>(xs.first, INT32_MIN, INT32_MAX)),
                     static_cast<std::int32_t>(std::clamp<std::int64_t>(ys.first, INT32_MIN, INT32_MAX)),
                     static_cast<std::int32_t>(std::clamp<std::int64_t>(xs.second, INT32_MIN, INT32_MAX)),
                     static_cast<std::int32_t>(std::clamp<std::int64_t>(ys.second, INT32_MIN, INT32_MAX))});
        if (hs::IsEmpty(part)) continue;
        // The rounding margins may make neighbours meet: they become one, so that the parts
        // of one repaint never overlap.
        if (!parts.empty() && part.top < parts.back().bottom)
            parts.back() = Bounds(parts.back(), part);
        else
            parts.push_back(part);
    }
    return parts;
}

void ucAniGIF::NoteComposed(std::int32_t nFrame, const FrameInfo& frame) {
    m_Shown.composedFrame = nFrame;
    m_Shown.disposal = frame.Disposal == 2 || frame.Disposal == 3
                           ? plat::RECT{frame.Left, frame.Top, static_cast<std::int32_t>(std::min<std::int64_t>(
                                                                   std::int64_t{frame.Left} + frame.Width, INT32_MAX)),
                                        static_cast<std::int32_t>(
                                            std::min<std::int64_t>(std::int64_t{frame.Top} + frame.Height, INT32_MAX))}
                           : plat::RECT{};
}

// The bands of one repaint never overlap, so the pixels they painted add up: a repaint that
// painted as many as the client holds painted all of it.
void ucAniGIF::NotePaintedBand(plat::HDC hTargetDC) {
    if (PaintStartsRepaint()) m_Shown.paintedPx = 0;
    const PaintGeometry geometry = CurrentPaintGeometry();
    const plat::RECT client{0, 0, geometry.clientWidthPx, geometry.clientHeightPx};
    plat::RECT clip{};
    if (plat::GetClipBox(hTargetDC, &clip) == plat::SIMPLEREGION) m_Shown.paintedPx += Area(hs::Intersect(clip, client));
    if (!PaintEndsRepaint()) return;
    if (m_Shown.paintedPx >= Area(client)) {
        m_Shown.whole = true;
        m_Shown.geometry = geometry;
    } else if (!(geometry == m_Shown.geometry)) {
        // Part of the control now shows another geometry than the rest.
        m_Shown.whole = false;
    }
}
