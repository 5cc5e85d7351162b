// The picture player. The format's decoder (control/full_colour.h) composes each frame whole
// (blending and disposal done) and goes forward only, so frames are decoded in play order, a pass after a
// pass, by one worker into the ring's canvases; the frame clock takes them in that order. Frame 1
// is decoded on the caller's thread, so the first picture is on screen when Play returns.
//
// On screen a frame goes exactly where the GIF control puts its logical screen, through the
// same platform calls (a plain copy, or a HALFTONE stretch); a translucent frame is first
// blended over the back colour, in full colour, into a canvas of its own.
#include "control/picture_player.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "control/ucAniGIF.h"
#include "host_services/values/variant.h"
#include "platform/surface.h"

namespace {

// The control's window is its own, so the frame timer's id need only differ from nothing.
constexpr plat::UINT_PTR kFrameTimerId = 1;
constexpr std::int32_t kDecoderCanvases = 2;
constexpr std::int32_t kBytesPerPixel = 4;
constexpr std::uint8_t kOpaqueAlpha = 255;

// An OLE colour as a plain 0x00BBGGRR: a set top bit names a system colour by its low byte.
plat::COLORREF ResolveOleColor(hs::OLE_COLOR color) {
    if (color & 0x80000000u) return plat::GetSysColor(static_cast<int>(color & 255));
    return color;
}

bool HasTranslucentPixel(std::span<const std::uint8_t> bgra) {
    for (std::size_t i = 3; i < bgra.size(); i += kBytesPerPixel)
        if (bgra[i] != kOpaqueAlpha) return true;
    return false;
}

// Each pixel over the colour, to the nearest level: c * a / 255 + back * (255 - a) / 255.
void BlendOver(std::span<const std::uint8_t> bgra, plat::COLORREF back, std::uint8_t* out) {
    const std::array<std::uint32_t, 3> backBgr{(back >> 16) & 255u, (back >> 8) & 255u, back & 255u};
    for (std::size_t i = 0; i + 3 < bgra.size(); i += kBytesPerPixel) {
        const std::uint32_t a = bgra[i + 3];
        for (std::size_t c = 0; c < 3; ++c)
            out[i + c] = static_cast<std::uint8_t>((bgra[i + c] * a + backBgr[c] * (255u - a) + 127u) / 255u);
        out[i + 3] = kOpaqueAlpha;
    }
}

void FillRectWith(plat::HDC hdc, const plat::RECT& rc, plat::COLORREF color) {
    if (rc.right <= rc.left || rc.bottom <= rc.top) return;
    const plat::HBRUSH brush = plat::CreateSolidBrush(color);
    plat::FillRect(hdc, &rc, brush);
    plat::DeleteObject(brush);
}

// The container receives positions in its own coordinates, in whole units, as from the GIF control.
float ToContainerX(const hs::UserControl& uc, float xPx) {
    return std::floor(uc.ScaleX(xPx, hs::vbPixels, hs::vbContainerPosition));
}
float ToContainerY(const hs::UserControl& uc, float yPx) {
    return std::floor(uc.ScaleY(yPx, hs::vbPixels, hs::vbContainerPosition));
}

}  // namespace

// ============================== surfaces ==============================

// Rows top-down as the decoder gives them, so a frame lands in it with one copy. Made and
// deleted on the UI thread; the worker only fills its bits.
class PicturePlayer::Surface : public plat::MemorySurface {
public:
    using MemorySurface::MemorySurface;

    // None when the platform refuses one of this size.
    static std::unique_ptr<Surface> Make(std::int32_t widthPx, std::int32_t heightPx) {
        auto surface = std::make_unique<Surface>(widthPx, heightPx);
        if (!surface->Made()) return nullptr;
        return surface;
    }
};

// ============================== the ring ==============================

// The worker and the slots it fills. A slot is free (the worker's to fill), ready (composed,
// waiting in play order) or on show (the UI's): it moves free -> ready -> on show -> free, and
// only the side that holds it touches its pixels.
class PicturePlayer::FrameRing {
public:
    struct Composed {
        std::int32_t slot = 0;
        std::int32_t frameIndex = 0;  // 0-based
        bool translucent = false;
    };

