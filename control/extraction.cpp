// Frame extraction: every frame is handed, still compressed, to the platform picture
// loader as a GIF stream of its own and rendered into one shared 8-bit frame strip.
//
// The trick that makes this work: every colour table of those one-frame streams, and
// the strip's own colour table, is the index ramp (colour i = red 0, green 0, blue i), so
// each rendered pixel lands in the strip as its colour index. The true colours are put
// in later by swapping the strip's colour table.
//
// A live animation whose strip of every frame would outgrow the frame memory budget gets a
// strip of two slots instead, filled by a frame store (frame_store.h) as frames fall due;
// everything downstream finds a frame at its strip x either way. PlanStrip is the one rule
// that decides, for a load and for a host asking beforehand.
#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstring>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "control/background_frames.h"
#include "control/control_internal.h"
#include "control/frame_store.h"
#include "control/gif_index.h"
#include "control/ucAniGIF.h"
#include "host_services/values/runtime_error.h"
#include "platform/memory.h"

namespace {

// The one-frame stream: header and logical screen descriptor (13 bytes), the ramp as
// global colour table (768), then the frame's own blocks from offset 781 on.
constexpr std::size_t kHeaderBytes = 13;
constexpr std::size_t kRampTableBytes = 768;
constexpr std::size_t kFrameSection = kFrameStreamHeadBytes;
constexpr std::size_t kGceBytes = kGraphicControlBytes;
// Head room beyond the largest span: header, colour table, control extension, trailer.
constexpr std::size_t kStreamHeadRoom = kFrameSection + kFrameStreamTailBytes;
constexpr std::uint8_t kTrailer = 0x3B;

// A surface beyond this many bytes is refused, and so is the GIF that needs it. The frames no
// longer need one so large (a store holds any number of them), but the canvas does: it is the
// logical screen at 24 bits, up to 12 GB for the 65535 x 65535 pixels a GIF may claim. 256 MB
// (a screen of about 9450 x 9450 pixels) is far beyond any real GIF, well within what this
// machine and a 32-bit Windows process can give, and a GIF asking for more fails its load
// cleanly instead of exhausting the machine's memory halfway through.
constexpr std::int64_t kMaxSurfaceBytes = std::int64_t{1} << 28;

std::int64_t DibBytes(std::int64_t widthPx, std::int64_t heightPx, int bitsPerPixel) {
    const std::int64_t rowBytes = ((widthPx * bitsPerPixel + 31) / 32) * 4;
    return rowBytes * heightPx;
}

bool SurfaceSizeAllowed(std::int64_t widthPx, std::int64_t heightPx, int bitsPerPixel) {
    return widthPx > 0 && heightPx > 0 && widthPx <= INT32_MAX && heightPx <= INT32_MAX &&
           DibBytes(widthPx, heightPx, bitsPerPixel) <= kMaxSurfaceBytes;
}

// The parser takes the signature in any letter case, the picture loader only as "GIF87a"
// or "GIF89a": the one-frame streams carry it in that form whatever the file had.
void WriteCanonicalSignature(std::vector<std::uint8_t>& stream) {
    for (std::size_t i = 0; i < 3; ++i) stream[i] = static_cast<std::uint8_t>(std::toupper(stream[i]));
    stream[5] = static_cast<std::uint8_t>(std::tolower(stream[5]));
}

std::array<std::uint8_t, kRampTableBytes> GifIndexRamp() {
    std::array<std::uint8_t, kRampTableBytes> ramp{};
    for (std::size_t i = 0; i < 256; ++i) ramp[3 * i + 2] = static_cast<std::uint8_t>(i);
    return ramp;
}

void FillIndexRamp(plat::RGBQUAD* colors) {
    for (int i = 0; i < kColorTableEntries; ++i) colors[i] = plat::RGBQUAD{static_cast<plat::BYTE>(i), 0, 0, 0};
}

// The screen's device context for the time a surface is being made.
class ScreenDC {
public:
    ScreenDC() : hdc_(plat::GetDC(0)) {}
    ~ScreenDC() {
        if (hdc_ != 0) plat::ReleaseDC(0, hdc_);
    }
    ScreenDC(const ScreenDC&) = delete;
    ScreenDC& operator=(const ScreenDC&) = delete;
    plat::HDC get() const { return hdc_; }

private:
    plat::HDC hdc_;
};

struct FrameSurvey {
    std::int32_t frameCount = 0;
    std::int64_t totalWidthPx = 0;
    std::int32_t widestPx = 0;
    std::int32_t tallestPx = 0;
    std::int32_t largestSpan = 0;
    bool anyTransparent = false;
    bool allRestoreBackground = true;
    bool anyRestore = false;  // disposal 2 or 3

