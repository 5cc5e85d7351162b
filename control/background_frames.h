// The frames of a strip that holds every frame, decoded by threads of their own while frame 1
// goes on show. A load does not wait for the whole decode before its first paint; the control
// waits for a frame (ucAniGIF::AwaitFrame) wherever it needs that frame, and for them all
// (ucAniGIF::AwaitFrames) where it needs the strip as a whole, so what it shows and does is what
// a decode finished at load gives.
//
// Whoever waits decodes: the UI thread decodes frame 1 itself while the workers start on the
// others, and a thread that waits for a frame nobody has taken yet, or for every frame (a tool
// reading the whole strip), takes jobs beside the workers, so a load uses every core it has.
//
// Threads: the workers run only giflib's work, each frame into its own strip columns, which
// nothing else reads or writes until that frame's job is done (Await) or all are (Join); the UI
// thread meanwhile draws finished frames from the same strip (other columns) and may load other
// colours into the strip's table, which the decode does not consult (plat::GifDecodeTarget
// keeps the table it was made with). Whatever goes through the graphics handles is done on the
// UI thread once the frame's job is done.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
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
    // The UI thread has drawn what the decode left to it (ucAniGIF::CollectFrameJob).
    bool collected = false;
};

class BackgroundFrames {
  public:
    // Starts `workers` threads on the jobs. The first `reserved` jobs are left to the caller,
    // who takes them (Await) while the workers decode the rest; any it has not taken by Join
    // are decoded there. The GIF's bytes stay here until the frames are collected; each
    // thread decodes one-frame streams that open with `streamHead`, and NewStream gives
    // whole-stream buffers of `streamBytes` bytes.
    BackgroundFrames(std::vector<FrameJob> jobs, hs::ByteArray gif, std::span<const std::uint8_t> streamHead,
                     std::size_t streamBytes, plat::GifDecodeTarget strip, std::size_t workers,
                     std::size_t reserved = 0);
    ~BackgroundFrames();
    BackgroundFrames(const BackgroundFrames&) = delete;
    BackgroundFrames& operator=(const BackgroundFrames&) = delete;

    // The job of frame `frameIndex` once its result is in, or none when no job has that frame:
    // decoded on this thread when no worker has taken it yet, else waited for. Only what that
    // frame needs is waited for, so a caller that needs one frame returns to its events soon.
    FrameJob* Await(std::int32_t frameIndex);
    // Returns once every job has its result: this thread takes jobs beside the workers until
    // none is left, then the workers are joined.
    void Join();
    std::vector<FrameJob>& Jobs() { return jobs_; }
    const hs::ByteArray& Gif() const { return gif_; }
    // A stream buffer for the frames the caller draws itself (a picture's, for a frame the
    // strip cannot take straight).
    std::vector<std::uint8_t> NewStream() const;

  private:
    enum class JobState : std::uint8_t { Waiting, Taken, Done };

    bool Take(std::size_t k);
    void Run(std::size_t k, std::vector<std::uint8_t>& lead);
    void TakeJobs();
    std::vector<std::uint8_t> NewStream(std::size_t bytes) const;
    std::vector<std::uint8_t>& CallerLead();

    std::vector<FrameJob> jobs_;
    hs::ByteArray gif_;
    std::vector<std::uint8_t> streamHead_;
    std::size_t streamBytes_ = 0;
    plat::GifDecodeTarget strip_;
    std::unique_ptr<std::atomic<JobState>[]> states_;
    std::mutex doneMutex_;
    std::condition_variable jobDone_;
    std::vector<std::uint8_t> callerLead_;  // the caller's, made when it first decodes
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stopping_{false};
    std::vector<std::jthread> workers_;  // last: joined before anything they use goes
};

}  // namespace stripdecode
