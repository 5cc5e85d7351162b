// Frames 2..F of a strip that holds every frame, decoded by threads of their own while frame 1
// is already on show. A load no longer waits for the whole decode before its first paint; the
// control waits for it (ucAniGIF::AwaitFrames) wherever it needs a frame other than frame 1 or
// the strip as a whole, so what it shows and does is what a decode finished at load gives.
//
// A load that waits for every frame (a build at once, a tool reading the whole strip) has the
// waiting thread decode beside the workers, so such a load uses every core it was given.
//
// Threads: the workers run only giflib's work, each frame into its own strip columns, which
// nothing else reads or writes until Join returns; the UI thread meanwhile draws frame 1 from
// the same strip (other columns) and may load other colours into the strip's table, which the
// decode does not consult (plat::GifDecodeTarget keeps the table it was made with). Whatever
// goes through the graphics handles is done on the UI thread after Join.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <thread>
#include <vector>

#include "control/frame_stream.h"
#include "control/ucAniGIF.h"
#include "host_services/values/host_array.h"
#include "platform/picture.h"

namespace stripdecode {

// How many threads, the caller's own included, frames first..last are worth decoding on.
std::size_t DecodeThreadsFor(const hs::HostArray<FrameInfo>& frames, std::int32_t first, std::int32_t last);

// One frame decoded off the UI thread: its one-frame stream assembled in `stream` and its
// indices decoded at (x, 0) of the target. Any failure is Failed, with `length` 0 when the
// stream could not be assembled. What needs the graphics handles (the picture fallback of an
// Unsuitable frame) is left to the UI thread, which draws from the same stream.
struct DecodedFrame {
    plat::GifDecodeTarget::Result result = plat::GifDecodeTarget::Result::Failed;
    std::size_t length = 0;
};
DecodedFrame DecodeFrame(std::vector<std::uint8_t>& stream, GifBytesView gif, const FrameInfo& frame,
                         const FrameSpan& span, const plat::GifDecodeTarget& target, std::int32_t x);

// One frame of a decode off the UI thread: a copy of its record (the table stays the UI
// thread's), where it goes in the strip, and how it went.
struct FrameJob {
    std::int32_t index = 0;
    FrameInfo parsed;
    FrameSpan span;
    std::int32_t stripX = 0;
    plat::GifDecodeTarget::Result result = plat::GifDecodeTarget::Result::Failed;
};

class BackgroundFrames {
  public:
    // Starts `workers` threads on the jobs. The GIF's bytes stay here until the frames are
    // collected; each worker assembles one-frame streams of `streamBytes` bytes that open
    // with `streamHead`.
    BackgroundFrames(std::vector<FrameJob> jobs, hs::ByteArray gif, std::span<const std::uint8_t> streamHead,
                     std::size_t streamBytes, plat::GifDecodeTarget strip, std::size_t workers);
    ~BackgroundFrames();
    BackgroundFrames(const BackgroundFrames&) = delete;
    BackgroundFrames& operator=(const BackgroundFrames&) = delete;

    // Returns once every job has its result: this thread takes jobs beside the workers until
    // none is left, then the workers are joined.
    void Join();
    const std::vector<FrameJob>& Jobs() const { return jobs_; }
    const hs::ByteArray& Gif() const { return gif_; }
    // A stream buffer for the frames the UI thread draws itself after Join.
    std::vector<std::uint8_t> NewStream() const;

  private:
    void TakeJobs();

    std::vector<FrameJob> jobs_;
    hs::ByteArray gif_;
    std::vector<std::uint8_t> streamHead_;
    std::size_t streamBytes_ = 0;
    plat::GifDecodeTarget strip_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stopping_{false};
    std::vector<std::jthread> workers_;  // last: joined before anything they use goes
};

}  // namespace stripdecode
