// The public face of the room: the facts from the chunk index, and the frames composed on one
// canvas as the format's dispose and blend ops say. Each frame is decoded when it is due, so
// a long animation holds its index, the canvas, and at most the area one frame covers twice
// (its copy for dispose-previous, and its rows while libpng decodes an interlaced frame).
#include "apng/animation.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "apng/frame_decoder.h"
#include "apng/index.h"
#include "apng/library.h"

namespace apng {

namespace {

constexpr std::size_t kBgraBytes = 4;

// Straight (not premultiplied) alpha compositing of one pixel over another, as browsers do:
// the colours weighted by their share of the resulting coverage, rounded to nearest.
void BlendPixelOver(const std::uint8_t* source, std::uint8_t* canvas) {
    const std::uint32_t sourceAlpha = source[3];
    if (sourceAlpha == 255) {
        std::memcpy(canvas, source, kBgraBytes);
        return;
    }
    if (sourceAlpha == 0) return;
    const std::uint32_t canvasWeight = std::uint32_t{canvas[3]} * (255 - sourceAlpha);  // of 255 * 255
    const std::uint32_t sourceWeight = sourceAlpha * 255;
    const std::uint32_t coverage = sourceWeight + canvasWeight;  // the result's alpha, of 255 * 255
    for (int c = 0; c < 3; ++c)
        canvas[c] = static_cast<std::uint8_t>((source[c] * sourceWeight + canvas[c] * canvasWeight + coverage / 2) / coverage);
    canvas[3] = static_cast<std::uint8_t>((coverage + 127) / 255);
}

// The part of a canvas a frame covers, copied out or back.
struct Area {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;  // pixels
};

Area AreaOf(const FrameControl& control) { return {control.x, control.y, control.width, control.height}; }

}  // namespace

Info ReadInfo(std::span<const std::uint8_t> bytes) { return IndexChunks(bytes).info; }

struct AnimationDecoder::State {
    std::span<const std::uint8_t> bytes;
    ChunkIndex index;
    std::vector<std::uint8_t> canvas;  // made at the first frame; B, G, R, A rows top-down
    std::vector<std::uint8_t> saved;   // the area of a dispose-previous frame before it was drawn
    std::vector<std::uint8_t> rowBuffer;
    std::int32_t nextIndex = 0;
    bool passEnded = false;
    // What the frame shown last asks for before the next one is drawn.
    DisposeOp pendingDispose = DisposeOp::kNone;
    Area pendingArea;

    std::size_t CanvasRowBytes() const { return std::size_t{index.header.width} * kBgraBytes; }
    std::uint8_t* CanvasAt(std::uint32_t x, std::uint32_t y) {
        return canvas.data() + y * CanvasRowBytes() + std::size_t{x} * kBgraBytes;
    }

    void ClearArea(const Area& area) {
        for (std::uint32_t row = 0; row < area.height; ++row)
            std::memset(CanvasAt(area.x, area.y + row), 0, std::size_t{area.width} * kBgraBytes);
    }
    void SaveArea(const Area& area) {
        const std::size_t rowBytes = std::size_t{area.width} * kBgraBytes;
        saved.resize(rowBytes * area.height);
        for (std::uint32_t row = 0; row < area.height; ++row)
            std::memcpy(saved.data() + row * rowBytes, CanvasAt(area.x, area.y + row), rowBytes);
    }
    void RestoreArea(const Area& area) {
        const std::size_t rowBytes = std::size_t{area.width} * kBgraBytes;
        for (std::uint32_t row = 0; row < area.height; ++row)
            std::memcpy(CanvasAt(area.x, area.y + row), saved.data() + row * rowBytes, rowBytes);
    }

    void ApplyPendingDispose() {
        if (pendingDispose == DisposeOp::kBackground) ClearArea(pendingArea);
        else if (pendingDispose == DisposeOp::kPrevious) RestoreArea(pendingArea);
        pendingDispose = DisposeOp::kNone;
    }

    // Decodes the frame onto the canvas, each row blended as its op says.
    bool DrawFrame(const IndexedFrame& frame) {
        const FrameControl& control = frame.control;
        const std::size_t rowBytes = std::size_t{control.width} * kBgraBytes;
        const RowSink blendRow = [&](std::uint32_t row, const std::uint8_t* bgra) {
            std::uint8_t* target = CanvasAt(control.x, control.y + row);
            if (control.blend == BlendOp::kSource) {
                std::memcpy(target, bgra, rowBytes);
                return;
            }
            for (std::size_t i = 0; i < rowBytes; i += kBgraBytes) BlendPixelOver(bgra + i, target + i);
        };
        return DecodeFrame(bytes, index, frame, rowBuffer, blendRow);
    }
};

AnimationDecoder::AnimationDecoder(std::span<const std::uint8_t> bytes) : state_(std::make_unique<State>()) {
    state_->bytes = bytes;
    state_->index = IndexChunks(bytes);
    // libpng is opened here rather than at the first frame, so that a library that cannot be
    // loaded is the constructor's Error, as every other reason a file cannot play is.
    Library();
}

AnimationDecoder::~AnimationDecoder() = default;
AnimationDecoder::AnimationDecoder(AnimationDecoder&&) noexcept = default;
AnimationDecoder& AnimationDecoder::operator=(AnimationDecoder&&) noexcept = default;

const Info& AnimationDecoder::info() const { return state_->index.info; }

std::span<const std::uint8_t> AnimationDecoder::Next() {
    State& s = *state_;
    if (s.passEnded || s.nextIndex >= s.index.info.FrameCount()) return {};
    // Made (transparent) at the first frame rather than when opened, so that reading a file's
    // facts through a decoder costs no canvas.
    if (s.canvas.empty()) s.canvas.assign(s.CanvasRowBytes() * s.index.header.height, 0);
    s.ApplyPendingDispose();
    const IndexedFrame& frame = s.index.frames[static_cast<std::size_t>(s.nextIndex)];
    const Area area = AreaOf(frame.control);
    if (frame.control.dispose == DisposeOp::kPrevious) s.SaveArea(area);
    if (!s.DrawFrame(frame)) {
        s.passEnded = true;
        return {};
    }
    s.pendingDispose = frame.control.dispose;
    s.pendingArea = area;
    ++s.nextIndex;
    return s.canvas;
}

std::int32_t AnimationDecoder::NextIndex() const { return state_->nextIndex; }

void AnimationDecoder::Reset() {
    State& s = *state_;
    std::fill(s.canvas.begin(), s.canvas.end(), 0);
    s.nextIndex = 0;
    s.passEnded = false;
    s.pendingDispose = DisposeOp::kNone;
}

}  // namespace apng
