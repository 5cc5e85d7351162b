// Frame composition: keeps the accumulated picture of an animation on the canvas (24-bit,
// logical-screen size) and its mask (1-bit, 1 = nothing opaque composed here), applies
// each frame's disposal after it has been shown, and puts one frame from the 8-bit frame
// strip onto any surface with its own colour table and transparency.
//
// Invariant kept by every step here: wherever a mask bit is 1 the canvas pixel is black.
// Drawing the canvas relies on it (mask AND, then canvas OR).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "control/control_internal.h"
#include "control/ucAniGIF.h"
#include "host_services/values/runtime_error.h"

namespace {

constexpr std::uint32_t kWhite = 0x00FFFFFF;

// The pixel memory of a bottom-up DIB addressed by rows. Image row 0 is the top row of
// the picture; it is the last memory row.
struct RowView {
    std::uint8_t* bits = nullptr;
    std::int32_t rowBytes = 0;
    std::int32_t imageRows = 0;

    std::uint8_t* MemoryRow(std::int32_t memoryRow) const {
        return bits + static_cast<std::ptrdiff_t>(memoryRow) * rowBytes;
    }
    std::uint8_t* ImageRow(std::int32_t imageRow) const { return MemoryRow(imageRows - 1 - imageRow); }
    std::size_t TotalBytes() const { return static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(imageRows); }
};

// A frame's rectangle cut to the logical screen, in pixels. The parser sizes the screen
// to hold every frame, so the cut only matters for a damaged frame table; it keeps the
// byte-level steps inside the surfaces whatever the table says.
struct PixelRect {
    std::int32_t left = 0, top = 0, width = 0, height = 0;
    bool Empty() const { return width <= 0 || height <= 0; }
};

PixelRect ClipToScreen(const FrameInfo& f, std::int32_t screenWidthPx, std::int32_t screenHeightPx) {
    PixelRect r;
    r.left = std::max<std::int32_t>(f.Left, 0);
    r.top = std::max<std::int32_t>(f.Top, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{f.Left} + f.Width, screenWidthPx);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{f.Top} + f.Height, screenHeightPx);
    r.width = static_cast<std::int32_t>(std::max<std::int64_t>(right - r.left, 0));
    r.height = static_cast<std::int32_t>(std::max<std::int64_t>(bottom - r.top, 0));
    return r;
}

// Mask bytes that hold the columns left..left+width-1 (most significant bit first).
std::int32_t MaskBytesSpanned(std::int32_t leftPx, std::int32_t widthPx) {
    return (leftPx + widthPx - 1) / 8 - leftPx / 8 + 1;
}

// Loads a colour table into the frame strip. Entries past `count` are loaded as black, so
// an index the frame's table does not define draws the same (opaque black) in the mask
// pass and in the colour pass instead of whatever an earlier table left there.
// `overrideIndex` (0..255, or -1 for none) takes `overrideValue` for this load only.
void LoadStripColors(plat::HDC hFrameDC, const std::int32_t* entries, std::int32_t count, std::int32_t overrideIndex,
                     std::uint32_t overrideValue) {
    std::array<plat::RGBQUAD, kColorTableEntries> colors{};
    auto put = [&](std::int32_t i, std::uint32_t rgb) {
        colors[i].rgbBlue = static_cast<plat::BYTE>(rgb);
        colors[i].rgbGreen = static_cast<plat::BYTE>(rgb >> 8);
        colors[i].rgbRed = static_cast<plat::BYTE>(rgb >> 16);
    };
    count = entries != nullptr ? std::clamp<std::int32_t>(count, 0, kColorTableEntries) : 0;
    for (std::int32_t i = 0; i < count; ++i) put(i, static_cast<std::uint32_t>(entries[i]));
    if (overrideIndex >= 0 && overrideIndex < kColorTableEntries) put(overrideIndex, overrideValue);
    plat::SetDIBColorTable(hFrameDC, 0, kColorTableEntries, colors.data());
}

}  // namespace

