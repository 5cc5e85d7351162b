// Drawing: the Paint handler renders frame m_CurrentFrame, composed on the canvas when
// one exists, scaled by the Stretch mode's factors, shifted by the offsets, over the
// control's background. Also the scale computation and self-resizing, mirroring of the
// decoded frames, the drawing-related setters and the mouse events.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "control/control_internal.h"
#include "control/frame_store.h"
#include "control/picture_rules.h"
#include "control/ucAniGIF.h"
#include "host_services/values/runtime_error.h"
#include "host_services/values/variant.h"

namespace {

constexpr long kErrDivisionByZero = 11;
constexpr int kHitResultHit = 3;

// Nearest integer, halves to the even neighbour. A scaled position beyond the int range lies
// far outside any surface, so it is held at the range's end rather than wrapped into view.
std::int32_t RoundEven(double v) {
    if (std::isnan(v)) return 0;
    constexpr double kLowest = std::numeric_limits<std::int32_t>::min();
    constexpr double kHighest = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(std::nearbyint(v), kLowest, kHighest));
}

// An OLE colour as a plain 0x00BBGGRR: a set top bit names a system colour by its low byte.
plat::COLORREF ResolveOleColor(hs::OLE_COLOR color) {
    if (color & 0x80000000u) return plat::GetSysColor(static_cast<int>(color & 255));
    return color;
}

// Restores a value when the scope ends, whichever way it ends.
template <class T>
class RestoreOnExit {
public:
    RestoreOnExit(T& target, T value) : target_(target), value_(value) {}
    ~RestoreOnExit() { target_ = value_; }
    RestoreOnExit(const RestoreOnExit&) = delete;
    RestoreOnExit& operator=(const RestoreOnExit&) = delete;

private:
    T& target_;
    T value_;
};

}  // namespace

// ============================== painting ==============================

void ucAniGIF::UserControl_Paint() {
    plat::HDC hTargetDC = hDC();
    RenderFrame(m_CurrentFrame, hTargetDC);
    if (IsUserMode()) return;
    // On a design surface the control outlines itself, dotted in the window-frame colour,
    // so it can be found while it shows nothing.
    const int penStyle = DrawStyle() == kDrawStyleDot ? plat::PS_DOT : plat::PS_SOLID;
    plat::SetDCPen(hTargetDC, penStyle, 1, ResolveOleColor(ForeColor()));
    const plat::HGDIOBJ oldBrush = plat::SelectObject(hTargetDC, plat::GetStockObject(plat::NULL_BRUSH));
    plat::Rectangle(hTargetDC, 0, 0, RoundEven(ScaleWidth()), RoundEven(ScaleHeight()));
    if (oldBrush != 0) plat::SelectObject(hTargetDC, oldBrush);
}

// A composed canvas without a mask goes down opaque over the client area from the offsets
// on (RenderFrame), cut to the canvas when unstretched as BlitToControl cuts it; under that
// the container's erase would be overwritten whole, a full-screen fill per frame in the saver.
plat::RECT ucAniGIF::OpaquePaintRect() {
    if (m_CanvasDib == 0 || m_MaskDib != 0 || m_CurrentFrame == 0) return {};
    if (!m_Frames.IsDimensioned() || m_CurrentFrame < m_Frames.LBound() || m_CurrentFrame > m_Frames.UBound())
        return {};
    const bool bStretch = m_ScaleX != 1.0f || m_ScaleY != 1.0f;
    const std::int32_t width = RoundEven(ScaleWidth()), height = RoundEven(ScaleHeight());
    if (width <= 0 || height <= 0) return {};
    const std::int32_t copyWidth = bStretch ? width : std::min(width, m_GifWidth);
    const std::int32_t copyHeight = bStretch ? height : std::min(height, m_GifHeight);
    return {m_OffsetX, m_OffsetY, m_OffsetX + copyWidth, m_OffsetY + copyHeight};
}