    // The decoder has given frame 0 already; the bytes it reads move here with it.
    FrameRing(std::vector<std::uint8_t> bytes, std::unique_ptr<CanvasDecoder> decoder, std::vector<std::uint8_t*> slotBits,
              std::vector<std::int32_t> freeSlots, std::size_t canvasBytes)
        : bytes_(std::move(bytes)),
          decoder_(std::move(decoder)),
          slotBits_(std::move(slotBits)),
          canvasBytes_(canvasBytes),
          free_(std::move(freeSlots)),
          worker_([this] { Run(); }) {}

    // The worker is in one frame's decoding at most: that is all a stop waits for.
    ~FrameRing() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }
    FrameRing(const FrameRing&) = delete;
    FrameRing& operator=(const FrameRing&) = delete;

    // The next frame in play order, waited for; none when the worker can compose no more.
    std::optional<Composed> AwaitNext() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !ready_.empty() || finished_; });
        if (ready_.empty()) return std::nullopt;
        return ready_.front();
    }
    void TakeNext() {
        std::lock_guard lock(mutex_);
        if (!ready_.empty()) ready_.pop_front();
    }
    void Release(std::int32_t slot) {
        {
            std::lock_guard lock(mutex_);
            free_.push_back(slot);
        }
        changed_.notify_all();
    }
    void AwaitFull() {
        std::unique_lock lock(mutex_);
        // A slot released since the worker began to wait is its to take: it is not done yet.
        changed_.wait(lock, [&] { return (waitingForSlot_ && free_.empty()) || finished_; });
    }
    std::int64_t FramesComposed() const {
        std::lock_guard lock(mutex_);
        return composed_;
    }

private:
    void Run() {
        try {
            ComposeAhead();
        } catch (const std::exception&) {
            // A frame the decoder throws on ends the play there, as one it cannot decode.
        }
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        changed_.notify_all();
    }

    // A pass ends where the decoder gives no frame (its end, or a frame that does not decode);
    // the next starts over. A pass that yields no frame at all ends the work.
    void ComposeAhead() {
        while (!StopAsked()) {
            const std::int32_t index = decoder_->NextIndex();
            const std::span<const std::uint8_t> frame = decoder_->Next();
            if (frame.empty()) {
                if (index == 0) return;
                decoder_->Reset();
                continue;
            }
            CountComposed();
            const std::optional<std::int32_t> slot = AwaitFreeSlot();
            if (!slot) return;
            std::memcpy(slotBits_[static_cast<std::size_t>(*slot)], frame.data(), std::min(frame.size(), canvasBytes_));
            Publish({*slot, index, HasTranslucentPixel(frame)});
        }
    }

    bool StopAsked() {
        std::lock_guard lock(mutex_);
        return stop_;
    }
    void CountComposed() {
        std::lock_guard lock(mutex_);
        ++composed_;
    }
    std::optional<std::int32_t> AwaitFreeSlot() {
        std::unique_lock lock(mutex_);
        if (free_.empty()) {
            waitingForSlot_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return stop_ || !free_.empty(); });
            waitingForSlot_ = false;
        }
        if (stop_) return std::nullopt;
        const std::int32_t slot = free_.back();
        free_.pop_back();
        return slot;
    }
    void Publish(Composed composed) {
        {
            std::lock_guard lock(mutex_);
            ready_.push_back(composed);
        }
        changed_.notify_all();
    }

    std::vector<std::uint8_t> bytes_;
    std::unique_ptr<CanvasDecoder> decoder_;  // the worker's alone
    const std::vector<std::uint8_t*> slotBits_;
    const std::size_t canvasBytes_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::int32_t> free_;
    std::deque<Composed> ready_;
    std::int64_t composed_ = 1;  // frame 0, composed before the worker starts
    bool waitingForSlot_ = false;
    bool finished_ = false;
    bool stop_ = false;
    // Last: it starts once everything above is in place.
    std::thread worker_;
};

// ============================== playing ==============================

PicturePlayer::PicturePlayer() = default;

PicturePlayer::~PicturePlayer() {
    Clear();
    ReleaseTimer();
}