// Bytes in one row of a DIB of nWidth pixels of nBits each, padded to 4 bytes.
std::int32_t ucAniGIF::ScanlineBytes(std::uint8_t nBits, std::int32_t nWidth) {
    const std::int64_t bitsPerRow = std::int64_t{nWidth} * nBits;
    // The rounding adds 31; past this the sum no longer fits the 32-bit result.
    if (bitsPerRow >= 2147483617LL) hs::RaiseOverflow();
    return static_cast<std::int32_t>(((bitsPerRow + 31) & ~std::int64_t{31}) / 8);
}

// Draw step (bDispose False): frame-1 reset, save for restore-to-previous, mask pass.
// Dispose step (bDispose True): restore to background (2) or to previous (3). The same
// two save buffers go to both calls for one frame; the draw step fills them.
void ucAniGIF::ComposeFrame(std::int32_t& nFrame, bool& bDispose, std::vector<std::uint8_t>& abMaskSave,
                            std::vector<std::uint8_t>& abCanvasSave) {
    if (m_CanvasDib == 0 || m_CanvasBits == nullptr || !m_Frames.IsDimensioned()) return;
    if (nFrame < m_Frames.LBound() || nFrame > m_Frames.UBound()) return;
    const FrameInfo& frame = m_Frames(nFrame);
    const std::int32_t screenWidthPx = m_GifWidth;
    const std::int32_t screenHeightPx = m_GifHeight;
    const bool hasMask = m_MaskDib != 0 && m_MaskBits != nullptr;

    RowView canvas{static_cast<std::uint8_t*>(m_CanvasBits), ScanlineBytes(24, screenWidthPx), screenHeightPx};
    RowView mask{static_cast<std::uint8_t*>(m_MaskBits), ScanlineBytes(1, screenWidthPx), screenHeightPx};
    const PixelRect rect = ClipToScreen(frame, screenWidthPx, screenHeightPx);
    const std::int32_t canvasRowBytes = 3 * rect.width;
    const std::int32_t maskRowBytes = rect.Empty() ? 0 : MaskBytesSpanned(rect.left, rect.width);
    const std::int32_t canvasFirstByte = 3 * rect.left;
    const std::int32_t maskFirstByte = rect.left / 8;

    if (bDispose) {
        if (frame.Disposal == 2) {
            // The rectangle becomes transparent: the control's background shows there, never
            // the GIF's background colour.
            plat::RECT rc{frame.Left, frame.Top, frame.Left + frame.Width, frame.Top + frame.Height};
            plat::FillRect(m_CanvasDC, &rc, plat::GetStockObject(plat::BLACK_BRUSH));
            if (hasMask) {
                plat::SelectObject(m_CanvasDC, m_MaskDib);
                plat::FillRect(m_CanvasDC, &rc, plat::GetStockObject(plat::WHITE_BRUSH));
                plat::SelectObject(m_CanvasDC, m_CanvasDib);
            }
        } else if (frame.Disposal == 3 && !rect.Empty()) {
            const std::size_t canvasSaved = static_cast<std::size_t>(canvasRowBytes) * rect.height;
            if (abCanvasSave.size() >= canvasSaved) {
                for (std::int32_t k = 0; k < rect.height; ++k)
                    std::memcpy(canvas.ImageRow(rect.top + k) + canvasFirstByte,
                                abCanvasSave.data() + static_cast<std::size_t>(k) * canvasRowBytes, canvasRowBytes);
            }
            const std::size_t maskSaved = static_cast<std::size_t>(maskRowBytes) * rect.height;
            if (hasMask && abMaskSave.size() >= maskSaved) {
                for (std::int32_t k = 0; k < rect.height; ++k)
                    std::memcpy(mask.ImageRow(rect.top + k) + maskFirstByte,
                                abMaskSave.data() + static_cast<std::size_t>(k) * maskRowBytes, maskRowBytes);
            }
        }
        return;
    }

    // Frame 1 starts every pass from an empty, all-transparent picture, whatever the last
    // frame's disposal left behind.
    if (nFrame == 1) {
        std::memset(canvas.bits, 0, canvas.TotalBytes());
        if (hasMask) std::memset(mask.bits, 0xFF, mask.TotalBytes());
    }

    // Saved after the reset and before the mask pass: the picture as it was before this
    // frame. Edge bits of the mask bytes outside the frame's columns ride along unchanged.
    // A frame with no pixels on the screen has nothing to save (nor to restore).
    if (frame.Disposal == 3 && !rect.Empty()) {
        abCanvasSave.assign(static_cast<std::size_t>(canvasRowBytes) * rect.height, 0);
        for (std::int32_t k = 0; k < rect.height; ++k)
            std::memcpy(abCanvasSave.data() + static_cast<std::size_t>(k) * canvasRowBytes,
                        canvas.ImageRow(rect.top + k) + canvasFirstByte, canvasRowBytes);
        if (hasMask) {
            abMaskSave.assign(static_cast<std::size_t>(maskRowBytes) * rect.height, 0);
            for (std::int32_t k = 0; k < rect.height; ++k)
                std::memcpy(abMaskSave.data() + static_cast<std::size_t>(k) * maskRowBytes,
                            mask.ImageRow(rect.top + k) + maskFirstByte, maskRowBytes);
        }
    }

    if (!hasMask) return;
    // Mask pass: the frame's opaque pixels clear their mask bits; with a transparent index
    // those pixels load as white and, ANDed in, leave their bits as they were.
    plat::SelectObject(m_CanvasDC, m_MaskDib);
    const std::int32_t colorCount =
        m_ColorTables.IsDimensioned() && frame.TableIndex >= 0 && frame.TableIndex <= m_ColorTables.UBound(2)
                                        ? m_ColorTables(kColorCountEntry, frame.TableIndex)
                                        : 0;
    const std::int32_t* maskPalette = m_MaskPalette.IsDimensioned() ? m_MaskPalette.data() : nullptr;
    plat::DWORD rop = plat::SRCCOPY;
    if (frame.TransFlag == 1) {
        LoadStripColors(m_FrameDC, maskPalette, colorCount, frame.TransIndex, kWhite);
        rop = plat::SRCAND;
    } else {
        LoadStripColors(m_FrameDC, maskPalette, colorCount, -1, 0);
    }
    plat::BitBlt(m_CanvasDC, frame.Left, frame.Top, frame.Width, frame.Height, m_FrameDC, frame.StripX, 0, rop);
    plat::SelectObject(m_CanvasDC, m_CanvasDib);
    m_TableCount = kStripTableUnknown;
}

