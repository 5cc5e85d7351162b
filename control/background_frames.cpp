#include "control/background_frames.h"

#include <algorithm>
#include <exception>

namespace stripdecode {

namespace {

// Frames built at once are decoded by several threads when each gets enough pixels to
// outweigh starting it. Measured on a 2-core machine with 10-frame loads of 64 to 384
// pixels square: starting and joining a thread costs 0.3 to 1 ms and decoding about 10 ns
// a pixel, so a thread pays off well once it has a quarter of a million pixels to decode.
constexpr std::int64_t kMinPixelsPerDecodeThread = std::int64_t{1} << 18;
constexpr std::size_t kMaxDecodeThreads = 8;

}  // namespace

std::size_t DecodeThreadsFor(const hs::HostArray<FrameInfo>& frames, std::int32_t first, std::int32_t last) {
    std::int64_t pixels = 0;
    for (std::int32_t i = first; i <= last; ++i) pixels += std::int64_t{frames(i).Width} * frames(i).Height;
    const std::int64_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::int64_t threads = std::min(
        {cores, std::int64_t{kMaxDecodeThreads}, std::int64_t{last} - first + 1, pixels / kMinPixelsPerDecodeThread});
    return static_cast<std::size_t>(std::max<std::int64_t>(threads, 1));
}

DecodedFrame DecodeFrame(std::vector<std::uint8_t>& stream, GifBytesView gif, const FrameInfo& frame,
                         const FrameSpan& span, const plat::GifDecodeTarget& target, std::int32_t x) {
    DecodedFrame decoded;
    try {
        decoded.length = AssembleFrameStream(stream, gif, frame, span);
        decoded.result = target.Decode(std::span<const std::uint8_t>(stream.data(), decoded.length), x, 0, frame.Width,
                                       frame.Height);
    } catch (const std::exception&) {
        decoded.result = plat::GifDecodeTarget::Result::Failed;
    }
    return decoded;
}

BackgroundFrames::BackgroundFrames(std::vector<FrameJob> jobs, hs::ByteArray gif,
                                   std::span<const std::uint8_t> streamHead, std::size_t streamBytes,
                                   plat::GifDecodeTarget strip, std::size_t workers)
    : jobs_(std::move(jobs)),
      gif_(std::move(gif)),
      streamHead_(streamHead.begin(), streamHead.end()),
      streamBytes_(streamBytes),
      strip_(std::move(strip)) {
    try {
        workers_.reserve(workers);
        while (workers_.size() < workers) workers_.emplace_back([this] { TakeJobs(); });
    } catch (const std::exception&) {
        // Fewer threads than asked for: the ones that started share the work.
    }
}

// A load dropped while its frames decode (another GIF, the control going) does not wait for
// frames nobody will see: each worker ends after the frame in its hands.
BackgroundFrames::~BackgroundFrames() { stopping_ = true; }

std::vector<std::uint8_t> BackgroundFrames::NewStream() const {
    std::vector<std::uint8_t> stream(streamBytes_);
    std::copy(streamHead_.begin(), streamHead_.end(), stream.begin());
    return stream;
}

// Takes jobs off the shared counter until none is left, each assembled in a stream buffer of
// this thread's own and decoded into the strip. Runs on several threads at once: it touches
// only its buffer, the jobs it took, and the strip columns of those jobs. A thread without a
// buffer takes no job; the others decode them all, and a job no thread could take stays
// Failed, to be blackened as any frame that does not decode.
void BackgroundFrames::TakeJobs() {
    try {
        std::vector<std::uint8_t> stream = NewStream();
        for (std::size_t k = next_++; k < jobs_.size() && !stopping_; k = next_++) {
            FrameJob& job = jobs_[k];
            job.result = DecodeFrame(stream, ViewOf(gif_), job.parsed, job.span, strip_, job.stripX).result;
        }
    } catch (const std::exception&) {
    }
}

void BackgroundFrames::Join() {
    TakeJobs();
    for (std::jthread& worker : workers_)
        if (worker.joinable()) worker.join();
}

}  // namespace stripdecode