bool PicturePlayer::Play(PreparedFullColour picture) {
    Clear();
    bool playing = false;
    try {
        playing = StartPlaying(std::move(picture));
    } catch (const std::exception&) {
        // The room's error for bytes that do not decode; memory running out for a large canvas.
        playing = false;
    }
    if (!playing) Clear();
    Refresh();
    return playing;
}

// Everything before the first paint: the decoder, the ring, frame 1 in its slot, the clock.
bool PicturePlayer::StartPlaying(PreparedFullColour picture) {
    const FullColourInfo& info = picture.info;
    if (info.FrameCount() <= 0 || info.canvasWidth <= 0 || info.canvasHeight <= 0) return false;
    std::unique_ptr<CanvasDecoder> decoder = picture.Decoder(picture.bytes);
    const std::span<const std::uint8_t> first = decoder->Next();
    const std::size_t canvasBytes =
        static_cast<std::size_t>(info.canvasWidth) * static_cast<std::size_t>(info.canvasHeight) * kBytesPerPixel;
    if (first.size() != canvasBytes) return false;

    const bool firstTranslucent = HasTranslucentPixel(first);
    const std::int32_t slotCount = info.FrameCount() == 1 ? 1 : SlotsFor(info, firstTranslucent);
    for (std::int32_t i = 0; i < slotCount; ++i) {
        std::unique_ptr<Surface> slot = Surface::Make(info.canvasWidth, info.canvasHeight);
        if (!slot) return false;
        slots_.push_back(std::move(slot));
    }
    canvasWidthPx_ = info.canvasWidth;
    canvasHeightPx_ = info.canvasHeight;
    frameCount_ = info.FrameCount();
    durationsMs_ = info.durationsMs;
    drawnAlone_ = frameCount_ == 1;
    loops_ = loopsLeft_ = info.loopCount;
    std::memcpy(slots_[0]->bits(), first.data(), canvasBytes);
    ShowSlot(0, 0, firstTranslucent);
    framesTaken_ = 1;
    if (frameCount_ == 1) return true;

    std::vector<std::uint8_t*> bits;
    std::vector<std::int32_t> freeSlots;
    for (std::int32_t i = 0; i < slotCount; ++i) {
        bits.push_back(slots_[static_cast<std::size_t>(i)]->bits());
        if (i != 0) freeSlots.push_back(i);
    }
    ring_ = std::make_unique<FrameRing>(std::move(picture.bytes), std::move(decoder), std::move(bits),
                                        std::move(freeSlots), canvasBytes);
    playing_ = true;
    ArmFrameTimer(ShowMs(0));
    return true;
}

// Slots for the budget, counting every canvas of the play; see kMostCanvases. A picture that says
// it has alpha, or whose first frame has, will want its blended picture on show.
std::int32_t PicturePlayer::SlotsFor(const FullColourInfo& info, bool firstTranslucent) const {
    const std::int64_t canvasBytes = std::int64_t{info.canvasWidth} * info.canvasHeight * kBytesPerPixel;
    const std::int64_t canvases = std::min<std::int64_t>(frameMemoryBytes_ / canvasBytes, kMostCanvases);
    const std::int64_t slots = canvases - kDecoderCanvases - (info.hasAlpha || firstTranslucent ? 1 : 0);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(slots, kFewestSlots, kMostSlots));
}

void PicturePlayer::Clear() {
    playing_ = false;
    KillFrameTimer();
    ring_.reset();
    slots_.clear();
    blended_.reset();
    shownSlot_ = -1;
    shownTranslucent_ = false;
    drawnAlone_ = false;
    currentFrame_ = 0;
    frameCount_ = 0;
    canvasWidthPx_ = canvasHeightPx_ = 0;
    durationsMs_.clear();
    loopsEnded_ = false;
    framesTaken_ = 0;
}

void PicturePlayer::ShowSlot(std::int32_t slot, std::int32_t frameIndex, bool translucent) {
    shownSlot_ = slot;
    currentFrame_ = frameIndex + 1;
    shownTranslucent_ = translucent;
    UpdateBlended();
}