// Puts frame nFrame from the strip onto hTargetDC at dest. A frame
// with a transparent index goes in two passes: AND with its mask colours (opaque pixels
// black, transparent white), then OR with its colours (transparent index black).
void ucAniGIF::DrawFrame(std::int32_t nFrame, plat::HDC hTargetDC, bool bStretch, Block dest) {
    if (!m_Frames.IsDimensioned() || nFrame < m_Frames.LBound() || nFrame > m_Frames.UBound()) return;
    const FrameInfo& frame = m_Frames(nFrame);
    auto copy = [&](plat::DWORD rop) {
        if (bStretch)
            plat::StretchBlt(hTargetDC, dest.x, dest.y, dest.width, dest.height, m_FrameDC, frame.StripX, 0,
                             frame.Width, frame.Height, rop);
        else
            plat::BitBlt(hTargetDC, dest.x, dest.y, dest.width, dest.height, m_FrameDC, frame.StripX, 0, rop);
    };

    const bool tableKnown =
        m_ColorTables.IsDimensioned() && frame.TableIndex >= 0 && frame.TableIndex <= m_ColorTables.UBound(2);
    const std::int32_t* table = tableKnown ? &m_ColorTables(0, frame.TableIndex) : nullptr;
    const std::int32_t colorCount = tableKnown ? m_ColorTables(kColorCountEntry, frame.TableIndex) : 0;
    const bool transparent = frame.TransFlag == 1;

    plat::DWORD finalRop = plat::SRCCOPY;
    if (transparent) {
        const std::int32_t* maskPalette = m_MaskPalette.IsDimensioned() ? m_MaskPalette.data() : nullptr;
        LoadStripColors(m_FrameDC, maskPalette, colorCount, frame.TransIndex, kWhite);
        copy(plat::SRCAND);
        finalRop = plat::SRCPAINT;
    }
    // The strip keeps its colour table between frames; a frame that shares the loaded
    // table and has no transparency draws without a reload. A transparent frame's load
    // blackens its transparent entry, so the marker cannot claim that table afterwards.
    if (transparent || frame.TableIndex != m_TableCount) {
        LoadStripColors(m_FrameDC, table, colorCount, transparent ? frame.TransIndex : -1, 0);
        m_TableCount = transparent ? kStripTableUnknown : frame.TableIndex;
    }
    copy(finalRop);
}

