// Shared by the extraction, clock and callback-routing tests: GIFs made to order, a view of
// the frame strip, the FrameChanged/LoopsEnded record, and the few private members those
// tests must reach.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "control/ucAniGIF.h"
#include "host_services/forms/control_host.h"
#include "platform/gdi.h"
#include "tests/support/gif_builder.h"

struct FrameSpec {
    int width = 4;
    int height = 4;
    std::uint8_t index = 1;  // every pixel of the frame has this colour index
    int disposal = 0;
    int delayCs = 10;
    bool transparent = false;
    std::uint8_t transIndex = 0;
    int left = 0;
    int top = 0;
};

// A GIF with a 256-colour global table; each frame has a graphic control extension.
// loops < 0: no loop block.
inline testgif::Bytes MakeGif(const std::vector<FrameSpec>& frames, int loops = -1) {
    int screenW = 1, screenH = 1;
    for (const FrameSpec& f : frames) {
        screenW = std::max(screenW, f.left + f.width);
        screenH = std::max(screenH, f.top + f.height);
    }
    testgif::GifBuilder b;
    b.Header(screenW, screenH, testgif::TestPalette(256));
    if (loops >= 0) b.Netscape(loops);
    for (const FrameSpec& f : frames) {
        b.Gce(f.disposal, f.delayCs, f.transparent, f.transIndex);
        b.SolidImage(f.left, f.top, f.width, f.height, f.index);
    }
    b.Trailer();
    return b.bytes();
}

// n opaque frames of 4 x 4, frame i of colour index i, each shown delayCs hundredths.
inline testgif::Bytes SimpleAnimation(int n, int delayCs = 10, int loops = -1) {
    std::vector<FrameSpec> frames;
    for (int i = 1; i <= n; ++i) frames.push_back({.index = static_cast<std::uint8_t>(i), .delayCs = delayCs});
    return MakeGif(frames, loops);
}

inline bool Load(ucAniGIF& ctl, const testgif::Bytes& gif) {
    return ctl.LoadAnimatedGIF_Array(hs::ByteArray::FromVector(gif, 0));
}

// The frame strip as stored: 8-bit rows, bottom-up in memory.
struct StripView {
    int width = 0;
    int height = 0;
    const std::uint8_t* bits = nullptr;

    // Waits for frames still decoding after the load: the strip is read here directly.
    explicit StripView(ucAniGIF& ctl) : bits((ctl.WaitForFrames(), ctl.FrameBits())) {
        plat::BITMAPINFO info{};
        if (plat::GetDIBits(ctl.FrameDC(), ctl.FrameDib(), 0, 0, nullptr, &info, plat::DIB_RGB_COLORS)) {
            width = info.bmiHeader.biWidth;
            height = info.bmiHeader.biHeight;
        }
    }
    // Colour index at (x, y), y counted from the top as in device coordinates.
    std::uint8_t At(int x, int y) const {
        const int rowBytes = ((width * 8 + 31) / 32) * 4;
        return bits[static_cast<std::size_t>(height - 1 - y) * rowBytes + x];
    }
    // True when every pixel of the rectangle holds `index`.
    bool AreaIs(int x, int y, int w, int h, std::uint8_t index) const {
        for (int r = y; r < y + h; ++r)
            for (int c = x; c < x + w; ++c)
                if (At(c, r) != index) return false;
        return true;
    }
};

struct ClockEvent {
    int index;         // evFrameChanged or evLoopsEnded
    int frame = 0;     // FrameChanged's FrameIndex
    bool viaTimer = false;
    bool operator==(const ClockEvent&) const = default;
};

inline std::vector<ClockEvent> ClockEvents(const hs::ControlHost& host) {
    std::vector<ClockEvent> out;
    for (const hs::RaisedEvent& e : host.events) {
        if (e.index == evFrameChanged)
            out.push_back({evFrameChanged, e.args.at(0).ToLong(), e.args.at(1).ToBool()});
        else if (e.index == evLoopsEnded)
            out.push_back({evLoopsEnded});
    }
    return out;
}

inline ClockEvent Changed(int frame, bool viaTimer) { return {evFrameChanged, frame, viaTimer}; }
inline ClockEvent Ended() { return {evLoopsEnded}; }

class FrameClockTestAccess {
public:
    static plat::TIMERPROC CreateCallbackThunk(ucAniGIF& c, std::int32_t ordinal, std::int32_t params,
                                               std::int32_t thunkNo) {
        return c.CreateCallbackThunk(ordinal, params, thunkNo, nullptr, true);
    }
    static void ReleaseCallbackThunk(ucAniGIF& c) { c.ReleaseCallbackThunk(); }
    static plat::TIMERPROC CallbackThunk(const ucAniGIF& c) { return c.m_CallbackThunk; }
    static plat::TIMERPROC CallbackEntry(const ucAniGIF& c) { return c.m_CallbackEntry; }
    static void ForgetCallbackEntry(ucAniGIF& c) { c.m_CallbackEntry = 0; }
    static bool HasMaskPalette(const ucAniGIF& c) { return c.m_MaskPalette.IsDimensioned(); }
    static bool ExtractionBuffersHeld(const ucAniGIF& c) {
        return !c.m_FrameStream.empty() || c.m_Spans.IsDimensioned();
    }
    static plat::PicturePtr PictureFromBytes(ucAniGIF& c, const std::vector<std::uint8_t>& bytes,
                                             std::int32_t length) {
        return c.PictureFromBytes(bytes, length);
    }
};