// The translucent frame on show over the back colour. An opaque frame goes on screen as it is.
void PicturePlayer::UpdateBlended() {
    if (!shownTranslucent_ || shownSlot_ < 0) return;
    if (!blended_) blended_ = Surface::Make(canvasWidthPx_, canvasHeightPx_);
    if (!blended_) return;
    BlendOver(ShownCanvas().bgra, ResolveOleColor(hs::UserControl::BackColor()), blended_->bits());
}

const PicturePlayer::Surface* PicturePlayer::ShownSurface() const {
    if (shownSlot_ < 0) return nullptr;
    if (shownTranslucent_) return blended_.get();
    return slots_[static_cast<std::size_t>(shownSlot_)].get();
}

PicturePlayer::Canvas PicturePlayer::ShownCanvas() const {
    if (shownSlot_ < 0) return {};
    const std::size_t bytes =
        static_cast<std::size_t>(canvasWidthPx_) * static_cast<std::size_t>(canvasHeightPx_) * kBytesPerPixel;
    return {canvasWidthPx_, canvasHeightPx_, {slots_[static_cast<std::size_t>(shownSlot_)]->bits(), bytes}};
}

PicturePlayer::RingState PicturePlayer::Ring() const {
    RingState state;
    state.slots = static_cast<std::int32_t>(slots_.size());
    state.framesComposed = ring_ ? ring_->FramesComposed() : (shownSlot_ >= 0 ? 1 : 0);
    state.framesTaken = framesTaken_;
    return state;
}

void PicturePlayer::AwaitDecodeAhead() {
    if (ring_) ring_->AwaitFull();
}

// ============================== settings ==============================

void PicturePlayer::SetStretch(std::int32_t mode) {
    if (mode < ucStretch::Unscaled || mode > ucStretch::GifSize || mode == stretchMode_) return;
    stretchMode_ = mode;
    Refresh();
}

void PicturePlayer::SetBackColor(std::int32_t bgr) {
    hs::UserControl::SetBackColor(static_cast<hs::OLE_COLOR>(bgr));
    UpdateBlended();
    Refresh();
}

void PicturePlayer::SetSpeedPercent(std::int32_t percent) { speedPercent_ = picture_rules::ClampSpeedPercent(percent); }

void PicturePlayer::SetLoops(std::int32_t count) {
    if (count < 0) return;
    loops_ = loopsLeft_ = count;
}

void PicturePlayer::Pause() {
    playing_ = false;
    KillFrameTimer();
}

void PicturePlayer::Resume() {
    if (!ring_ || playing_) return;
    playing_ = true;
    if (loopsEnded_) {
        // Another round of the loops, from frame 1 (next in play order) now.
        loopsEnded_ = false;
        loopsLeft_ = loops_;
        ShowNextFrame(false);
        return;
    }
    ArmFrameTimer(ShowMs(currentFrame_ - 1));
}

// ============================== the frame clock ==============================

std::int64_t PicturePlayer::ShowMs(std::int32_t frameIndex) const {
    if (frameIndex < 0 || static_cast<std::size_t>(frameIndex) >= durationsMs_.size())
        return picture_rules::kShortestTimerMs;
    return picture_rules::WebFrameShowMs(durationsMs_[static_cast<std::size_t>(frameIndex)], speedPercent_);
}

// The control's own window; a control whose site gives it none gets a window handle of its own.
plat::HWND PicturePlayer::TimerWindow() {
    if (const plat::HWND hwnd = hWnd(); hwnd != 0) return hwnd;
    if (ownTimerWnd_ == 0) ownTimerWnd_ = plat::CreateWindowHandle();
    return ownTimerWnd_;
}