bool ucAniGIF::RenderFrame(std::int32_t& nFrame, plat::HDC& hTargetDC) {
    if (nFrame == 0) return false;
    // An event handler may have cleared or reloaded the control since the repaint was asked for.
    if (!m_Frames.IsDimensioned() || nFrame < m_Frames.LBound() || nFrame > m_Frames.UBound()) return false;
    AwaitFrame(nFrame);
    if (!PlaceFrame(nFrame, nFrame)) return false;
    const FrameInfo frame = m_Frames(nFrame);
    const StretchFactors scale{m_ScaleX, m_ScaleY};

    if (m_CanvasDib == 0) {
        BlitToControl(BlitSource::Frame(nFrame), hTargetDC, scale, FrameBlock(frame, scale));
        if (PaintEndsRepaint() && FrameShown) FrameShown(nFrame);
        PrefetchNextFrame(nFrame);
        return true;
    }

    // A repaint in bands composes in its first band only: composing is cheap to repeat but
    // not free, and FrameComposed belongs to the repaint, not to each band.
    const bool compose = PaintStartsRepaint() || m_BandedFrame != nFrame;
    if (compose) {
        ApplyHeldDisposal();
        bool bDispose = false;
        ComposeFrame(nFrame, bDispose, m_HeldDisposal.maskSave, m_HeldDisposal.canvasSave);
        DrawFrameOnCanvas(nFrame);
        if (frame.Disposal > 1) m_HeldDisposal.frame = nFrame;
        NoteComposed(nFrame, frame);
    }

    BlitToControl(BlitSource::Canvas(), hTargetDC, scale, CanvasBlock());
    NotePaintedBand(hTargetDC);
    const bool lastBand = PaintEndsRepaint();
    m_BandedFrame = lastBand ? 0 : nFrame;
    if (compose && FrameComposed) FrameComposed(nFrame);
    if (lastBand && FrameShown) FrameShown(nFrame);
    if (lastBand) ApplyHeldDisposal();
    PrefetchNextFrame(nFrame);
    return true;
}

// The canvas fills the client area from the offsets on (control pixels, not scaled).
ucAniGIF::Block ucAniGIF::CanvasBlock() const {
    return {m_OffsetX, m_OffsetY, RoundEven(ScaleWidth()), RoundEven(ScaleHeight())};
}

// The disposal of the frame last composed, when it has one still to apply. A repaint whose
// last band never came (its form went away) leaves it to the next composition.
void ucAniGIF::ApplyHeldDisposal() {
    std::int32_t nFrame = std::exchange(m_HeldDisposal.frame, 0);
    if (nFrame == 0) return;
    bool bDispose = true;
    ComposeFrame(nFrame, bDispose, m_HeldDisposal.maskSave, m_HeldDisposal.canvasSave);
}

// RenderFrame's last blit again, with the factors of the other size: the container's erase
// first (the client in the back colour), then the canvas, or the frame alone without one.
void ucAniGIF::DrawShownFrame(plat::HDC hdc, std::int32_t widthPx, std::int32_t heightPx) {
    const plat::RECT rcClient{0, 0, widthPx, heightPx};
    const plat::HBRUSH brush = plat::CreateSolidBrush(ResolveOleColor(UserControl::BackColor()));
    plat::FillRect(hdc, &rcClient, brush);
    plat::DeleteObject(brush);
    std::int32_t nFrame = m_CurrentFrame;
    if (nFrame == 0 || !m_Frames.IsDimensioned() || nFrame < m_Frames.LBound() || nFrame > m_Frames.UBound()) return;

    const StretchFactors scale = FactorsFor(widthPx, heightPx);
    if (m_CanvasDib == 0) {
        BlitToControl(BlitSource::Frame(nFrame), hdc, scale, FrameBlock(m_Frames(nFrame), scale));
        return;
    }
    BlitToControl(BlitSource::Canvas(), hdc, scale, Block{m_OffsetX, m_OffsetY, widthPx, heightPx});
}

// The frame alone, at its place in the scaled logical screen; the offsets count in
// logical-screen pixels here and scale with it.
ucAniGIF::Block ucAniGIF::FrameBlock(const FrameInfo& frame, StretchFactors scale) const {
    return {RoundEven(double{scale.x} * (static_cast<double>(m_OffsetX) + frame.Left)),
            RoundEven(double{scale.y} * (static_cast<double>(m_OffsetY) + frame.Top)),
            RoundEven(double{scale.x} * frame.Width), RoundEven(double{scale.y} * frame.Height)};
}