    void Add(std::int32_t widthPx, std::int32_t heightPx, std::int32_t spanLength, bool transparent,
             std::int32_t disposal) {
        ++frameCount;
        totalWidthPx += widthPx;
        widestPx = std::max(widestPx, widthPx);
        tallestPx = std::max(tallestPx, heightPx);
        largestSpan = std::max(largestSpan, spanLength);
        anyTransparent = anyTransparent || transparent;
        allRestoreBackground = allRestoreBackground && disposal == 2;
        anyRestore = anyRestore || disposal == 2 || disposal == 3;
    }
};

FrameSurvey SurveyFrames(const hs::HostArray<FrameInfo>& frames, const hs::HostArray<FrameSpan>& spans,
                         std::int32_t frameCount) {
    FrameSurvey s;
    for (std::int32_t i = 1; i <= frameCount; ++i) {
        const FrameInfo& f = frames(i);
        s.Add(f.Width, f.Height, spans(i).Length, f.TransFlag == 1, f.Disposal);
    }
    return s;
}

// Slots of a frame store: the frame on show and the next one, which the worker decodes while
// the first is on show. More would only help a GIF played out of order: in a loop longer than
// the slots every frame is decoded again on each pass whatever their number.
constexpr std::int32_t kStoreSlots = 2;

// How a live animation of several frames holds its decoded frames: the strip of every frame
// side by side when it fits the frame memory budget (and a surface), else a store of a few
// slots as wide as the widest frame, as long as a surface that size can be had. The one rule
// for the loads and for the hosts that ask beforehand whether a GIF would load.
struct StripPlan {
    std::int64_t widthPx = 0;
    std::int32_t heightPx = 0;
    std::int32_t slots = 0;  // 0: every frame in the strip
    bool fits = false;
};

StripPlan PlanStrip(const FrameSurvey& s, std::int64_t budgetBytes) {
    const bool fullFits = SurfaceSizeAllowed(s.totalWidthPx, s.tallestPx, 8);
    if ((fullFits && DibBytes(s.totalWidthPx, s.tallestPx, 8) <= budgetBytes) || s.frameCount <= kStoreSlots)
        return {s.totalWidthPx, s.tallestPx, 0, fullFits};
    const std::int64_t storeWidthPx = std::int64_t{kStoreSlots} * s.widestPx;
    return {storeWidthPx, s.tallestPx, kStoreSlots, SurfaceSizeAllowed(storeWidthPx, s.tallestPx, 8)};
}

// A mask is needed where composed pixels can become transparent again (disposal 2 or 3),
// or where transparency can leave canvas areas that no frame has covered yet.
bool CanvasNeedsMask(const FrameSurvey& s, const FrameInfo& first, std::int32_t gifWidth,
                     std::int32_t gifHeight) {
    if (s.anyRestore) return true;
    if (first.TransFlag == 1) return true;
    return s.anyTransparent && (first.Width != gifWidth || first.Height != gifHeight);
}

// Copies up to `count` bytes from the GIF bytes at 1-based position `from` into `dst` at
// `at`, stopping at the end of either buffer. Returns how many bytes were copied.
std::size_t CopyFromGif(std::vector<std::uint8_t>& dst, std::size_t at, GifBytesView gif, std::int64_t from,
                        std::int64_t count) {
    if (gif.bytes.empty() || count <= 0 || at >= dst.size()) return 0;
    const std::int64_t first = from - gif.firstPos;
    const std::int64_t available = static_cast<std::int64_t>(gif.bytes.size()) - first;
    if (first < 0 || available <= 0) return 0;
    const std::int64_t room = static_cast<std::int64_t>(dst.size() - at);
    const auto n = static_cast<std::size_t>(std::min({count, available, room}));
    std::memcpy(dst.data() + at, gif.bytes.data() + first, n);
    return n;
}

GifBytesView ViewOf(const hs::ByteArray& gif) {
    if (!gif.IsDimensioned()) return {};
    return {std::span<const std::uint8_t>(gif.data(), gif.size()), gif.LBound()};
}

}  // namespace

