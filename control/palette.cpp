// Palette access: reading and replacing the colour tables behind the frames, and a cache of
// every table so that a host can put the GIF's own colours back after experimenting.
//
// Frames sit in the strip as colour indices, so a replaced table shows at the next drawing
// without decoding anything; marking the loaded table unknown (-1) is what makes the next
// drawing load the new colours into the strip.
#include <algorithm>
#include <cstring>
#include <exception>

#include "control/control_internal.h"
#include "control/ucAniGIF.h"

namespace {

constexpr std::int32_t kNoTable = -1;

// The table that FrameIndex names: 0 for the global table, else the frame's own local
// table; kNoTable for a frame beyond the table or one that uses the global table.
std::int32_t SelectTable(const hs::HostArray<FrameInfo>& frames, const hs::LongArray& tables,
                         std::int32_t FrameIndex) {
    std::int32_t nTable = kNoTable;
    if (FrameIndex == 0) {
        nTable = 0;
    } else if (frames.IsDimensioned() && FrameIndex >= frames.LBound() && FrameIndex <= frames.UBound()) {
        const std::int32_t own = frames(FrameIndex).TableIndex;
        if (own != 0) nTable = own;
    }
    const bool stored = tables.IsDimensioned() && tables.Dims() == 2 && nTable >= tables.LBound(2) &&
                        nTable <= tables.UBound(2);
    return stored ? nTable : kNoTable;
}

std::int32_t ColourCount(const hs::LongArray& tables, std::int32_t nTable) {
    return std::clamp(tables(ucAniGIF::kColorCountEntry, nTable), 0, kColorTableEntries);
}

// Pauses a playing animation for the life of the guard and resumes it at the frame on
// display afterwards, whatever the outcome. Resume() does it early, reporting errors.
class PauseWhilePlaying {
public:
    explicit PauseWhilePlaying(ucAniGIF& control)
        : control_(control), paused_(control.Action() == ucAnimation::Playing) {
        if (paused_) control_.Action(ucAction::Pause);
    }
    ~PauseWhilePlaying() {
        try {
            Resume();
        } catch (const std::exception&) {
            // Already unwinding from the failure that matters; nothing to report twice.
        }
    }
    PauseWhilePlaying(const PauseWhilePlaying&) = delete;
    PauseWhilePlaying& operator=(const PauseWhilePlaying&) = delete;

    bool Paused() const { return paused_; }
    void Resume() {
        if (!paused_) return;
        paused_ = false;
        control_.Action(ucAction::Start);
    }

private:
    ucAniGIF& control_;
    bool paused_;
};

}  // namespace

bool ucAniGIF::GetPalette(std::int32_t FrameIndex, hs::LongArray& paletteEntries) {
    AwaitFrames();
    if (m_CurrentFrame == 0 || FrameIndex < 0) return false;
    PauseWhilePlaying pause(*this);
    bool bResult = false;
    const std::int32_t nTable = SelectTable(m_Frames, m_ColorTables, FrameIndex);
    // A GIF without a global table still has a table 0, of no colours: there is no array of
    // no elements to hand out, so that read is refused.
    if (nTable != kNoTable && ColourCount(m_ColorTables, nTable) > 0) {
        const std::int32_t nCount = ColourCount(m_ColorTables, nTable);
        paletteEntries.ReDim(0, nCount - 1);
        std::memcpy(paletteEntries.data(), &m_ColorTables(0, nTable),
                    static_cast<std::size_t>(nCount) * sizeof(std::int32_t));
        bResult = true;
    }
    pause.Resume();
    return bResult;
}

bool ucAniGIF::SetPalette(std::int32_t FrameIndex, hs::LongArray& paletteEntries) {
    AwaitFrames();
    if (m_CurrentFrame == 0 || !paletteEntries.IsDimensioned() || FrameIndex < 0) return false;
    PauseWhilePlaying pause(*this);
    bool bResult = false;
    long nElements = -1;
    try {
        nElements = paletteEntries.UBound(1) - paletteEntries.LBound(1) + 1;
    } catch (const hs::RuntimeError&) {
        nElements = -1;  // unreadable bounds: nothing is copied, the repaint rule still holds
    }
    const std::int32_t nTable = nElements < 0 ? kNoTable : SelectTable(m_Frames, m_ColorTables, FrameIndex);
    if (nTable != kNoTable) {
        const std::int32_t nCount = ColourCount(m_ColorTables, nTable);
        if (nElements >= nCount && paletteEntries.size() >= static_cast<std::size_t>(nCount)) {
            if (nCount > 0)
                std::memcpy(&m_ColorTables(0, nTable), paletteEntries.data(),
                            static_cast<std::size_t>(nCount) * sizeof(std::int32_t));
            m_TableCount = kStripTableUnknown;
            bResult = true;
        }
    }
    if (pause.Paused()) {
        pause.Resume();
    } else {
        hs::UserControl::Refresh();  // a stopped or paused animation shows the colours at once
    }
    return bResult;
}

bool ucAniGIF::CacheColorTables() {
    AwaitFrames();
    if (m_CacheFlag != 0) return false;
    m_CachedTables = m_ColorTables;
    m_CacheFlag = 1;
    return true;
}

bool ucAniGIF::RestoreColorTables(bool bReleaseCache) {
    AwaitFrames();
    if (m_CacheFlag == 0) return false;
    m_ColorTables = m_CachedTables;
    m_TableCount = kStripTableUnknown;
    if (bReleaseCache) {
        m_CachedTables.Erase();
        m_CacheFlag = 0;
    }
    return true;
}