// Frame nFrame onto the canvas at its place. A frame with a transparent index goes in one
// pass: its colours copied but where it holds that index, which is what the AND with its
// mask colours (all black but the transparent white) followed by the OR with its colours
// leaves on the canvas, in half the work of the two (this runs for every frame shown). The
// transparent entry is loaded with a colour no other entry of the table has, so the pass
// leaves out that index alone. A mask palette with a colour in it takes DrawFrame's two.
void ucAniGIF::DrawFrameOnCanvas(std::int32_t nFrame) {
    if (!m_Frames.IsDimensioned() || nFrame < m_Frames.LBound() || nFrame > m_Frames.UBound()) return;
    const FrameInfo& frame = m_Frames(nFrame);
    const Block dest{frame.Left, frame.Top, frame.Width, frame.Height};
    const bool tableKnown =
        m_ColorTables.IsDimensioned() && frame.TableIndex >= 0 && frame.TableIndex <= m_ColorTables.UBound(2);
    const std::int32_t colorCount =
        tableKnown ? std::clamp<std::int32_t>(m_ColorTables(kColorCountEntry, frame.TableIndex), 0, kColorTableEntries)
                   : 0;
    const bool blackMask = !m_MaskPalette.IsDimensioned() ||
                           std::all_of(m_MaskPalette.data(), m_MaskPalette.data() + colorCount,
                                       [](std::int32_t colour) { return colour == 0; });
    if (frame.TransFlag != 1 || !blackMask) {
        DrawFrame(nFrame, m_CanvasDC, false, dest);
        return;
    }
    const std::int32_t* table = tableKnown ? &m_ColorTables(0, frame.TableIndex) : nullptr;
    // The colours the other entries load as (those past the table's count load black).
    std::vector<std::uint32_t> taken;
    taken.reserve(kColorTableEntries);
    for (std::int32_t i = 0; i < kColorTableEntries; ++i)
        if (i != frame.TransIndex)
            taken.push_back(i < colorCount ? static_cast<std::uint32_t>(table[i]) & kWhite : 0);
    std::sort(taken.begin(), taken.end());
    std::uint32_t key = 0;  // 0x00RRGGBB; 256 candidates meet at most 255 taken colours
    for (const std::uint32_t colour : taken)
        if (colour == key)
            ++key;
        else if (colour > key)
            break;
    LoadStripColors(m_FrameDC, table, colorCount, frame.TransIndex, key);
    m_TableCount = kStripTableUnknown;
    const plat::COLORREF keyRef = ((key & 0xFF) << 16) | (key & 0xFF00) | ((key >> 16) & 0xFF);
    // Rows of the transparent index alone draw nothing: only the runs of rows that hold
    // something else are copied.
    const std::optional<std::vector<plat::RECT>> runs = DrawnRunsOf(frame);
    if (!runs) {
        plat::TransparentBlt(m_CanvasDC, dest.x, dest.y, dest.width, dest.height, m_FrameDC, frame.StripX, 0,
                             dest.width, dest.height, keyRef);
        return;
    }
    for (const plat::RECT& run : *runs)
        plat::TransparentBlt(m_CanvasDC, run.left, run.top, run.right - run.left, run.bottom - run.top, m_FrameDC,
                             frame.StripX + (run.left - frame.Left), run.top - frame.Top, run.right - run.left,
                             run.bottom - run.top, keyRef);
}