// Writes frame i's blocks behind the stream's fixed head and returns the stream's length.
// A span cut short by the end of the GIF bytes is copied as far as it goes, so the loader
// sees the truncated data followed by the trailer.
std::size_t AssembleFrameStream(std::vector<std::uint8_t>& stream, GifBytesView gif, const FrameInfo& frame,
                                const FrameSpan& span) {
    std::size_t at = kFrameSection;
    if (span.Start != frame.Offset) {
        // The frame opens with a graphic control extension; its transparency is dropped
        // because transparency is applied later from the colour indices themselves.
        const std::size_t got = CopyFromGif(stream, at, gif, frame.Offset, kGceBytes);
        std::fill(stream.begin() + static_cast<std::ptrdiff_t>(at + got),
                  stream.begin() + static_cast<std::ptrdiff_t>(at + kGceBytes), 0);
        stream[at + 3] &= 0xFE;
        at += kGceBytes;
    }
    const std::size_t spanLength = CopyFromGif(stream, at, gif, span.Start, span.Length);
    if (spanLength >= 9) {
        std::fill_n(stream.begin() + static_cast<std::ptrdiff_t>(at + 1), 4, 0);  // left, top
        std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(at + 5), 4, stream.begin() + 6);
    }
    if (frame.TableIndex != 0 && spanLength >= 10) {
        static const auto ramp = GifIndexRamp();
        const std::size_t colors = std::size_t{2} << (stream[at + 9] & 7);
        const std::size_t tableBytes = std::min(3 * colors, spanLength - 10);
        std::copy_n(ramp.begin(), tableBytes, stream.begin() + static_cast<std::ptrdiff_t>(at + 10));
    }
    at += spanLength;
    stream[at] = kTrailer;
    return at + 1;
}

namespace {

// Frames built at once are decoded by several threads when each gets enough pixels to
// outweigh starting it. Measured on a 2-core machine with 10-frame loads of 64 to 384
// pixels square: starting and joining a thread costs 0.3 to 1 ms and decoding about 10 ns
// a pixel, so a thread pays off well once it has a quarter of a million pixels to decode.
constexpr std::int64_t kMinPixelsPerDecodeThread = std::int64_t{1} << 18;
constexpr std::size_t kMaxDecodeThreads = 8;

std::size_t DecodeThreadsFor(const hs::HostArray<FrameInfo>& frames, std::int32_t first, std::int32_t last) {
    std::int64_t pixels = 0;
    for (std::int32_t i = first; i <= last; ++i) pixels += std::int64_t{frames(i).Width} * frames(i).Height;
    const std::int64_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::int64_t threads = std::min({cores, std::int64_t{kMaxDecodeThreads}, std::int64_t{last} - first + 1,
                                           pixels / kMinPixelsPerDecodeThread});
    return static_cast<std::size_t>(std::max<std::int64_t>(threads, 1));
}

using DecodeResult = plat::GifDecodeTarget::Result;
using stripdecode::FrameJob;

// Takes frames off the shared counter until none is left, each assembled in `stream` and
// decoded into the strip. Runs on several threads at once: it touches only its own stream,
// the jobs it took, and the strip columns of those jobs.
void DecodeFrameJobs(std::vector<FrameJob>& jobs, std::atomic<std::size_t>& next, std::vector<std::uint8_t>& stream,
                     const hs::ByteArray& gif, const plat::GifDecodeTarget& strip) {
    for (std::size_t k = next++; k < jobs.size(); k = next++) {
        FrameJob& job = jobs[k];
        try {
            const std::size_t length = AssembleFrameStream(stream, ViewOf(gif), job.parsed, job.span);
            job.result = strip.Decode(std::span<const std::uint8_t>(stream.data(), length), job.stripX, 0,
                                      job.parsed.Width, job.parsed.Height);
        } catch (const std::exception&) {
            job.result = DecodeResult::Failed;
        }
    }
}

}  // namespace