// Armed from its own tick, the platform's timer counts from when that tick was due, not from
// when it ran (platform/timers.cpp, NextDueMs): each frame falls due when the one before fell
// due plus its time, so late ticks do not add up, and one later than a whole frame keeps to
// the times still ahead rather than hurrying frames through.
void PicturePlayer::ArmFrameTimer(std::int64_t elapseMs) {
    if (timerEntry_ == 0)
        timerEntry_ = plat::RegisterCallbackEntry(
            [this](plat::HWND, plat::UINT, plat::UINT_PTR, plat::DWORD) { FrameTimerTick(); });
    KillFrameTimer();
    timerWnd_ = TimerWindow();
    const std::int64_t waitMs = std::clamp<std::int64_t>(elapseMs, 0, std::numeric_limits<plat::UINT>::max());
    plat::SetTimer(timerWnd_, kFrameTimerId, static_cast<plat::UINT>(waitMs), timerEntry_);
}

void PicturePlayer::KillFrameTimer() {
    if (timerWnd_ != 0) plat::KillTimer(timerWnd_, kFrameTimerId);
    timerWnd_ = 0;
}

void PicturePlayer::ReleaseTimer() {
    KillFrameTimer();
    if (timerEntry_ != 0) plat::UnregisterCallbackEntry(timerEntry_);
    timerEntry_ = 0;
    if (ownTimerWnd_ != 0) plat::DestroyWindowHandle(ownTimerWnd_);
    ownTimerWnd_ = 0;
}

// The frame on show has had its time.
void PicturePlayer::FrameTimerTick() {
    KillFrameTimer();
    if (!playing_ || !ring_) return;
    ShowNextFrame(true);
}

// Puts the next frame in play order on show, waiting for it if the worker is not done with it.
// countLoops: a new pass counts against the loops. False when the clock stopped.
bool PicturePlayer::ShowNextFrame(bool countLoops) {
    // The loops are counted where the file's frames end, before the ring is touched, so the
    // last frame stays on show when they are over.
    const bool passEnds = currentFrame_ >= frameCount_;
    if (passEnds && countLoops && EndsLastLoop()) {
        StopAfterLoops();
        return false;
    }
    // A single slot is the frame on show's: the next one waits in the decoder's own canvas
    // until the slot is free.
    const bool singleSlot = slots_.size() == 1;
    if (singleSlot) ring_->Release(shownSlot_);
    const std::optional<FrameRing::Composed> next = ring_->AwaitNext();
    if (!next) {
        // Nothing decodes any more. The worker wrote into no slot: the frame on show stays.
        playing_ = false;
        return false;
    }
    ring_->TakeNext();
    if (!singleSlot) ring_->Release(shownSlot_);
    // A pass cut short (a frame that does not decode) teaches how many frames play; it does not
    // count as a loop.
    if (next->frameIndex == 0 && !passEnds) frameCount_ = currentFrame_;
    ShowSlot(next->slot, next->frameIndex, next->translucent);
    frameCount_ = std::max(frameCount_, currentFrame_);
    ++framesTaken_;
    if (frameCount_ == 1) {
        playing_ = false;  // only frame 1 decodes: a still picture
        Refresh();
        return false;
    }
    // Armed before the repaint, so that a handler it calls may pause or replace the play.
    ArmFrameTimer(ShowMs(next->frameIndex));
    Refresh();
    return true;
}

bool PicturePlayer::EndsLastLoop() {
    if (loops_ == 0) return false;
    --loopsLeft_;
    return loopsLeft_ <= 0;
}

// The last pass has shown its last frame for its time: that frame stays.
void PicturePlayer::StopAfterLoops() {
    playing_ = false;
    loopsEnded_ = true;
    loopsLeft_ = loops_;
    RaiseEvent(evLoopsEnded, {});
}

// ============================== drawing ==============================

std::int32_t PicturePlayer::ClientWidthPx() const { return Site() ? Site()->ClientWidthPx() : 0; }
std::int32_t PicturePlayer::ClientHeightPx() const { return Site() ? Site()->ClientHeightPx() : 0; }

void PicturePlayer::UserControl_Paint() {
    const plat::HDC hdc = hDC();
    if (hdc == 0) return;
    DrawOn(hdc, ClientWidthPx(), ClientHeightPx());
    if (ShownSurface() != nullptr && PaintEndsRepaint() && FrameShown) FrameShown();
}

// Every pixel of the client: the picture, and the back colour around it.
plat::RECT PicturePlayer::OpaquePaintRect() { return {0, 0, ClientWidthPx(), ClientHeightPx()}; }