void ucAniGIF::BlitToControl(BlitSource source, plat::HDC hTargetDC, StretchFactors scale, Block dest) {
    // Named locals, not a structured binding: the copy lambda below uses them, and clang 14
    // does not let a lambda capture a structured binding.
    const std::int32_t x = dest.x, y = dest.y, width = dest.width, height = dest.height;
    if (width <= 0 || height <= 0) return;
    const bool bStretch = scale.Stretches();
    const std::int32_t screenWidthPx = m_GifWidth;
    const std::int32_t screenHeightPx = m_GifHeight;

    int oldStretchMode = 0;
    plat::POINT oldBrushOrigin;
    if (bStretch) {
        oldStretchMode = plat::SetStretchBltMode(hTargetDC, plat::HALFTONE);
        plat::SetBrushOrgEx(hTargetDC, 0, 0, &oldBrushOrigin);
    }

    // What the copy below puts down opaque, as a rectangle of the target in pixels; empty
    // when the copy lets anything beneath show through.
    const std::int32_t nFrame = source.frame;
    std::int32_t sourceWidthPx = screenWidthPx, sourceHeightPx = screenHeightPx;
    bool opaqueCopy = source.canvas && m_MaskDib == 0;
    if (!source.canvas && m_Frames.IsDimensioned() && nFrame >= m_Frames.LBound() && nFrame <= m_Frames.UBound()) {
        sourceWidthPx = m_Frames(nFrame).Width;
        sourceHeightPx = m_Frames(nFrame).Height;
        opaqueCopy = m_Frames(nFrame).TransFlag != 1;
    }
    // Unstretched, only the source's own pixels are copied: a block larger than the
    // canvas is cut to it, leaving the rest to the background, not to undefined pixels.
    const std::int32_t copyWidth = bStretch ? width : std::min(width, sourceWidthPx);
    const std::int32_t copyHeight = bStretch ? height : std::min(height, sourceHeightPx);

    if (hTargetDC != m_CanvasDC && (m_BackStyle == ucBackStyle::Opaque || m_Windowed)) {
        const plat::RECT rcFill{0, 0, RoundEven(double{scale.x} * screenWidthPx),
                                RoundEven(double{scale.y} * screenHeightPx)};
        // An opaque copy that covers the whole fill would overwrite every pixel of it.
        const bool fillHidden = opaqueCopy && x <= rcFill.left && y <= rcFill.top &&
                                std::int64_t{x} + copyWidth >= rcFill.right &&
                                std::int64_t{y} + copyHeight >= rcFill.bottom;
        if (!fillHidden) {
            const plat::HBRUSH brush = plat::CreateSolidBrush(ResolveOleColor(UserControl::BackColor()));
            plat::FillRect(hTargetDC, &rcFill, brush);
            plat::DeleteObject(brush);
        }
    }

    if (source.canvas) {
        auto copy = [&](plat::DWORD rop) {
            if (bStretch)
                plat::StretchBlt(hTargetDC, x, y, width, height, m_CanvasDC, 0, 0, screenWidthPx, screenHeightPx, rop);
            else
                plat::BitBlt(hTargetDC, x, y, copyWidth, copyHeight, m_CanvasDC, 0, 0, rop);
        };
        if (m_MaskDib != 0) {
            plat::SelectObject(m_CanvasDC, m_MaskDib);
            copy(plat::SRCAND);
            plat::SelectObject(m_CanvasDC, m_CanvasDib);
            copy(plat::SRCPAINT);
        } else {
            // Without a mask, AND then OR with the canvas leaves exactly the canvas.
            copy(plat::SRCCOPY);
        }
    } else {
        DrawFrame(nFrame, hTargetDC, bStretch, dest);
    }

    if (bStretch) {
        plat::SetStretchBltMode(hTargetDC, oldStretchMode);
        plat::SetBrushOrgEx(hTargetDC, oldBrushOrigin.x, oldBrushOrigin.y, nullptr);
    }
}

// ============================== scaling and size ==============================