namespace stripdecode {

BackgroundFrames::BackgroundFrames(std::vector<FrameJob> jobs, hs::ByteArray gif,
                                   std::span<const std::uint8_t> streamHead, std::size_t streamBytes,
                                   plat::GifDecodeTarget strip, std::size_t workers)
    : jobs_(std::move(jobs)),
      gif_(std::move(gif)),
      streamHead_(streamHead.begin(), streamHead.end()),
      streamBytes_(streamBytes),
      strip_(std::move(strip)) {
    const auto worker = [this] {
        try {
            std::vector<std::uint8_t> stream = NewStream();
            DecodeJobs(stream);
        } catch (const std::exception&) {
            // A worker without a buffer takes no frame; Join decodes what is left.
        }
    };
    try {
        workers_.reserve(workers);
        while (workers_.size() < workers) workers_.emplace_back(worker);
    } catch (const std::exception&) {
        // Fewer threads than asked for: the ones that started share the work.
    }
}

BackgroundFrames::~BackgroundFrames() = default;

std::vector<std::uint8_t> BackgroundFrames::NewStream() const {
    std::vector<std::uint8_t> stream(streamBytes_);
    std::copy(streamHead_.begin(), streamHead_.end(), stream.begin());
    return stream;
}

void BackgroundFrames::DecodeJobs(std::vector<std::uint8_t>& stream) {
    DecodeFrameJobs(jobs_, next_, stream, gif_, strip_);
}

void BackgroundFrames::Join() {
    for (std::jthread& worker : workers_)
        if (worker.joinable()) worker.join();
    if (next_ < jobs_.size()) {
        std::vector<std::uint8_t> stream = NewStream();
        DecodeJobs(stream);
    }
}

}  // namespace stripdecode

// One pass of the extraction; True when it completed. Any failure ends the pass with
// False and leaves what it created for ClearGif.
bool ucAniGIF::BuildFrames(bool& bFirstPass) {
    try {
        return bFirstPass ? BuildFirstPass(bFirstPass) : BuildRemainingFrames(false);
    } catch (const std::exception&) {
        return false;
    }
}

// Makes the surfaces and frame 1, lays the control out, then builds the rest at once or
// arms the delayed build. Clears bFirstPass when it finished the extraction itself.
bool ucAniGIF::BuildFirstPass(bool& bFirstPass) {
    const std::int32_t frameCount = FrameCountOf(m_Frames);
    const FrameSurvey survey = SurveyFrames(m_Frames, m_Spans, frameCount);
    const FrameInfo& first = m_Frames(1);
    const bool userMode = IsUserMode();

    StripPlan plan{first.Width, first.Height, 0, true};
    bool maskWanted = false;
    if (userMode && frameCount > 1) {
        plan = PlanStrip(survey, m_FrameMemoryBytes);
        if (!plan.fits) return false;
        if (!survey.allRestoreBackground) {
            bool bMask = CanvasNeedsMask(survey, first, m_GifWidth, m_GifHeight);
            maskWanted = bMask;
            if (!CreateCanvas(bMask)) return false;
        }
    }

    if (!CreateFrameStrip(plan.widthPx, plan.heightPx)) return false;
    m_FrameOldBmp = plat::SelectObject(m_FrameDC, m_FrameDib);

    if (survey.anyTransparent || maskWanted) m_MaskPalette.ReDim(0, 255);

    static const auto ramp = GifIndexRamp();
    // A store decodes in buffers of its own: the shared stream only takes the head then.
    const std::size_t largestSpan = plan.slots == 0 ? static_cast<std::size_t>(survey.largestSpan) : 0;
    m_FrameStream.assign(largestSpan + kStreamHeadRoom, 0);
    CopyFromGif(m_FrameStream, 0, ViewOf(m_GifData), m_GifData.IsDimensioned() ? m_GifData.LBound() : 1,
                kHeaderBytes);
    WriteCanonicalSignature(m_FrameStream);
    std::copy(ramp.begin(), ramp.end(), m_FrameStream.begin() + kHeaderBytes);
    m_FrameStream[10] |= 0x87;  // global table present, 256 entries

    m_TableCount = kStripTableUnknown;
    if (plan.slots == 0) {
        BuildFrame(1);
    } else if (!StartFrameStore(plan.slots, survey.widestPx, plan.heightPx) || !PlaceFrame(1, 0)) {
        return false;
    }
    m_CurrentFrame = 1;

    if (!userMode) {
        // On a design surface the control takes the GIF's own size.
        const std::int32_t savedMode = m_StretchMode;
        m_StretchMode = ucStretch::GifSize;
        UserControl_Resize();
        m_StretchMode = savedMode;
        bFirstPass = false;
    } else {
        UserControl_Resize();
        if (m_DelayFlags == ucDelayAnimation::BuildAtOnce) {
            // Frame 1 goes on show while the rest decode, where they are many enough to be
            // worth threads of their own.
            BuildRemainingFrames(true);  // finishes the load itself
        } else if (frameCount == 1) {
            bFirstPass = false;
        } else {
            std::int32_t unmirrored = ucMirror::Unmirrored;
            bool firstOnly = true;
            bool withCanvas = false;
            ApplyMirror(unmirrored, firstOnly, withCanvas);
            m_Mirror |= ucMirror::FirstFrameMirroredFlag;
            bFirstPass = SetFrameTimer(true, true);
        }
    }
    if (!bFirstPass) FinishExtraction();
    return true;
}

