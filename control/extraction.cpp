// Frame extraction: every frame is handed, still compressed, to the platform picture
// loader as a GIF stream of its own (frame_stream.h) and rendered into one shared 8-bit
// frame strip as its colour indices; frames after the first decode on threads of their own
// (background_frames.h).
//
// A live animation whose strip of every frame would outgrow the frame memory budget gets a
// strip of two slots instead, filled by a frame store (frame_store.h) as frames fall due;
// everything downstream finds a frame at its strip x either way. PlanStrip is the one rule
// that decides, for a load and for a host asking beforehand.
#include <algorithm>
#include <exception>
#include <optional>
#include <span>
#include <string>

#include "control/background_frames.h"
#include "control/control_internal.h"
#include "control/frame_store.h"
#include "control/frame_stream.h"
#include "control/strip_plan.h"
#include "control/ucAniGIF.h"
#include "platform/memory.h"

namespace {

// Head room beyond the largest span: header, colour table, control extension, trailer.
constexpr std::size_t kStreamHeadRoom = kFrameStreamHeadBytes + kFrameStreamTailBytes;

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

using DecodeResult = plat::GifDecodeTarget::Result;
using stripdecode::FrameJob;

}  // namespace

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

    // A load that builds every frame at once starts them all together, frame 1 on this
    // thread, where they are many enough to be worth threads of their own.
    const std::size_t threads = plan.slots == 0 && userMode && m_DelayFlags == ucDelayAnimation::BuildAtOnce
                                    ? stripdecode::DecodeThreadsFor(m_Frames, 1, frameCount)
                                    : 1;
    // A store and the decoding threads use buffers of their own: the shared stream only takes
    // the head then.
    const std::size_t streamBytes = static_cast<std::size_t>(survey.largestSpan) + kStreamHeadRoom;
    m_FrameStream = NewFrameStream(ViewOf(m_GifData), plan.slots == 0 && threads == 1 ? streamBytes : 0);

    m_TableCount = kStripTableUnknown;
    if (threads > 1) {
        StartBackgroundFrames(1, frameCount, threads, streamBytes);
        AwaitFrame(1);
    } else if (plan.slots == 0) {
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
            // Frame 1 goes on show while the rest decode. Either finishes the load itself.
            if (threads > 1) {
                FinishExtraction();
            } else {
                BuildRemainingFrames(true);
            }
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
    const std::size_t threads = frameCount >= 2 ? stripdecode::DecodeThreadsFor(m_Frames, 2, frameCount) : 1;
    if (threads > 1) {
        StartBackgroundFrames(2, frameCount, threads, m_FrameStream.size());
        if (!inBackground) AwaitFrames();
    } else {
        for (std::int32_t i = 2; i <= frameCount; ++i) BuildFrame(i);
    }
    FinishExtraction();
    return true;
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
                                   m_FrameStream.begin() + static_cast<std::ptrdiff_t>(kFrameStreamHeadBytes));
    m_Store = std::make_unique<framestore::FrameStore>(std::move(source), std::move(parsed), std::move(spans),
                                                       std::move(head), slots, slotWidthPx, strip);
    return m_Store->Valid();
}

// Frame n's pixels at its strip x (m_Frames(n).StripX): always so when the strip holds every
// frame; with a store, once it has the frame in a slot, keeping frame `keep` where it is.
// False when the store can no longer read the frame.
bool ucAniGIF::PlaceFrame(std::int32_t nFrame, std::int32_t keep) {
    if (!m_Store) return true;
    const std::optional<std::int32_t> stripX = m_Store->Place(nFrame, keep);
    if (!stripX) return false;
    m_Frames(nFrame).StripX = *stripX;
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
    frame.StripX = nFrame == 1 ? 0 : m_Frames(nFrame - 1).Width + m_Frames(nFrame - 1).StripX;
    if (!RenderFrameStream(frame, std::span<const std::uint8_t>(m_FrameStream.data(), length))) ClearFrameArea(frame);
}

// The jobs of frames nFirst..nLast, each frame given its strip x (its StripX).
std::vector<FrameJob> ucAniGIF::PlaceFrameJobs(std::int32_t nFirst, std::int32_t nLast) {
    std::vector<FrameJob> jobs;
    jobs.reserve(static_cast<std::size_t>(nLast - nFirst + 1));
    for (std::int32_t i = nFirst; i <= nLast; ++i) {
        FrameInfo& frame = m_Frames(i);
        frame.StripX = i == 1 ? 0 : m_Frames(i - 1).Width + m_Frames(i - 1).StripX;
        jobs.push_back(FrameJob{i, frame, m_Spans(i), frame.StripX});
    }
    return jobs;
}

