// The bounded frame store. When the strip of every frame side by side would outgrow the
// frame memory budget, the control keeps the GIF's bytes (or reads them back from its file)
// and the frame table, and has frames decoded into a few slots of a small strip as they are
// needed: the next frame on a worker thread while the current one is on show, any other on
// demand. Composition and drawing see a frame at its strip x as they do in the full strip.
//
// Threads: the UI thread owns the store. The worker only reads the GIF's bytes and decodes
// into the staging surface, which nobody else touches until the UI thread collects the job;
// the slot is chosen and filled on the UI thread, so the strip never changes under a blit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <future>
#include <optional>
#include <vector>

#include "control/ucAniGIF.h"
#include "platform/gdi.h"
#include "platform/picture.h"

namespace framestore {

// The file a GIF was read from, as it was when it was read. A file that no longer matches
// (rewritten, truncated, replaced or gone) is not read again: its bytes may belong to
// another picture, and decoding them would show garbage.
struct GifFile {
    std::filesystem::path path;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written{};

    static std::optional<GifFile> Describe(const std::filesystem::path& path);
    bool Unchanged() const;
};

// Where frame bytes are read back from: the GIF's bytes kept in memory (arrays, downloads,
// bags: there is nothing to read them back from), or its file, one frame's span at a time.
class GifByteSource {
public:
    static GifByteSource InMemory(std::vector<std::uint8_t> bytes);
    static GifByteSource InFile(GifFile file);

    // The bytes at 1-based positions from..to-1, cut at the GIF's end, into `window`, whose
    // first byte is position `firstPos`. False when the file is no longer the one loaded.
    bool Read(std::int64_t from, std::int64_t to, std::vector<std::uint8_t>& window, std::int64_t& firstPos) const;

private:
    std::vector<std::uint8_t> bytes_;
    std::optional<GifFile> file_;
};

// An 8-bit surface with the index ramp as its colour table, made and deleted on the UI thread.
class IndexSurface {
public:
    IndexSurface(std::int32_t widthPx, std::int32_t heightPx);
    ~IndexSurface();
    IndexSurface(const IndexSurface&) = delete;
    IndexSurface& operator=(const IndexSurface&) = delete;

    bool Valid() const { return bits_ != nullptr; }
    plat::HDC dc() const { return dc_; }
    std::uint8_t* bits() const { return bits_; }
    std::int32_t RowBytes() const { return rowBytes_; }
    std::int32_t HeightPx() const { return heightPx_; }

private:
    plat::HDC dc_ = 0;
    plat::HBITMAP dib_ = 0;
    plat::HGDIOBJ oldBmp_ = 0;
    std::uint8_t* bits_ = nullptr;
    std::int32_t rowBytes_ = 0;
    std::int32_t heightPx_ = 0;
};

// The strip the slots live in: the control's frame strip, whose pixels the store writes.
struct StripView {
    std::uint8_t* bits = nullptr;
    std::int32_t rowBytes = 0;
    std::int32_t heightPx = 0;
};

class FrameStore {
public:
    // `parsed` and `spans` are the frame table and spans as the parser left them (1-based:
    // element 0 unused), `streamHead` the one-frame stream's fixed head.
    FrameStore(GifByteSource source, std::vector<FrameInfo> parsed, std::vector<FrameSpan> spans,
               std::vector<std::uint8_t> streamHead, std::int32_t slots, std::int32_t slotWidthPx, StripView strip);
    ~FrameStore();
    FrameStore(const FrameStore&) = delete;
    FrameStore& operator=(const FrameStore&) = delete;

    bool Valid() const { return staging_.Valid(); }

    // The strip x of frame n once its pixels are in a slot (decoding them now when the
    // worker has not); nothing when its bytes can no longer be read. The slot of frame
    // `keep` (the one on show) is never reused for it.
    std::optional<std::int32_t> Place(std::int32_t n, std::int32_t keep);
    // Has the worker decode frame n, unless it is in a slot or under way already.
    void Prefetch(std::int32_t n, std::int32_t keep);
    // Returns once the worker is done with the frame it was given, if any (it is collected later).
    void Settle() const;
    // Frame n's strip x while it is in a slot.
    std::optional<std::int32_t> StripX(std::int32_t n) const;
    // Frames first..last are now to be shown mirrored by `change` (ucMirror bits) from
    // how they were: frames decoded from here on are turned to match.
    void Reorient(std::int32_t first, std::int32_t last, std::int32_t change);

private:
    struct Job {
        std::int32_t frame = 0;
        plat::GifDecodeTarget::Result result = plat::GifDecodeTarget::Result::Failed;
        bool sourceLost = false;
        std::vector<std::uint8_t> stream;
        std::size_t length = 0;
    };
    struct Slot {
        std::int32_t frame = 0;  // 0: empty
        std::uint64_t lastUse = 0;
    };

    Job Decode(std::int32_t n) const;
    std::optional<std::int32_t> Collect(std::int32_t keep);
    std::optional<std::int32_t> Finish(Job job, std::int32_t keep);
    void CopyToSlot(std::int32_t n, std::size_t slot);
    std::size_t SlotToReuse(std::int32_t keep) const;
    std::optional<std::size_t> SlotOf(std::int32_t n) const;
    std::int32_t SlotX(std::size_t slot) const { return static_cast<std::int32_t>(slot) * slotWidthPx_; }

    GifByteSource source_;
    std::vector<FrameInfo> parsed_;
    std::vector<FrameSpan> spans_;
    std::vector<std::uint8_t> streamHead_;
    std::vector<std::int32_t> orientation_;  // per frame: ucMirror bits its pixels are shown in
    std::int32_t slotWidthPx_ = 0;
    StripView strip_;
    std::vector<Slot> slots_;
    std::uint64_t uses_ = 0;
    bool sourceLost_ = false;
    IndexSurface staging_;
    plat::GifDecodeTarget stagingTarget_;
    std::int32_t pendingFrame_ = 0;
    std::future<Job> pending_;  // declared last: the worker is waited for before anything goes
};

}  // namespace framestore