void ucAniGIF::ComputeScale(std::int32_t& nOutWidth, std::int32_t& nOutHeight) {
    if (m_CurrentFrame == 0) return;
    const std::int32_t clientWidthPx = RoundEven(ScaleWidth());
    const std::int32_t clientHeightPx = RoundEven(ScaleHeight());
    const std::int32_t mode = m_StretchMode & ~ucStretch::AutoSizeFlag;
    const std::int32_t screenWidthPx = m_GifWidth;
    const std::int32_t screenHeightPx = m_GifHeight;

    const StretchFactors factors = FactorsFor(clientWidthPx, clientHeightPx);
    m_ScaleX = factors.x;
    m_ScaleY = factors.y;
    if (mode == ucStretch::Unscaled || mode == ucStretch::GifSize) {
        nOutWidth = mode == ucStretch::Unscaled ? clientWidthPx : screenWidthPx;
        nOutHeight = mode == ucStretch::Unscaled ? clientHeightPx : screenHeightPx;
        return;
    }
    if (m_StretchMode & ucStretch::AutoSizeFlag) {
        nOutWidth = RoundEven(double{m_ScaleX} * screenWidthPx);
        nOutHeight = RoundEven(double{m_ScaleY} * screenHeightPx);
    } else {
        nOutWidth = clientWidthPx;
        nOutHeight = clientHeightPx;
    }
}

// The Stretch mode's factors for a client of this size.
ucAniGIF::StretchFactors ucAniGIF::FactorsFor(std::int32_t clientWidthPx, std::int32_t clientHeightPx) const {
    const std::int32_t mode = m_StretchMode & ~ucStretch::AutoSizeFlag;
    if (mode == ucStretch::Unscaled || mode == ucStretch::GifSize) return {};
    // An empty logical screen has no scale: the error goes to the caller (a load fails).
    if (m_GifWidth <= 0 || m_GifHeight <= 0) throw hs::RuntimeError(kErrDivisionByZero, "ucAniGIF", "Division by zero");
    const picture_rules::StretchFactors f =
        picture_rules::FactorsFor(mode, m_GifWidth, m_GifHeight, clientWidthPx, clientHeightPx);
    return {f.x, f.y};
}

void ucAniGIF::UserControl_Resize() {
    // The notifications a resize of our own causes come back here and must not start another.
    if (m_CurrentFrame == 0 || m_Resizing) return;
    const std::int32_t clientWidthPx = RoundEven(ScaleWidth());
    const std::int32_t clientHeightPx = RoundEven(ScaleHeight());
    std::int32_t nOutWidth = clientWidthPx, nOutHeight = clientHeightPx;
    ComputeScale(nOutWidth, nOutHeight);
    if (nOutWidth == clientWidthPx && nOutHeight == clientHeightPx) {
        UserControl::Refresh();
        return;
    }

    m_Resizing = true;
    RestoreOnExit<bool> unmark(m_Resizing, false);
    // The size method measures in the container's units (twips on a form).
    Size(ScaleX(static_cast<float>(nOutWidth), hs::vbPixels, hs::vbContainerSize),
         ScaleY(static_cast<float>(nOutHeight), hs::vbPixels, hs::vbContainerSize));
    if (ScaleWidth() != static_cast<float>(nOutWidth) || ScaleHeight() != static_cast<float>(nOutHeight)) {
        // A container may refuse the size; the control then keeps what Size achieved.
        try {
            SetExtenderWidth(ScaleX(static_cast<float>(nOutWidth), hs::vbPixels, hs::vbContainerSize));
            SetExtenderHeight(ScaleY(static_cast<float>(nOutHeight), hs::vbPixels, hs::vbContainerSize));
        } catch (const hs::RuntimeError&) {
        }
    }
}

// ============================== mirroring ==============================

