#include "control/strip_plan.h"

#include <algorithm>
#include <string>

#include "gif/index.h"

namespace {

// Slots of a frame store: the frame on show and the next one, which the worker decodes while
// the first is on show. More would only help a GIF played out of order: in a loop longer than
// the slots every frame is decoded again on each pass whatever their number.
constexpr std::int32_t kStoreSlots = 2;

// A GIF's header and logical screen descriptor: all a store that reads its frames back from
// the file needs to hold of it.
constexpr std::int64_t kHeaderBytes = 13;

// What a host knows before the load: sizes and disposal, no spans, no transparency.
FrameSurvey SurveyIndex(const gif::GifIndex& index) {
    FrameSurvey survey;
    for (const gif::Frame& f : index.frames) survey.Add(f.width, f.height, 0, false, f.disposal);
    return survey;
}

}  // namespace

std::int64_t DibBytes(std::int64_t widthPx, std::int64_t heightPx, int bitsPerPixel) {
    const std::int64_t rowBytes = ((widthPx * bitsPerPixel + 31) / 32) * 4;
    return rowBytes * heightPx;
}

bool SurfaceSizeAllowed(std::int64_t widthPx, std::int64_t heightPx, int bitsPerPixel) {
    return widthPx > 0 && heightPx > 0 && widthPx <= INT32_MAX && heightPx <= INT32_MAX &&
           DibBytes(widthPx, heightPx, bitsPerPixel) <= kMaxSurfaceBytes;
}

void FrameSurvey::Add(std::int32_t widthPx, std::int32_t heightPx, std::int32_t spanLength, bool transparent,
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

FrameSurvey SurveyFrames(const hs::HostArray<FrameInfo>& frames, const hs::HostArray<FrameSpan>& spans,
                         std::int32_t frameCount) {
    FrameSurvey s;
    for (std::int32_t i = 1; i <= frameCount; ++i) {
        const FrameInfo& f = frames(i);
        s.Add(f.Width, f.Height, spans(i).Length, f.TransFlag == 1, f.Disposal);
    }
    return s;
}

StripPlan PlanStrip(const FrameSurvey& s, std::int64_t budgetBytes) {
    const bool fullFits = SurfaceSizeAllowed(s.totalWidthPx, s.tallestPx, 8);
    if ((fullFits && DibBytes(s.totalWidthPx, s.tallestPx, 8) <= budgetBytes) || s.frameCount <= kStoreSlots)
        return {s.totalWidthPx, s.tallestPx, 0, fullFits};
    const std::int64_t storeWidthPx = std::int64_t{kStoreSlots} * s.widestPx;
    return {storeWidthPx, s.tallestPx, kStoreSlots, SurfaceSizeAllowed(storeWidthPx, s.tallestPx, 8)};
}

bool CanvasNeedsMask(const FrameSurvey& s, const FrameInfo& first, std::int32_t gifWidth, std::int32_t gifHeight) {
    if (s.anyRestore) return true;
    if (first.TransFlag == 1) return true;
    return s.anyTransparent && (first.Width != gifWidth || first.Height != gifHeight);
}

// What BuildFirstPass sizes in a live program, in the same order: the canvas at the logical
// size unless every frame is restored to the background, then the strip (PlanStrip), or
// frame 1 alone when it is the only one. The frame memory budget only decides between the
// full strip and a store, never whether the frames fit.
std::string ucAniGIF::SurfacesRefusal(const gif::GifIndex& index) {
    const std::vector<gif::Frame>& frames = index.frames;
    if (frames.empty()) return "it holds no frame";
    const FrameSurvey survey = SurveyIndex(index);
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
std::int64_t ucAniGIF::BytesToHold(const gif::GifIndex& index, std::int64_t fileBytes) const {
    return IsUserMode() ? LiveBytesToHold(index, fileBytes, m_FrameMemoryBytes) : fileBytes;
}

std::int64_t ucAniGIF::LiveBytesToHold(const gif::GifIndex& index, std::int64_t fileBytes,
                                       std::int64_t frameMemoryBytes) {
    if (index.FrameCount() <= 1) return fileBytes;
    const FrameSurvey survey = SurveyIndex(index);
    const StripPlan plan = PlanStrip(survey, frameMemoryBytes);
    return plan.fits && plan.slots != 0 ? std::min(kHeaderBytes, fileBytes) : fileBytes;
}