// What the decoding threads left to the UI thread for one frame: drawn by a picture when only
// a picture can draw it, black when it does not decode. Both draw through the strip's colour
// table, which is the index ramp only while frames are built, so it becomes the ramp again.
void ucAniGIF::CollectFrameJob(stripdecode::BackgroundFrames& frames, FrameJob& job) {
    if (job.collected) return;
    job.collected = true;
    if (job.result == DecodeResult::Done || m_FrameDC == 0) return;
    plat::RGBQUAD ramp[kColorTableEntries];
    FillIndexRamp(ramp);
    plat::SetDIBColorTable(m_FrameDC, 0, kColorTableEntries, ramp);
    m_TableCount = kStripTableUnknown;
    bool drawn = false;
    if (job.result == DecodeResult::Unsuitable) {
        // Called from the frame timer and from property code, which throw nothing of their
        // own: a stream buffer that cannot be had leaves the frame black.
        IgnoringErrors([&] {
            std::vector<std::uint8_t> stream = frames.NewStream();
            const std::size_t length = AssembleFrameStream(stream, ViewOf(frames.Gif()), job.parsed, job.span);
            drawn = RenderFrameStream(m_Frames(job.index), std::span<const std::uint8_t>(stream.data(), length));
        });
    }
    if (!drawn) ClearFrameArea(m_Frames(job.index));
}

// Frames nFirst..nLast on their way into the strip, with the GIF's bytes, on threads of their
// own: one fewer than they are worth, as this thread decodes too, frame 1 at once when it is
// among them (it is left to this thread), the others when it waits for them (AwaitFrame).
void ucAniGIF::StartBackgroundFrames(std::int32_t nFirst, std::int32_t nLast, std::size_t nThreads,
                                     std::size_t nStreamBytes) {
    std::vector<FrameJob> jobs = PlaceFrameJobs(nFirst, nLast);
    const std::span<const std::uint8_t> head(m_FrameStream.data(), kFrameStreamHeadBytes);
    m_BackgroundFrames = std::make_unique<stripdecode::BackgroundFrames>(
        std::move(jobs), std::move(m_GifData), head, nStreamBytes, plat::GifDecodeTarget(m_FrameDC),
        std::max<std::size_t>(nThreads - 1, 1), nFirst == 1 ? 1 : 0);
    m_GifData.Erase();
}

// Frame n in the strip as a build at once leaves it; the frames still decoding after it go on
// doing so. Once every frame is in, the decode's threads and bytes go.
void ucAniGIF::AwaitFrame(std::int32_t nFrame) {
    if (!m_BackgroundFrames) return;
    if (FrameJob* job = m_BackgroundFrames->Await(nFrame)) CollectFrameJob(*m_BackgroundFrames, *job);
    const std::vector<FrameJob>& jobs = m_BackgroundFrames->Jobs();
    if (std::all_of(jobs.begin(), jobs.end(), [](const FrameJob& job) { return job.collected; })) AwaitFrames();
}

void ucAniGIF::WaitForFrames() {
    AwaitFrames();
    if (m_Store) m_Store->Settle();
}

// Every frame in the strip, as a build at once leaves it: a no-op unless frames are still
// being decoded in the background.
void ucAniGIF::AwaitFrames() {
    if (!m_BackgroundFrames) return;
    const std::unique_ptr<stripdecode::BackgroundFrames> pending = std::move(m_BackgroundFrames);
    pending->Join();
    for (FrameJob& job : pending->Jobs()) CollectFrameJob(*pending, job);
}

// Draws the one-frame stream at the frame's place in the strip; False when it does not decode.
bool ucAniGIF::RenderFrameStream(const FrameInfo& frame, std::span<const std::uint8_t> stream) {
    try {
        return plat::RenderGif(stream, m_FrameDC, frame.StripX, 0, frame.Width, frame.Height) != 0;
    } catch (const std::exception&) {
        return false;
    }
}

// The strip's colour table is the index ramp while frames are built: black is index 0.
void ucAniGIF::ClearFrameArea(const FrameInfo& frame) {
    const plat::RECT area{frame.StripX, 0, frame.StripX + frame.Width, frame.Height};
    plat::FillRect(m_FrameDC, &area, static_cast<plat::HBRUSH>(plat::GetStockObject(plat::BLACK_BRUSH)));
}

// Releases what only extraction needed, brings the new frames into the Mirrored
// orientation and, in a live program, starts the animation unless DelayAnimation holds it.
void ucAniGIF::FinishExtraction() {
    m_FrameStream.clear();
    m_FrameStream.shrink_to_fit();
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