// Mirrors frames First..Last (and the canvas with its mask when asked) by the difference
// between the orientation they are in (m_Mirror) and nStyle. Positions are mirrored
// within the logical screen, so a mirrored animation composes like the original.
void ucAniGIF::ApplyMirror(std::int32_t& nStyle, bool& bFirstOnly, bool& bWithCanvas) {
    std::int32_t first = 1;
    if (m_Mirror & ucMirror::FirstFrameMirroredFlag) {
        m_Mirror &= ~ucMirror::FirstFrameMirroredFlag;
        first = 2;  // frame 1 is already in the stored orientation
    }
    const std::int32_t change = (nStyle ^ m_Mirror) & ucMirror::Both;
    if (change == 0 || !m_Frames.IsDimensioned()) return;
    if (!bFirstOnly) AwaitFrames();
    const bool horizontal = change & ucMirror::Horizontal;
    const bool vertical = change & ucMirror::Vertical;
    const std::int32_t screenWidthPx = m_GifWidth;
    const std::int32_t screenHeightPx = m_GifHeight;
    const std::int32_t last = bFirstOnly ? 1 : static_cast<std::int32_t>(m_Frames.UBound());

    for (std::int32_t i = first; i <= last; ++i) {
        FrameInfo& f = m_Frames(i);
        // A frame the store has in no slot has no pixels to turn; it is decoded turned.
        const std::optional<std::int32_t> stripX = m_Store ? m_Store->StripX(i) : std::optional(f.StripX);
        if (stripX) f.StripX = *stripX;
        std::int32_t srcX = f.StripX, srcWidth = f.Width, srcY = 0, srcHeight = f.Height;
        if (horizontal) {
            f.Left = screenWidthPx - (f.Left + f.Width);
            srcX = f.StripX + f.Width - 1;
            srcWidth = -f.Width;
        }
        if (vertical) {
            f.Top = screenHeightPx - (f.Top + f.Height);
            srcY = f.Height - 1;
            srcHeight = -f.Height;
        }
        if (stripX)
            plat::StretchBlt(m_FrameDC, f.StripX, 0, f.Width, f.Height, m_FrameDC, srcX, srcY, srcWidth, srcHeight,
                             plat::SRCCOPY);
    }
    if (m_Store) m_Store->Reorient(first, last, change);

    if (!bWithCanvas || m_CanvasDib == 0) return;
    const std::int32_t srcX = horizontal ? screenWidthPx - 1 : 0;
    const std::int32_t srcWidth = horizontal ? -screenWidthPx : screenWidthPx;
    const std::int32_t srcY = vertical ? screenHeightPx - 1 : 0;
    const std::int32_t srcHeight = vertical ? -screenHeightPx : screenHeightPx;
    plat::StretchBlt(m_CanvasDC, 0, 0, screenWidthPx, screenHeightPx, m_CanvasDC, srcX, srcY, srcWidth, srcHeight,
                     plat::SRCCOPY);
    if (m_MaskDib != 0) {
        plat::SelectObject(m_CanvasDC, m_MaskDib);
        plat::StretchBlt(m_CanvasDC, 0, 0, screenWidthPx, screenHeightPx, m_CanvasDC, srcX, srcY, srcWidth, srcHeight,
                         plat::SRCCOPY);
        plat::SelectObject(m_CanvasDC, m_CanvasDib);
    }
}

// ============================== setters ==============================

void ucAniGIF::AutoSize(bool newValue) {
    if (newValue == ((m_StretchMode & ucStretch::AutoSizeFlag) != 0)) return;
    m_StretchMode ^= ucStretch::AutoSizeFlag;
    // Turning the flag off keeps the size the control has.
    if (newValue) UserControl_Resize();
    PropertyChanged("AutoSize");
}

void ucAniGIF::Stretch(std::int32_t newScale) {
    if (newScale < ucStretch::Unscaled || newScale > ucStretch::Last) return;
    if (newScale == (m_StretchMode & ~ucStretch::AutoSizeFlag)) return;
    const std::int32_t action = m_Action;
    m_StretchMode = newScale | (m_StretchMode & ucStretch::AutoSizeFlag);
    Action(ucAction::Pause);
    UserControl_Resize();
    Action(action);
    if (action != ucAnimation::Playing) UserControl::Refresh();
    PropertyChanged("Stretch");
}