void PicturePlayer::DrawShownFrame(plat::HDC hdc, std::int32_t widthPx, std::int32_t heightPx) {
    DrawOn(hdc, widthPx, heightPx);
}

// As the GIF control draws its canvas (or its one frame) at a client of this size.
void PicturePlayer::DrawOn(plat::HDC hdc, std::int32_t clientWidthPx, std::int32_t clientHeightPx) {
    const Surface* shown = ShownSurface();
    if (shown == nullptr || clientWidthPx <= 0 || clientHeightPx <= 0) {
        FillAround(hdc, {}, clientWidthPx, clientHeightPx);
        return;
    }
    const picture_rules::StretchFactors factors =
        picture_rules::FactorsFor(stretchMode_, canvasWidthPx_, canvasHeightPx_, clientWidthPx, clientHeightPx);
    const picture_rules::Block block =
        drawnAlone_
            ? picture_rules::FrameAloneBlock(factors, canvasWidthPx_, canvasHeightPx_)
            : picture_rules::CanvasBlock(factors, canvasWidthPx_, canvasHeightPx_, clientWidthPx, clientHeightPx);
    FillAround(hdc, block, clientWidthPx, clientHeightPx);
    if (!factors.Stretches()) {
        plat::BitBlt(hdc, block.x, block.y, block.width, block.height, shown->dc(), 0, 0, plat::SRCCOPY);
        return;
    }
    const int oldMode = plat::SetStretchBltMode(hdc, plat::HALFTONE);
    plat::POINT oldOrigin;
    plat::SetBrushOrgEx(hdc, 0, 0, &oldOrigin);
    plat::StretchBlt(hdc, block.x, block.y, block.width, block.height, shown->dc(), 0, 0, canvasWidthPx_,
                     canvasHeightPx_, plat::SRCCOPY);
    plat::SetStretchBltMode(hdc, oldMode);
    plat::SetBrushOrgEx(hdc, oldOrigin.x, oldOrigin.y, nullptr);
}

// The back colour on what the picture (a block at the client's top-left corner) leaves.
void PicturePlayer::FillAround(plat::HDC hdc, const picture_rules::Block& picture, std::int32_t clientWidthPx,
                               std::int32_t clientHeightPx) const {
    const plat::COLORREF back = ResolveOleColor(hs::UserControl::BackColor());
    const std::int32_t right = std::clamp(picture.width, 0, std::max(clientWidthPx, 0));
    const std::int32_t bottom = std::clamp(picture.height, 0, std::max(clientHeightPx, 0));
    FillRectWith(hdc, {right, 0, clientWidthPx, clientHeightPx}, back);
    FillRectWith(hdc, {0, bottom, right, clientHeightPx}, back);
}

// ============================== lifecycle and events ==============================

void PicturePlayer::UserControl_Initialize() { SetScaleMode(hs::vbPixels); }

void PicturePlayer::UserControl_Terminate() {
    Clear();
    ReleaseTimer();
}

void PicturePlayer::UserControl_Resize() { Refresh(); }

void PicturePlayer::UserControl_Click() { RaiseEvent(evClick, {}); }

void PicturePlayer::RaiseMouseEvent(int index, std::int16_t Button, std::int16_t Shift, float X, float Y) {
    hs::Variant args[] = {hs::Variant::Integer(Button), hs::Variant::Integer(Shift),
                          hs::Variant::Single(ToContainerX(*this, X)), hs::Variant::Single(ToContainerY(*this, Y))};
    RaiseEvent(index, args);
}

void PicturePlayer::UserControl_MouseDown(std::int16_t Button, std::int16_t Shift, float X, float Y) {
    RaiseMouseEvent(evMouseDown, Button, Shift, X, Y);
}

void PicturePlayer::UserControl_MouseMove(std::int16_t Button, std::int16_t Shift, float X, float Y) {
    RaiseMouseEvent(evMouseMove, Button, Shift, X, Y);
}

void PicturePlayer::UserControl_MouseUp(std::int16_t Button, std::int16_t Shift, float X, float Y) {
    RaiseMouseEvent(evMouseUp, Button, Shift, X, Y);
}