// Frames 2..F into the strip, or on their way into it when `inBackground` allows, then the
// end of the load.
bool ucAniGIF::BuildRemainingFrames(bool inBackground) {
    if (m_Store) {
        // A store decodes each frame when it is about to be shown.
        FinishExtraction();
        return true;
    }
    const std::int32_t frameCount = FrameCountOf(m_Frames);
    if (frameCount != 1) {
        // Composition may have loaded a real colour table since frame 1 was rendered.
        plat::RGBQUAD ramp[kColorTableEntries];
        FillIndexRamp(ramp);
        plat::SetDIBColorTable(m_FrameDC, 0, kColorTableEntries, ramp);
    }
    m_TableCount = kStripTableUnknown;
    const std::size_t threads = frameCount >= 2 ? DecodeThreadsFor(m_Frames, 2, frameCount) : 1;
    if (threads > 1 && inBackground) {
        StartBackgroundFrames(2, frameCount, threads);
    } else if (threads > 1) {
        BuildFramesInParallel(2, frameCount, threads);
    } else {
        for (std::int32_t i = 2; i <= frameCount; ++i) BuildFrame(i);
    }
    FinishExtraction();
    return true;
}

// What BuildFirstPass sizes in a live program, in the same order: the canvas at the logical
// size unless every frame is restored to the background, then the strip (PlanStrip), or
// frame 1 alone when it is the only one. The frame memory budget only decides between the
// full strip and a store, never whether the frames fit.
std::string ucAniGIF::SurfacesRefusal(const gifindex::GifIndex& index) {
    const std::vector<gifindex::Frame>& frames = index.frames;
    if (frames.empty()) return "it holds no frame";
    FrameSurvey survey;
    for (const gifindex::Frame& f : frames) survey.Add(f.width, f.height, 0, false, f.disposal);
    const auto megabytes = [](std::int64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB"; };
    const std::string limit = ", over the limit of " + megabytes(kMaxSurfaceBytes);
    if (frames.size() == 1) {
        if (SurfaceSizeAllowed(frames[0].width, frames[0].height, 8)) return {};
        return "its frame needs " + megabytes(DibBytes(frames[0].width, frames[0].height, 8)) + limit;
    }
    if (!survey.allRestoreBackground && !SurfaceSizeAllowed(index.width, index.height, 24))
        return "its logical screen of " + std::to_string(index.width) + "x" + std::to_string(index.height) +
               " pixels needs " + megabytes(DibBytes(index.width, index.height, 24)) + " for its canvas" + limit;
    const StripPlan plan = PlanStrip(survey, kDefaultFrameMemoryBytes);
    if (plan.fits) return {};
    return "its largest frames need " + megabytes(DibBytes(plan.widthPx, plan.heightPx, 8)) + limit;
}

// The same survey and plan as BuildFirstPass makes for a live load.
std::int64_t ucAniGIF::BytesToHold(const gifindex::GifIndex& index, std::int64_t fileBytes) const {
    if (!IsUserMode() || index.FrameCount() <= 1) return fileBytes;
    FrameSurvey survey;
    for (const gifindex::Frame& f : index.frames) survey.Add(f.width, f.height, 0, false, f.disposal);
    const StripPlan plan = PlanStrip(survey, m_FrameMemoryBytes);
    return plan.fits && plan.slots != 0 ? std::min<std::int64_t>(kHeaderBytes, fileBytes) : fileBytes;
}

// The strip: 8 bits per pixel, colour table = the index ramp, all pixels index 0.
plat::BITMAPINFO IndexSurfaceInfo(std::int64_t widthPx, std::int32_t heightPx) {
    plat::BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = static_cast<plat::LONG>(widthPx);
    info.bmiHeader.biHeight = heightPx;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 8;
    info.bmiHeader.biCompression = plat::BI_RGB;
    info.bmiHeader.biClrUsed = kColorTableEntries;
    FillIndexRamp(info.bmiColors);
    return info;
}

bool ucAniGIF::CreateFrameStrip(std::int64_t nWidth, std::int32_t nHeight) {
    if (!SurfaceSizeAllowed(nWidth, nHeight, 8)) return false;
    plat::BITMAPINFO info = IndexSurfaceInfo(nWidth, nHeight);
    {
        ScreenDC screen;
        m_FrameDC = plat::CreateCompatibleDC(screen.get());
        if (m_FrameDC != 0) {
            m_FrameDib = plat::CreateDIBSection(m_FrameDC, &info, plat::DIB_RGB_COLORS, &m_FrameBits, 0, 0);
            if (m_FrameDib == 0) {
                plat::DeleteDC(m_FrameDC);
                m_FrameDC = 0;
            } else {
                plat::ExpectWholeWrite(m_FrameBits, static_cast<std::size_t>(DibBytes(nWidth, nHeight, 8)));
            }
        }
    }
    return m_FrameDC != 0 && m_FrameDib != 0;
}

// The store that holds the frames from here on, in a strip of `slots` slots just made. It
// takes the GIF's bytes, or reads them back from the file they came from while that file is
// the one loaded; the frame table keeps only the strip x of frames in a slot.
bool ucAniGIF::StartFrameStore(std::int32_t slots, std::int32_t slotWidthPx, std::int32_t heightPx) {
    const std::int32_t frameCount = FrameCountOf(m_Frames);
    std::vector<FrameInfo> parsed(static_cast<std::size_t>(frameCount) + 1);
    std::vector<FrameSpan> spans(parsed.size());
    for (std::int32_t i = 1; i <= frameCount; ++i) {
        parsed[static_cast<std::size_t>(i)] = m_Frames(i);
        spans[static_cast<std::size_t>(i)] = m_Spans(i);
    }
    const bool fromFile = m_SourceFile && m_GifData.LBound() == 1 &&
                          (m_GifDataIsHead || m_SourceFile->size == static_cast<std::uintmax_t>(m_GifData.size()));
    // A head alone has no frame to give.
    if (m_GifDataIsHead && !fromFile) return false;
    framestore::GifByteSource source = fromFile ? framestore::GifByteSource::InFile(*m_SourceFile)
                                                : framestore::GifByteSource::InMemory(std::move(m_GifData.storage()));
    m_GifData.Erase();
    const framestore::StripView strip{static_cast<std::uint8_t*>(m_FrameBits), ScanlineBytes(8, slots * slotWidthPx),
                                      heightPx};
    std::vector<std::uint8_t> head(m_FrameStream.begin(),
                                   m_FrameStream.begin() + static_cast<std::ptrdiff_t>(kFrameSection));
    m_Store = std::make_unique<framestore::FrameStore>(std::move(source), std::move(parsed), std::move(spans),
                                                        std::move(head), slots, slotWidthPx, strip);
    return m_Store->Valid();
}

// Frame n's pixels at its strip x (m_Frames(n).Offset): always so when the strip holds every
// frame; with a store, once it has the frame in a slot, keeping frame `keep` where it is.
// False when the store can no longer read the frame.
bool ucAniGIF::PlaceFrame(std::int32_t nFrame, std::int32_t keep) {
    if (!m_Store) return true;
    const std::optional<std::int32_t> stripX = m_Store->Place(nFrame, keep);
    if (!stripX) return false;
    m_Frames(nFrame).Offset = *stripX;
    return true;
}

// With a store, has the frame after nFrame decoded while nFrame is on show.
void ucAniGIF::PrefetchNextFrame(std::int32_t nFrame) {
    const std::int32_t frameCount = FrameCountOf(m_Frames);
    if (!m_Store || frameCount <= 1) return;
    m_Store->Prefetch(nFrame >= frameCount ? 1 : nFrame + 1, nFrame);
}

// Frame i: its one-frame stream, its strip position, and its pixels decoded as indices
// straight into the strip. A frame the loader cannot decode keeps index 0 and the pass goes
// on; that includes the rows a damaged frame gave before its damage.
void ucAniGIF::BuildFrame(std::int32_t nFrame) {
    FrameInfo& frame = m_Frames(nFrame);
    const std::size_t length = AssembleFrameStream(m_FrameStream, ViewOf(m_GifData), frame, m_Spans(nFrame));
    frame.Offset = nFrame == 1 ? 0 : m_Frames(nFrame - 1).Width + m_Frames(nFrame - 1).Offset;
    if (!RenderFrameStream(frame, std::span<const std::uint8_t>(m_FrameStream.data(), length))) ClearFrameArea(frame);
}

// Frames nFirst..nLast as BuildFrame builds them one by one, with their decoding spread over
// nWorkers threads (this one included). Only giflib's work runs on the helpers: everything
// that goes through the graphics handles (the picture fallback, the clearing of failed
// frames) runs here afterwards, in frame order.
void ucAniGIF::BuildFramesInParallel(std::int32_t nFirst, std::int32_t nLast, std::size_t nWorkers) {
    std::vector<FrameJob> jobs = PlaceFrameJobs(nFirst, nLast);

    const plat::GifDecodeTarget strip(m_FrameDC);
    const std::vector<std::uint8_t> streamHead(m_FrameStream.begin(),
                                               m_FrameStream.begin() + static_cast<std::ptrdiff_t>(kFrameSection));
    const std::size_t streamBytes = m_FrameStream.size();
    std::atomic<std::size_t> next{0};
    {
        const auto helper = [&] {
            try {
                std::vector<std::uint8_t> stream(streamBytes);
                std::copy(streamHead.begin(), streamHead.end(), stream.begin());
                DecodeFrameJobs(jobs, next, stream, m_GifData, strip);
            } catch (const std::exception&) {
                // A helper without a buffer takes no frame; the others decode them all.
            }
        };
        std::vector<std::jthread> helpers;
        try {
            helpers.reserve(nWorkers - 1);
            while (helpers.size() < nWorkers - 1) helpers.emplace_back(helper);
        } catch (const std::exception&) {
            // Fewer threads than asked for: the ones that started share the work.
        }
        DecodeFrameJobs(jobs, next, m_FrameStream, m_GifData, strip);
    }

    FinishFrameJobs(jobs, m_GifData, m_FrameStream);
}

// The jobs of frames nFirst..nLast, each frame given its strip x (its Offset from here on).
std::vector<FrameJob> ucAniGIF::PlaceFrameJobs(std::int32_t nFirst, std::int32_t nLast) {
    std::vector<FrameJob> jobs;
    jobs.reserve(static_cast<std::size_t>(nLast - nFirst + 1));
    for (std::int32_t i = nFirst; i <= nLast; ++i) {
        FrameInfo& frame = m_Frames(i);
        jobs.push_back(FrameJob{i, frame, m_Spans(i)});
        frame.Offset = m_Frames(i - 1).Width + m_Frames(i - 1).Offset;
        jobs.back().stripX = frame.Offset;
    }
    return jobs;
}

// What the decoding threads left to the UI thread, in frame order: the frames only a picture
// can draw, and black for those that do not decode.
void ucAniGIF::FinishFrameJobs(const std::vector<FrameJob>& jobs, const hs::ByteArray& gif,
                               std::vector<std::uint8_t>& stream) {
    for (const FrameJob& job : jobs) {
        bool drawn = job.result == DecodeResult::Done;
        if (job.result == DecodeResult::Unsuitable) {
            const std::size_t length = AssembleFrameStream(stream, ViewOf(gif), job.parsed, job.span);
            drawn = RenderFrameStream(m_Frames(job.index), std::span<const std::uint8_t>(stream.data(), length));
        }
        if (!drawn) ClearFrameArea(m_Frames(job.index));
    }
}

// Frames nFirst..nLast on their way into the strip on threads of their own (one fewer than a
// build at once takes, as this thread goes on to show frame 1), with the GIF's bytes.
void ucAniGIF::StartBackgroundFrames(std::int32_t nFirst, std::int32_t nLast, std::size_t nThreads) {
    std::vector<FrameJob> jobs = PlaceFrameJobs(nFirst, nLast);
    const std::span<const std::uint8_t> head(m_FrameStream.data(), kFrameSection);
    m_BackgroundFrames = std::make_unique<stripdecode::BackgroundFrames>(
        std::move(jobs), std::move(m_GifData), head, m_FrameStream.size(), plat::GifDecodeTarget(m_FrameDC),
        std::max<std::size_t>(nThreads - 1, 1));
    m_GifData.Erase();
}

// Every frame in the strip, as a build at once leaves it: a no-op unless frames are still
// being decoded in the background. The fallbacks draw through the strip's colour table, which
// is the index ramp only while frames are built, so it becomes the ramp again for them.
void ucAniGIF::AwaitFrames() {
    if (!m_BackgroundFrames) return;
    const std::unique_ptr<stripdecode::BackgroundFrames> pending = std::move(m_BackgroundFrames);
    pending->Join();
    const std::vector<FrameJob>& jobs = pending->Jobs();
    const bool allDone = std::all_of(jobs.begin(), jobs.end(),
                                     [](const FrameJob& job) { return job.result == DecodeResult::Done; });
    if (allDone || m_FrameDC == 0) return;
    plat::RGBQUAD ramp[kColorTableEntries];
    FillIndexRamp(ramp);
    plat::SetDIBColorTable(m_FrameDC, 0, kColorTableEntries, ramp);
    m_TableCount = kStripTableUnknown;
    // Called from the frame timer and from property code, which throw nothing of their own: a
    // stream buffer that cannot be had leaves those frames as their decode left them.
    IgnoringErrors([&] {
        std::vector<std::uint8_t> stream = pending->NewStream();
        FinishFrameJobs(jobs, pending->Gif(), stream);
    });
}

// Draws the one-frame stream at the frame's place in the strip; False when it does not decode.
bool ucAniGIF::RenderFrameStream(const FrameInfo& frame, std::span<const std::uint8_t> stream) {
    try {
        return plat::RenderGif(stream, m_FrameDC, frame.Offset, 0, frame.Width, frame.Height) != 0;
    } catch (const std::exception&) {
        return false;
    }
}

// The strip's colour table is the index ramp while frames are built: black is index 0.
void ucAniGIF::ClearFrameArea(const FrameInfo& frame) {
    const plat::RECT area{frame.Offset, 0, frame.Offset + frame.Width, frame.Height};
    plat::FillRect(m_FrameDC, &area, static_cast<plat::HBRUSH>(plat::GetStockObject(plat::BLACK_BRUSH)));
}

// Releases what only extraction needed, brings the new frames into the Mirrored
// orientation and, in a live program, starts the animation unless DelayAnimation holds it.
void ucAniGIF::FinishExtraction() {
    m_FrameStream.clear();
    m_FrameStream.shrink_to_fit();
    m_Pow2.Erase();
    m_Spans.Erase();

    const bool userMode = IsUserMode();
    std::int32_t unmirrored = ucMirror::Unmirrored;
    bool firstOnly = !userMode;
    bool withCanvas = false;
    ApplyMirror(unmirrored, firstOnly, withCanvas);
    if (!userMode) return;  // the design surface keeps the GIF bytes to persist them

    m_GifData.Erase();
    // Held or not, the new GIF's passes are counted from its own loop count: a held one is
    // started later by Start, which does not reset the counter.
    m_LoopsLeft = LoopsLeftFor(m_Loops);
    if (m_DelayFlags & ucDelayAnimation::HoldFlag) {
        bool viaTimer = false;
        RaiseFrameChanged(1, viaTimer);
        return;
    }
    SetFrameTimer(true, false);
}

// The canvas (24-bit, logical size) and, when asked for, the 1-bit mask surface.
// Whatever was made before a failure stays for ClearGif.
bool ucAniGIF::CreateCanvas(bool& bMask) {
    if (!SurfaceSizeAllowed(m_GifWidth, m_GifHeight, 24)) return false;
    plat::BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = m_GifWidth;
    info.bmiHeader.biHeight = m_GifHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = plat::BI_RGB;

    ScreenDC screen;
    m_CanvasDC = plat::CreateCompatibleDC(screen.get());
    if (m_CanvasDC == 0) return false;
    m_CanvasDib = plat::CreateDIBSection(m_CanvasDC, &info, plat::DIB_RGB_COLORS, &m_CanvasBits, 0, 0);
    if (m_CanvasDib == 0) return false;
    plat::ExpectWholeWrite(m_CanvasBits, static_cast<std::size_t>(DibBytes(m_GifWidth, m_GifHeight, 24)));
    m_CanvasOldBmp = plat::SelectObject(m_CanvasDC, m_CanvasDib);
    if (bMask) {
        info.bmiHeader.biBitCount = 1;
        info.bmiHeader.biClrUsed = 2;
        info.bmiHeader.biClrImportant = 2;
        info.bmiColors[0] = plat::RGBQUAD{0, 0, 0, 0};
        info.bmiColors[1] = plat::RGBQUAD{0xFF, 0xFF, 0xFF, 0};
        m_MaskDib = plat::CreateDIBSection(m_CanvasDC, &info, plat::DIB_RGB_COLORS, &m_MaskBits, 0, 0);
        if (m_MaskDib == 0) return false;
    }
    return true;
}

// An in-memory image stream to a picture; none when the loader cannot decode it.
plat::PicturePtr ucAniGIF::PictureFromBytes(const std::vector<std::uint8_t>& abData, std::int32_t nLength) {
    if (nLength <= 0) return nullptr;
    const std::size_t length = std::min(static_cast<std::size_t>(nLength), abData.size());
    try {
        return plat::LoadPicture(std::span<const std::uint8_t>(abData.data(), length));
    } catch (const std::exception&) {
        return nullptr;
    }
}