void ucAniGIF::Mirrored(std::int32_t MirrorStyle) {
    if (MirrorStyle < ucMirror::Unmirrored || MirrorStyle > ucMirror::Both) return;
    if (m_CurrentFrame == 0) {
        m_Mirror = MirrorStyle;
        PropertyChanged("Mirrored");
        return;
    }
    if (MirrorStyle == (m_Mirror & ~ucMirror::FirstFrameMirroredFlag)) return;
    const std::int32_t action = m_Action;
    Action(ucAction::Pause);
    if (m_Mirror & ucMirror::FirstFrameMirroredFlag) {
        // Frames 2 onward are not built yet; the pass that builds them mirrors them from
        // their unmirrored state into whatever m_Mirror holds then. So only frame 1 (and
        // the canvas it was composed on) turns now, and the flag stays for that pass.
        m_Mirror &= ~ucMirror::FirstFrameMirroredFlag;
        bool bFirstOnly = true;
        bool bWithCanvas = true;
        ApplyMirror(MirrorStyle, bFirstOnly, bWithCanvas);
        m_Mirror = MirrorStyle | ucMirror::FirstFrameMirroredFlag;
    } else {
        const bool userMode = IsUserMode();
        bool bFirstOnly = !userMode;
        bool bWithCanvas = userMode;
        ApplyMirror(MirrorStyle, bFirstOnly, bWithCanvas);
        m_Mirror = MirrorStyle;
    }
    if (action == ucAnimation::Playing)
        Action(ucAction::Start);
    else
        UserControl::Refresh();
    PropertyChanged("Mirrored");
}

void ucAniGIF::OffsetX(std::int32_t NewOffset) {
    m_OffsetX = NewOffset;
    // A playing animation shows the new offset with its next frame.
    if (!IsUserMode() || m_Action != ucAnimation::Playing) UserControl::Refresh();
    PropertyChanged("OffsetX");
}

void ucAniGIF::OffsetY(std::int32_t NewOffset) {
    m_OffsetY = NewOffset;
    if (!IsUserMode() || m_Action != ucAnimation::Playing) UserControl::Refresh();
    PropertyChanged("OffsetY");
}

void ucAniGIF::BackColor(std::int32_t Color) {
    try {
        SetBackColor(static_cast<hs::OLE_COLOR>(Color));
    } catch (const hs::RuntimeError&) {
        return;  // a colour the surface refuses changes nothing
    }
    if (!IsUserMode() && (m_BackStyle == ucBackStyle::Opaque || m_Windowed)) UserControl::Refresh();
    PropertyChanged("BackColor");
}

void ucAniGIF::BackStyle(std::int32_t newStyle) {
    if (newStyle < ucBackStyle::Transparent || newStyle > ucBackStyle::Opaque) return;
    m_BackStyle = newStyle;
    if (!IsUserMode() && !m_Windowed) UserControl::Refresh();
    PropertyChanged("BackStyle");
}

void ucAniGIF::Refresh() { UserControl::Refresh(); }

// ============================== mouse ==============================

void ucAniGIF::UserControl_Click() { RaiseClick(); }

// The whole rectangle counts, transparent parts included.
void ucAniGIF::UserControl_HitTest(float /*X*/, float /*Y*/, int& HitResult) { HitResult = kHitResultHit; }

namespace {
// The container receives positions in its own coordinates, in whole units.
float ToContainerX(const hs::UserControl& uc, float xPx) {
    return std::floor(uc.ScaleX(xPx, hs::vbPixels, hs::vbContainerPosition));
}
float ToContainerY(const hs::UserControl& uc, float yPx) {
    return std::floor(uc.ScaleY(yPx, hs::vbPixels, hs::vbContainerPosition));
}
}  // namespace

void ucAniGIF::UserControl_MouseDown(std::int16_t Button, std::int16_t Shift, float X, float Y) {
    float x = ToContainerX(*this, X), y = ToContainerY(*this, Y);
    RaiseMouseEvent(evMouseDown, Button, Shift, x, y);
}

void ucAniGIF::UserControl_MouseMove(std::int16_t Button, std::int16_t Shift, float X, float Y) {
    float x = ToContainerX(*this, X), y = ToContainerY(*this, Y);
    RaiseMouseEvent(evMouseMove, Button, Shift, x, y);
}

void ucAniGIF::UserControl_MouseUp(std::int16_t Button, std::int16_t Shift, float X, float Y) {
    float x = ToContainerX(*this, X), y = ToContainerY(*this, Y);
    RaiseMouseEvent(evMouseUp, Button, Shift, x, y);
}
