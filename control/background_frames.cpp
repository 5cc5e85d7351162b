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
                                   plat::GifDecodeTarget strip, std::size_t workers, std::size_t reserved)
    : jobs_(std::move(jobs)),
      gif_(std::move(gif)),
      streamHead_(streamHead.begin(), streamHead.end()),
      streamBytes_(streamBytes),
      strip_(std::move(strip)),
      states_(std::make_unique<std::atomic<JobState>[]>(jobs_.size())),
      next_(std::min(reserved, jobs_.size())) {
    for (std::size_t k = 0; k < jobs_.size(); ++k) states_[k] = JobState::Waiting;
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

std::vector<std::uint8_t> BackgroundFrames::NewStream(std::size_t bytes) const {
    std::vector<std::uint8_t> stream(bytes);
    std::copy(streamHead_.begin(), streamHead_.end(), stream.begin());
    return stream;
}

std::vector<std::uint8_t> BackgroundFrames::NewStream() const { return NewStream(streamBytes_); }

// True when this thread is the one to decode job k.
bool BackgroundFrames::Take(std::size_t k) {
    JobState waiting = JobState::Waiting;
    return states_[k].compare_exchange_strong(waiting, JobState::Taken);
}

// Decodes job k, which this thread took, with its lead buffer; the frame's data is read where
// it lies in the GIF bytes. A thread without a buffer leaves the job Failed, to be blackened
// as any frame that does not decode.
void BackgroundFrames::Run(std::size_t k, std::vector<std::uint8_t>& lead) {
    FrameJob& job = jobs_[k];
    if (lead.size() == kFrameLeadBytes) {
        try {
            const FrameStreamPieces pieces = SplitFrameStream(lead, ViewOf(gif_), job.parsed, job.span);
            const std::span<const std::uint8_t> stream[] = {{lead.data(), pieces.leadBytes}, pieces.body,
                                                             FrameStreamTrailer()};
            job.result = strip_.Decode(stream, job.stripX, 0, job.parsed.Width, job.parsed.Height);
        } catch (const std::exception&) {
            job.result = plat::GifDecodeTarget::Result::Failed;
        }
    }
    {
        const std::lock_guard lock(doneMutex_);
        states_[k] = JobState::Done;
    }
    jobDone_.notify_all();
}

// A worker: takes jobs off the shared counter until none is left, skipping those the caller
// took. It touches only its buffer, the jobs it took, and the strip columns of those jobs. A
// worker without a buffer takes no job; the other threads decode them all.
void BackgroundFrames::TakeJobs() {
    try {
        std::vector<std::uint8_t> lead = NewStream(kFrameLeadBytes);
        for (std::size_t k = next_++; k < jobs_.size() && !stopping_; k = next_++)
            if (Take(k)) Run(k, lead);
    } catch (const std::exception&) {
    }
}

std::vector<std::uint8_t>& BackgroundFrames::CallerLead() {
    if (callerLead_.empty()) {
        try {
            callerLead_ = NewStream(kFrameLeadBytes);
        } catch (const std::exception&) {
            // Run leaves the job Failed.
        }
    }
    return callerLead_;
}

FrameJob* BackgroundFrames::Await(std::int32_t frameIndex) {
    if (jobs_.empty()) return nullptr;
    const std::int64_t k = std::int64_t{frameIndex} - jobs_.front().index;
    if (k < 0 || k >= static_cast<std::int64_t>(jobs_.size())) return nullptr;
    const auto job = static_cast<std::size_t>(k);
    if (Take(job)) {
        Run(job, CallerLead());
    } else {
        std::unique_lock lock(doneMutex_);
        jobDone_.wait(lock, [&] { return states_[job] == JobState::Done; });
    }
    return &jobs_[job];
}

void BackgroundFrames::Join() {
    for (std::size_t k = 0; k < jobs_.size(); ++k)
        if (Take(k)) Run(k, CallerLead());
    for (std::jthread& worker : workers_)
        if (worker.joinable()) worker.join();
}

}  // namespace stripdecode
