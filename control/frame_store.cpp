#include "control/frame_store.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <fstream>
#include <span>
#include <system_error>
#include <utility>

#include "control/background_frames.h"
#include "control/control_internal.h"
#include "control/frame_stream.h"

namespace framestore {

namespace fs = std::filesystem;
using Result = plat::GifDecodeTarget::Result;

// ---------------- where the bytes come from ----------------

std::optional<GifFile> GifFile::Describe(const fs::path& path) {
    std::error_code sizeError, timeError;
    const std::uintmax_t size = fs::file_size(path, sizeError);
    const fs::file_time_type written = fs::last_write_time(path, timeError);
    if (sizeError || timeError) return std::nullopt;
    return GifFile{path, size, written};
}

bool GifFile::Unchanged() const {
    const std::optional<GifFile> now = Describe(path);
    return now && now->size == size && now->written == written;
}

GifByteSource GifByteSource::InMemory(std::vector<std::uint8_t> bytes) {
    GifByteSource source;
    source.bytes_ = std::move(bytes);
    return source;
}

GifByteSource GifByteSource::InFile(GifFile file) {
    GifByteSource source;
    source.file_ = std::move(file);
    return source;
}

bool GifByteSource::Read(std::int64_t from, std::int64_t to, std::vector<std::uint8_t>& window,
                         std::int64_t& firstPos) const {
    const std::int64_t total =
        file_ ? static_cast<std::int64_t>(file_->size) : static_cast<std::int64_t>(bytes_.size());
    from = std::max<std::int64_t>(from, 1);
    to = std::min(to, total + 1);
    firstPos = from;
    window.assign(static_cast<std::size_t>(std::max<std::int64_t>(to - from, 0)), 0);
    if (window.empty()) return true;
    if (!file_) {
        std::memcpy(window.data(), bytes_.data() + (from - 1), window.size());
        return true;
    }
    if (!file_->Unchanged()) return false;
    std::ifstream in(file_->path, std::ios::binary);
    in.seekg(from - 1);
    in.read(reinterpret_cast<char*>(window.data()), static_cast<std::streamsize>(window.size()));
    // A file rewritten between the look before the read and the read itself would hand over
    // the new bytes as the old file's: a second look after it catches that.
    return in.gcount() == static_cast<std::streamsize>(window.size()) && file_->Unchanged();
}

// ---------------- the staging surface ----------------

IndexSurface::IndexSurface(std::int32_t widthPx, std::int32_t heightPx) {
    plat::BITMAPINFO info = IndexSurfaceInfo(widthPx, heightPx);
    const plat::HDC screen = plat::GetDC(0);
    dc_ = plat::CreateCompatibleDC(screen);
    if (screen != 0) plat::ReleaseDC(0, screen);
    if (dc_ == 0) return;
    void* bits = nullptr;
    dib_ = plat::CreateDIBSection(dc_, &info, plat::DIB_RGB_COLORS, &bits, 0, 0);
    if (dib_ == 0) return;
    oldBmp_ = plat::SelectObject(dc_, dib_);
    bits_ = static_cast<std::uint8_t*>(bits);
    rowBytes_ = (widthPx * 8 + 31) / 32 * 4;
    heightPx_ = heightPx;
}

IndexSurface::~IndexSurface() {
    if (dib_ != 0) {
        plat::SelectObject(dc_, oldBmp_);
        plat::DeleteObject(dib_);
    }
    if (dc_ != 0) plat::DeleteDC(dc_);
}

// ---------------- the store ----------------

FrameStore::FrameStore(GifByteSource source, std::vector<FrameInfo> parsed, std::vector<FrameSpan> spans,
                       std::vector<std::uint8_t> streamHead, std::int32_t slots, std::int32_t slotWidthPx,
                       StripView strip)
    : source_(std::move(source)),
      parsed_(std::move(parsed)),
      spans_(std::move(spans)),
      streamHead_(std::move(streamHead)),
      orientation_(parsed_.size(), ucMirror::Unmirrored),
      slotWidthPx_(slotWidthPx),
      strip_(strip),
      slots_(static_cast<std::size_t>(slots)),
      staging_(slotWidthPx, strip.heightPx),
      stagingTarget_(staging_.dc()) {}

FrameStore::~FrameStore() {
    if (pending_.valid()) pending_.wait();
}

std::optional<std::size_t> FrameStore::SlotOf(std::int32_t n) const {
    for (std::size_t s = 0; s < slots_.size(); ++s)
        if (slots_[s].frame == n) return s;
    return std::nullopt;
}

std::optional<std::int32_t> FrameStore::StripX(std::int32_t n) const {
    const std::optional<std::size_t> slot = SlotOf(n);
    if (!slot) return std::nullopt;
    return SlotX(*slot);
}

std::optional<std::int32_t> FrameStore::Place(std::int32_t n, std::int32_t keep) {
    if (const std::optional<std::size_t> slot = SlotOf(n)) {
        slots_[*slot].lastUse = ++uses_;
        return SlotX(*slot);
    }
    if (pending_.valid()) {
        const bool wanted = pendingFrame_ == n;
        const std::optional<std::int32_t> placed = Collect(keep);
        if (wanted) return placed;
    }
    if (sourceLost_) return std::nullopt;
    return Finish(Decode(n), keep);
}

void FrameStore::Prefetch(std::int32_t n, std::int32_t keep) {
    if (sourceLost_ || SlotOf(n) || (pending_.valid() && pendingFrame_ == n)) return;
    if (pending_.valid()) {
        // One frame at a time: the staging surface is the worker's until it is collected.
        if (pending_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        Collect(keep);
    }
    try {
        pending_ = std::async(std::launch::async, [this, n] { return Decode(n); });
        pendingFrame_ = n;
    } catch (const std::exception&) {
        // No thread to be had: the frame is decoded when it is wanted.
    }
}

void FrameStore::Settle() const {
    if (pending_.valid()) pending_.wait();
}

void FrameStore::Reorient(std::int32_t first, std::int32_t last, std::int32_t change) {
    first = std::max(first, 1);
    last = std::min<std::int32_t>(last, static_cast<std::int32_t>(orientation_.size()) - 1);
    for (std::int32_t i = first; i <= last; ++i) orientation_[static_cast<std::size_t>(i)] ^= change;
}

std::optional<std::int32_t> FrameStore::Collect(std::int32_t keep) {
    Job job = pending_.get();
    pendingFrame_ = 0;
    return Finish(std::move(job), keep);
}

// Reads frame n's bytes, assembles its one-frame stream and decodes it into the staging
// surface, cleared first as a fresh strip is. Runs on the worker or on the UI thread, never
// both at once; touches nothing but the source, the staging pixels and its own buffers.
FrameStore::Job FrameStore::Decode(std::int32_t n) const {
    Job job;
    job.frame = n;
    try {
        const FrameInfo& frame = parsed_[static_cast<std::size_t>(n)];
        const FrameSpan& span = spans_[static_cast<std::size_t>(n)];
        std::vector<std::uint8_t> window;
        std::int64_t firstPos = 1;
        const std::int64_t from = std::min<std::int64_t>(frame.Offset, span.Start);
        const std::int64_t to = std::max<std::int64_t>(std::int64_t{frame.Offset} + kGraphicControlBytes,
                                                       std::int64_t{span.Start} + span.Length);
        if (!source_.Read(from, to, window, firstPos)) {
            job.sourceLost = true;
            return job;
        }
        job.stream.assign(streamHead_.size() + static_cast<std::size_t>(span.Length) + kFrameStreamTailBytes, 0);
        std::copy(streamHead_.begin(), streamHead_.end(), job.stream.begin());
        std::memset(staging_.bits(), 0, static_cast<std::size_t>(staging_.RowBytes()) * staging_.HeightPx());
        const stripdecode::DecodedFrame decoded =
            stripdecode::DecodeFrame(job.stream, GifBytesView{window, firstPos}, frame, span, stagingTarget_, 0);
        job.result = decoded.result;
        job.length = decoded.length;
    } catch (const std::exception&) {
        job.result = Result::Failed;
    }
    return job;
}

// On the UI thread: what the decode left to the graphics handles (the picture fallback, the
// blackening of a frame that does not decode), then the frame into a slot.
std::optional<std::int32_t> FrameStore::Finish(Job job, std::int32_t keep) {
    if (job.sourceLost) {
        sourceLost_ = true;
        return std::nullopt;
    }
    const FrameInfo& frame = parsed_[static_cast<std::size_t>(job.frame)];
    bool drawn = job.result == Result::Done;
    if (job.result == Result::Unsuitable) {
        try {
            drawn = plat::RenderGif(std::span<const std::uint8_t>(job.stream.data(), job.length), staging_.dc(), 0, 0,
                                    frame.Width, frame.Height) != 0;
        } catch (const std::exception&) {
            drawn = false;
        }
    }
    // A frame that does not decode is black (index 0) whole, as in the full strip.
    if (!drawn) std::memset(staging_.bits(), 0, static_cast<std::size_t>(staging_.RowBytes()) * staging_.HeightPx());
    const std::size_t slot = SlotToReuse(keep);
    CopyToSlot(job.frame, slot);
    slots_[slot] = Slot{job.frame, ++uses_};
    return SlotX(slot);
}

// The least recently used slot but the one on show.
std::size_t FrameStore::SlotToReuse(std::int32_t keep) const {
    std::size_t best = slots_.size();
    for (std::size_t s = 0; s < slots_.size(); ++s) {
        if (slots_[s].frame == keep && keep != 0) continue;
        if (best == slots_.size() || slots_[s].lastUse < slots_[best].lastUse) best = s;
    }
    return best == slots_.size() ? 0 : best;
}

// The staging pixels into the slot, turned as the frame is shown: the strip holds every frame
// in the orientation its table position was mirrored to. Rows are memory rows (bottom-up);
// the frame's image rows are the top ones of both surfaces, whose heights are the same.
void FrameStore::CopyToSlot(std::int32_t n, std::size_t slot) {
    const FrameInfo& frame = parsed_[static_cast<std::size_t>(n)];
    const std::int32_t mirror = orientation_[static_cast<std::size_t>(n)];
    const std::int32_t heightPx = strip_.heightPx;
    const std::int32_t widthPx = std::clamp(frame.Width, 0, slotWidthPx_);
    const std::int32_t frameRows = std::clamp(frame.Height, 0, heightPx);
    const std::int32_t x = SlotX(slot);
    for (std::int32_t imageRow = 0; imageRow < heightPx; ++imageRow) {
        std::uint8_t* dst = strip_.bits + static_cast<std::ptrdiff_t>(heightPx - 1 - imageRow) * strip_.rowBytes + x;
        if (imageRow >= frameRows) {
            std::memset(dst, 0, static_cast<std::size_t>(slotWidthPx_));
            continue;
        }
        const std::int32_t sourceRow = (mirror & ucMirror::Vertical) ? frameRows - 1 - imageRow : imageRow;
        const std::uint8_t* src =
            staging_.bits() + static_cast<std::ptrdiff_t>(heightPx - 1 - sourceRow) * staging_.RowBytes();
        if (mirror & ucMirror::Horizontal)
            std::reverse_copy(src, src + widthPx, dst);
        else
            std::memcpy(dst, src, static_cast<std::size_t>(widthPx));
        std::memset(dst + widthPx, 0, static_cast<std::size_t>(slotWidthPx_ - widthPx));
    }
}

}  // namespace framestore
