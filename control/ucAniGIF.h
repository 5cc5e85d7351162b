// ucAniGIF: the animated GIF control.
//
// One class; one source file per area (model, persistence, parser, loading, extraction,
// composition, drawing, damage, palette, clock, callback, encoder). Members and procedures keep
// their published names. Host value widths are kept: Integer = int16_t, Long = int32_t,
// Boolean = bool (the engine's -1/0 only matters where it is persisted or raised).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "control/modes.h"
#include "control/picture_rules.h"
#include "host_services/forms/user_control.h"
#include "host_services/values/host_array.h"
#include "host_services/values/property_bag.h"
#include "platform/gdi.h"
#include "platform/picture.h"
#include "platform/timers.h"

namespace gif {
struct GifIndex;
}
namespace framestore {
class FrameStore;
struct GifFile;
}
namespace stripdecode {
class BackgroundFrames;
struct FrameJob;
}
struct PreparedGif;

// One record per frame. Field order and widths are part of the frame table's contract.
struct FrameInfo {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t Delay = 0;       // milliseconds
    std::int32_t TableIndex = 0;  // 0 = global table, n = n-th local table
    std::int32_t Offset = 0;      // stream position of the frame's first byte
    std::int32_t StripX = 0;      // where its pixels lie in the frame strip, once extracted
    std::uint8_t TransIndex = 0;
    std::uint8_t TransFlag = 0;
    std::uint8_t Disposal = 0;
};

// Where one image's bytes lie in m_GifData (1-based positions).
struct FrameSpan {
    std::int32_t Length = 0;
    std::int32_t Start = 0;
};

// Event indices, in declaration order.
enum ucAniGIFEvent : int {
    evClick = 1,
    evMouseDown = 2,
    evMouseUp = 3,
    evMouseMove = 4,
    evLoopsEnded = 5,
    evFrameChanged = 6,
    evRemoteLoadComplete = 7,
    evRemoteLoadFailure = 8,
};

// The published interface, kept as data for property browsers and tools.
struct MemberParam {
    const char* name;
    const char* type;
    bool byRef;
};
struct MemberInfo {
    const char* name;
    const char* kind;  // "get", "let", "set", "method"
    std::vector<MemberParam> params;
    const char* result;       // "" for none
    const char* description;  // "" for none
    std::int32_t dispid;
    const char* propertyPage = "";  // the design tools' page for editing it; "" for none
};
struct EventInfo {
    int index;
    const char* name;
    std::vector<MemberParam> params;
    const char* description;
};
const std::vector<MemberInfo>& ucAniGIFMembers();
const std::vector<EventInfo>& ucAniGIFEvents();
constexpr std::int32_t DISPID_ENABLED = -514;

class ucAniGIF : public hs::UserControl {
public:
    static constexpr const char* kClassName = "ucAniGIF";
    static constexpr const char* kProgId = "Quillmere.ucAniGIF";

    ucAniGIF();
    ~ucAniGIF() override;

    // ================= public interface (model.cpp unless noted) =================
    // AnimatedGIF: let/set on a design surface (persistence.cpp); get (encoder.cpp).
    void AnimatedGIF(plat::PicturePtr aGif);  // let
    void SetAnimatedGIF(plat::PicturePtr aGif);
    plat::PicturePtr AnimatedGIF();

    std::int32_t CurrentFrame() const;
    void AutoSize(bool newValue);  // drawing.cpp
    bool AutoSize() const;
    void Enabled(bool Enable);  // clock.cpp
    bool Enabled() const;
    void FrameCount(std::int32_t nrFrames);
    std::int32_t FrameCount() const;
    std::int32_t ActualWidth() const;
    std::int32_t ActualHeight() const;
    void Stretch(std::int32_t newScale);  // drawing.cpp
    std::int32_t Stretch() const;
    void MinFrameDelay(std::int32_t Delay);  // clock.cpp
    std::int32_t MinFrameDelay() const;
    void Loops(std::int32_t Count);  // clock.cpp
    std::int32_t Loops() const;
    std::int32_t LoopsRemaining() const;
    void Mirrored(std::int32_t MirrorStyle);  // drawing.cpp
    std::int32_t Mirrored() const;
    void Action(std::int32_t Act);  // clock.cpp
    std::int32_t Action() const;
    void DelayAnimation(std::int32_t Mode);  // clock.cpp
    std::int32_t DelayAnimation() const;
    void MouseIcon(plat::PicturePtr MousePic);  // let
    void SetMouseIcon(plat::PicturePtr MousePic);
    plat::PicturePtr MouseIcon() const;
    void MousePointer(std::int32_t Pointer);
    std::int32_t MousePointer() const;
    void OffsetX(std::int32_t NewOffset);  // drawing.cpp
    std::int32_t OffsetX() const;
    void OffsetY(std::int32_t NewOffset);  // drawing.cpp
    std::int32_t OffsetY() const;
    std::int32_t BackColor() const;
    void BackColor(std::int32_t Color);  // drawing.cpp
    std::int32_t BackStyle() const;
    void BackStyle(std::int32_t newStyle);  // drawing.cpp
    void SteppedDelay(std::int32_t newDelay);  // clock.cpp
    std::int32_t SteppedDelay() const;

    bool LoadAnimatedGIF_File(const std::string& FileName);  // loading.cpp (UTF-8 name)
    void LoadAnimatedGIF_Remote(const std::string& RemotePath);  // loading.cpp
    bool LoadAnimatedGIF_Array(const hs::ByteArray& Bytes);  // loading.cpp
    // Whether LoadAnimatedGIF_Array of these bytes succeeds in a live program, told from the
    // stream's index without building a frame: a frame whose pixels do not decode never fails
    // a load (it is drawn black), while surfaces too large for the frames do. Only memory
    // running out during the load itself can still refuse what this accepts. Touches no
    // control or handle, so a host may ask from any thread before the load.
    static bool ArrayWouldLoad(std::span<const std::uint8_t> bytes);  // loading.cpp
    // Why a GIF whose frames can be read does not load for its sizes (a logical screen too
    // large for the canvas), in words for the user; empty when its sizes are no reason.
    static std::string SizeRefusal(std::span<const std::uint8_t> bytes);  // loading.cpp
    // The same two answers for a GIF already indexed (control/prepared_gif.h).
    static bool PreparedWouldLoad(const PreparedGif& gif);         // loading.cpp
    static std::string PreparedSizeRefusal(const PreparedGif& gif);  // loading.cpp
    // A GIF indexed from its file without its bytes, whose frames a live control with
    // `frameMemoryBytes` would hold in one strip, gets its bytes read now, on the caller's
    // thread (one that a stop can cut short), instead of on the UI thread during the load.
    // Anything else is left as it is.
    static void ReadHeldBytes(PreparedGif& gif, std::int64_t frameMemoryBytes,
                              std::stop_token stop = {});  // loading.cpp
    // Loads a GIF read and indexed beforehand as LoadAnimatedGIF_File loads its file (or
    // LoadAnimatedGIF_Array its bytes, when it came from no file), without a second read or
    // index. The bytes move into the control. A GIF indexed from its file without its bytes
    // (PreparedGif::IndexFile) has them read here, unless a store will play it from the file.
    bool LoadPreparedGif(PreparedGif&& gif);  // loading.cpp

    // The memory the decoded frames of a live animation may take (not a published property).
    // A GIF whose frames side by side need more is played from a store that decodes each
    // frame when it is due, in a strip of a few frames; a GIF within it loads as before. It
    // counts for the next load. The store never goes below two slots, so frames larger than
    // half the budget still play.
    static constexpr std::int64_t kDefaultFrameMemoryBytes = picture_rules::kDefaultFrameMemoryBytes;
    void SetFrameMemoryBudget(std::int64_t bytes) { m_FrameMemoryBytes = bytes < 0 ? 0 : bytes; }
    std::int64_t FrameMemoryBudget() const { return m_FrameMemoryBytes; }
    // How long a frame shows (not published properties; they count from the next frame on).
    // The control's own timing floors each frame's delay at MinFrameDelay. Web timing shows a
    // frame for its delay, as browsers do, which take a delay below 2 hundredths of a second
    // (0 being common in GIFs made for the web) for 10 hundredths. SteppedDelay, when set,
    // overrides both.
    enum class FrameTiming { MinFrameDelayFloor, Web };
    void SetFrameTiming(FrameTiming timing) { m_FrameTiming = timing; }
    FrameTiming GetFrameTiming() const { return m_FrameTiming; }
    // Frames come this many percent as fast as the timing says, from kSlowestSpeed to
    // kFastestSpeed (clamped); a stepped delay is not scaled. No frame shows for less than
    // the timers' own minimum of 10 ms.
    static constexpr std::int32_t kSlowestSpeed = picture_rules::kSlowestSpeedPercent;
    static constexpr std::int32_t kFastestSpeed = picture_rules::kFastestSpeedPercent;
    void SetSpeedPercent(std::int32_t percent);  // clock.cpp
    std::int32_t SpeedPercent() const { return m_SpeedPercent; }
    // Whether the frames of the GIF loaded are held by a store (for tools and tests).
    bool UsesFrameStore() const { return m_Store != nullptr; }
    // A live load shows frame 1 while the other frames may still be decoding; the control
    // waits for them itself wherever it needs them. Blocks until every frame is in the strip,
    // or, with a store, until its worker is done with the frame it was reading, for hosts
    // and tests that read the strip or change the file.
    void WaitForFrames();  // extraction.cpp
    // Whether frames of the load are still being decoded off the UI thread (for tests).
    bool DecodingFrames() const { return m_BackgroundFrames != nullptr; }
    template <class T>
    bool LoadAnimatedGIF_Array(const hs::HostArray<T>& Bytes) {
        return LoadAnimatedGIF_ArrayRaw(Bytes.IsDimensioned(), Bytes.Dims(),
                                        Bytes.IsDimensioned() ? Bytes.Count(1) : 0,
                                        Bytes.Dims() == 2 ? Bytes.Count(2) : 1, sizeof(T),
                                        Bytes.data());
    }
    bool GetPalette(std::int32_t FrameIndex, hs::LongArray& paletteEntries);  // palette.cpp
    bool SetPalette(std::int32_t FrameIndex, hs::LongArray& paletteEntries);  // palette.cpp
    void Refresh();                                                            // drawing.cpp
    bool CacheColorTables();                                                   // palette.cpp
    bool RestoreColorTables(bool bReleaseCache);                               // palette.cpp

    // ================= host lifecycle and events =================
    void UserControl_Initialize() override;                     // model.cpp
    void UserControl_ReadProperties(hs::PropertyBag& PropBag) override;   // persistence.cpp
    void UserControl_WriteProperties(hs::PropertyBag& PropBag) override;  // persistence.cpp
    void UserControl_Show() override;                           // model.cpp
    void UserControl_Hide() override;                           // model.cpp
    void UserControl_Terminate() override;                      // model.cpp
    void UserControl_Resize() override;                         // drawing.cpp
    void UserControl_Paint() override;                          // drawing.cpp
    plat::RECT OpaquePaintRect() override;                      // drawing.cpp
    void UserControl_Click() override;                          // drawing.cpp
    void UserControl_MouseDown(std::int16_t Button, std::int16_t Shift, float X, float Y) override;
    void UserControl_MouseMove(std::int16_t Button, std::int16_t Shift, float X, float Y) override;
    void UserControl_MouseUp(std::int16_t Button, std::int16_t Shift, float X, float Y) override;
    void UserControl_HitTest(float X, float Y, int& HitResult) override;  // drawing.cpp
    void UserControl_AsyncReadComplete(hs::AsyncProperty& AsyncProp) override;  // loading.cpp
    void UserControl_AsyncReadProgress(hs::AsyncProperty& AsyncProp) override;  // loading.cpp

    // ================= read-only views for tools and tests =================
    const hs::HostArray<FrameInfo>& Frames() const { return m_Frames; }
    std::int32_t GifWidth() const { return m_GifWidth; }
    std::int32_t GifHeight() const { return m_GifHeight; }
    std::int32_t TableCount() const { return m_TableCount; }
    // Table t is column t: entries 0..255 its colours (0x00RRGGBB), this entry its count.
    static constexpr std::int32_t kColorCountEntry = 256;
    const hs::LongArray& ColorTables() const { return m_ColorTables; }
    const hs::HostArray<FrameSpan>& Spans() const { return m_Spans; }
    const hs::ByteArray& GifData() const { return m_GifData; }
    plat::HDC FrameDC() const { return m_FrameDC; }
    plat::HBITMAP FrameDib() const { return m_FrameDib; }
    const std::uint8_t* FrameBits() const { return static_cast<const std::uint8_t*>(m_FrameBits); }
    plat::HDC CanvasDC() const { return m_CanvasDC; }
    plat::HBITMAP CanvasDib() const { return m_CanvasDib; }
    const std::uint8_t* CanvasBits() const { return static_cast<const std::uint8_t*>(m_CanvasBits); }
    plat::HBITMAP MaskDib() const { return m_MaskDib; }
    const std::uint8_t* MaskBits() const { return static_cast<const std::uint8_t*>(m_MaskBits); }
    float ScaleFactorX() const { return m_ScaleX; }
    float ScaleFactorY() const { return m_ScaleY; }
    std::int32_t RawMirror() const { return m_Mirror; }
    std::int32_t RawStretchMode() const { return m_StretchMode; }
    std::int16_t LoopsLeft() const { return m_LoopsLeft; }
    bool HasCallbackThunk() const { return m_CallbackThunk != 0; }
    bool CacheHeld() const { return m_CacheFlag != 0; }

private:
    // ---------------- parser.cpp ----------------
    // The stream's index (gif/index.h) copied into the members.
    // `indexed`, when given, is the index of m_GifData made beforehand, taken instead of a parse.
    std::int32_t ReadGifFile(gif::GifIndex* indexed = nullptr);
    // "GIF87a" or "GIF89a" in any letter case (the parser and the remote loader test it).
    static bool IsGifSignature(std::span<const std::uint8_t> bytes);

    // ---------------- loading.cpp ----------------
    friend class LoaderProbe;  // tests: the private helpers of the loaders
    std::int32_t LoadGifData(gif::GifIndex* indexed = nullptr);
    void ClearGif();
    bool IsUserMode() const;
    void CopyBagBytes(const hs::ByteArray& abSource, std::int32_t nFirst);
    bool LoadAnimatedGIF_ArrayRaw(bool hasStorage, int dims, long count1, long count2,
                                  std::size_t elementSize, const void* data);

    // ---------------- extraction.cpp ----------------
    bool BuildFrames(bool& bFirstPass);
    bool CreateCanvas(bool& bMask);
    plat::PicturePtr PictureFromBytes(const std::vector<std::uint8_t>& abData, std::int32_t nLength);
    bool BuildFirstPass(bool& bFirstPass);
    bool BuildRemainingFrames(bool inBackground);
    // Whether the strip (or store) and the canvas that BuildFirstPass makes for this index in
    // a live program are within the size a surface may have.
    // Empty when they are; else why not, in words for the user.
    static std::string SurfacesRefusal(const gif::GifIndex& index);
    // The bytes of the GIF a live load needs in memory: only its header when a store will
    // read its frames back from the file, else all `fileBytes`.
    std::int64_t BytesToHold(const gif::GifIndex& index, std::int64_t fileBytes) const;
    static std::int64_t LiveBytesToHold(const gif::GifIndex& index, std::int64_t fileBytes, std::int64_t frameMemoryBytes);
    bool ReadPreparedBytes(PreparedGif& gif);
    bool StartFrameStore(std::int32_t slots, std::int32_t slotWidthPx, std::int32_t heightPx);
    bool PlaceFrame(std::int32_t nFrame, std::int32_t keep);
    void PrefetchNextFrame(std::int32_t nFrame);
    bool CreateFrameStrip(std::int64_t nWidth, std::int32_t nHeight);
    void BuildFrame(std::int32_t nFrame);
    std::vector<stripdecode::FrameJob> PlaceFrameJobs(std::int32_t nFirst, std::int32_t nLast);
    void CollectFrameJob(stripdecode::BackgroundFrames& frames, stripdecode::FrameJob& job);
    void StartBackgroundFrames(std::int32_t nFirst, std::int32_t nLast, std::size_t nThreads,
                               std::size_t nStreamBytes);
    void AwaitFrame(std::int32_t nFrame);
    void AwaitFrames();
    bool RenderFrameStream(const FrameInfo& frame, std::span<const std::uint8_t> stream);
    void ClearFrameArea(const FrameInfo& frame);
    void FinishExtraction();

    // Where a blit puts its source on the target, in target pixels.
    struct Block {
        std::int32_t x = 0, y = 0, width = 0, height = 0;
    };
    // What BlitToControl copies: frame n from the strip, or the composed canvas.
    struct BlitSource {
        bool canvas = false;
        std::int32_t frame = 0;
        static BlitSource Frame(std::int32_t n) { return {false, n}; }
        static BlitSource Canvas() { return {true, 0}; }
    };
    struct StretchFactors {
        float x = 1.0f, y = 1.0f;
        bool Stretches() const { return x != 1.0f || y != 1.0f; }
    };

    // ---------------- composition.cpp ----------------
    static std::int32_t ScanlineBytes(std::uint8_t nBits, std::int32_t nWidth);
    void ComposeFrame(std::int32_t& nFrame, bool& bDispose, std::vector<std::uint8_t>& abMaskSave,
                      std::vector<std::uint8_t>& abCanvasSave);
    // The frame case of BlitToControl.
    void DrawFrame(std::int32_t nFrame, plat::HDC hTargetDC, bool bStretch, Block dest);
    // Composition's drawing of the frame onto the canvas, at its place, unscaled.
    void DrawFrameOnCanvas(std::int32_t nFrame);

    // ---------------- drawing.cpp ----------------
    bool RenderFrame(std::int32_t& nFrame, plat::HDC& hTargetDC);
    // Where RenderFrame puts the canvas on the control: from the offsets over the client area.
    Block CanvasBlock() const;
    void ApplyHeldDisposal();
    void BlitToControl(BlitSource source, plat::HDC hTargetDC, StretchFactors scale, Block dest);
    Block FrameBlock(const FrameInfo& frame, StretchFactors scale) const;
    void ApplyMirror(std::int32_t& nStyle, bool& bFirstOnly, bool& bWithCanvas);
    void ComputeScale(std::int32_t& nOutWidth, std::int32_t& nOutHeight);
    StretchFactors FactorsFor(std::int32_t clientWidthPx, std::int32_t clientHeightPx) const;

    // ---------------- damage.cpp ----------------
    // Everything but the canvas that the pixels a paint of the canvas leaves depend on.
    struct PaintGeometry {
        std::int32_t clientWidthPx = 0, clientHeightPx = 0, offsetX = 0, offsetY = 0;
        float scaleX = 0, scaleY = 0;
        hs::OLE_COLOR backColor = 0;
        std::int32_t backStyle = 0, surfaceBackStyle = 0, mirror = 0, gifWidth = 0, gifHeight = 0;
        bool windowed = false;
        plat::HBITMAP canvas = 0, mask = 0;
        bool operator==(const PaintGeometry&) const = default;
    };
    PaintGeometry CurrentPaintGeometry() const;
    // The frame timer's repaint: of the parts of the control that the frame now current
    // changes, where they are known, else of all of it.
    void RefreshFrameChange();
    // The canvas pixels the composition of nFrame after the one composed last changes, as a
    // few rectangles; none when that is not known (a reset, no canvas, a frame not in view).
    std::optional<std::vector<plat::RECT>> CanvasChangeOf(std::int32_t nFrame);
    // Canvas rectangles as the control pixels the canvas's paint draws from them, cut to the
    // client area, in disjoint bands from top to bottom.
    std::vector<plat::RECT> ControlPartsOf(const std::vector<plat::RECT>& canvasParts) const;
    // Tells `add` each canvas row the frame draws on and the columns [left, right) it may draw
    // there: all of its rectangle, or with transparency, from its first pixel that is not the
    // transparent index to its last. False when the frame's pixels cannot be read.
    bool ForEachDrawnRow(const FrameInfo& frame,
                         const std::function<void(std::int32_t y, std::int32_t left, std::int32_t right)>& add);
    // The canvas rectangles, a few, outside which the frame draws nothing; none when the
    // frame's pixels cannot be read.
    std::optional<std::vector<plat::RECT>> DrawnRunsOf(const FrameInfo& frame);
    // RenderFrame's notes: what it composed, and which part of the control each band painted.
    void NoteComposed(std::int32_t nFrame, const FrameInfo& frame);
    void NotePaintedBand(plat::HDC hTargetDC);

public:
    // For tools that record the composition: called by RenderFrame once the canvas holds
    // frame nFrame as shown, before the frame's disposal is applied to it; once per repaint.
    std::function<void(std::int32_t nFrame)> FrameComposed;
    // For hosts that show the animation again elsewhere: called at the end of each repaint
    // that drew frame nFrame, while DrawShownFrame can still draw it.
    std::function<void(std::int32_t nFrame)> FrameShown;
    // Draws the frame on show into `hdc` as this control would at a client of widthPx x
    // heightPx pixels (its Stretch mode, offsets and back colour), from the frames decoded
    // once. Only while FrameShown runs: then the canvas holds the frame as shown.
    void DrawShownFrame(plat::HDC hdc, std::int32_t widthPx, std::int32_t heightPx);

private:

    // ---------------- model.cpp: raising events ----------------
    void RaiseClick();
    void RaiseMouseEvent(int index, std::int16_t& Button, std::int16_t& Shift, float& X, float& Y);
    void RaiseLoopsEnded();
    void RaiseFrameChanged(std::int32_t FrameIndex, bool& viaTimer);
    void RaiseRemoteLoadComplete(float gifWidth, float gifHeight, bool& Cancel);
    void RaiseRemoteLoadFailure();

    // ---------------- encoder.cpp ----------------
    plat::PicturePtr MakeGifPicture(std::int32_t FrameIndex);
    // The stream itself comes from gif/frame_encoder.h, the LZW loop and WriteGifCode (the
    // bit packer) from gif/lzw.h, both free of the control's state.

    // ---------------- callback.cpp ----------------
    plat::TIMERPROC CreateCallbackThunk(std::int32_t nOrdinal, std::int32_t nParamCount,
                                        std::int32_t nThunkNo, ucAniGIF* oTarget, bool bDesignCheck);
    void ReleaseCallbackThunk();
    using CallbackMethod = std::int32_t (ucAniGIF::*)(plat::HWND, plat::UINT, plat::UINT_PTR, plat::DWORD);
    static CallbackMethod FindMethodAddress(const ucAniGIF* oTarget, std::int32_t nOrdinal);
    plat::HWND TimerWindow();
    friend class FrameClockTestAccess;  // tests reach the routing failures and extraction buffers

    // ---------------- clock.cpp ----------------
    bool SetFrameTimer(bool bStart, bool bDelayedBuild = false);
    std::int64_t TimedDelay(std::int32_t nFrame) const;
    plat::UINT FrameElapse(std::int32_t nFrame) const;
    void StopAndShowFirstFrame();
    static std::int16_t LoopsLeftFor(std::int32_t nLoops);
    // The frame timer's tick: reached through the callback entry of this instance.
    std::int32_t FrameTimerTick(plat::HWND hWnd, plat::UINT uMsg, plat::UINT_PTR idEvent,
                                plat::DWORD dwTime);

    // ================= members, in declaration order =================
    plat::TIMERPROC m_CallbackThunk = 0;  // the callback-table entry block; 0 when none
    std::int32_t m_OffsetX = 0;
    std::int32_t m_OffsetY = 0;
    std::int32_t m_BackStyle = 0;
    std::int16_t m_MinFrameDelay = 0;
    std::int16_t m_LoopsLeft = 0;
    std::int32_t m_Action = 0;
    std::int32_t m_StretchMode = 0;
    std::int32_t m_CurrentFrame = 0;
    std::int32_t m_DelayFlags = 0;
    std::int32_t m_Mirror = 0;
    std::int32_t m_SteppedDelay = 0;
    bool m_Windowed = false;
    plat::HDC m_FrameDC = 0;
    plat::HBITMAP m_FrameDib = 0;
    void* m_FrameBits = nullptr;
    plat::HGDIOBJ m_FrameOldBmp = 0;
    plat::HDC m_CanvasDC = 0;
    plat::HBITMAP m_CanvasDib = 0;
    void* m_CanvasBits = nullptr;
    plat::HGDIOBJ m_CanvasOldBmp = 0;
    plat::HBITMAP m_MaskDib = 0;
    void* m_MaskBits = nullptr;
    // A repaint that comes in bands composes its frame in the first band and applies the
    // frame's disposal after the last; the disposal waits here in between. m_BandedFrame is
    // the frame such a repaint composed while more of its bands are to come.
    struct HeldDisposal {
        std::int32_t frame = 0;  // 0: none
        std::vector<std::uint8_t> maskSave;
        std::vector<std::uint8_t> canvasSave;
    };
    HeldDisposal m_HeldDisposal;
    std::int32_t m_BandedFrame = 0;
    // What the screen shows of the canvas, so that the next frame repaints only what it
    // changes (damage.cpp): the frame composed last and what its disposal changes, and
    // whether every pixel of the control shows that composition under `geometry`.
    struct ShownCanvas {
        std::int32_t composedFrame = 0;  // 0: unknown
        plat::RECT disposal{};           // canvas pixels
        bool whole = false;
        PaintGeometry geometry;
        std::int64_t paintedPx = 0;  // of the repaint under way, its bands being disjoint
    };
    ShownCanvas m_Shown;
    std::int32_t m_GifWidth = 0;
    std::int32_t m_GifHeight = 0;
    bool m_Resizing = false;  // a resize of our own is under way
    std::int32_t m_Loops = 0;
    float m_ScaleX = 0;
    float m_ScaleY = 0;
    hs::HostArray<FrameInfo> m_Frames;  // 1..F
    std::int32_t m_TableCount = 0;
    hs::LongArray m_ColorTables;  // (entry 0..256, table 0..T): tables contiguous
    hs::LongArray m_MaskPalette;  // 0..255
    hs::HostArray<FrameSpan> m_Spans;  // 1..S
    std::vector<std::uint8_t> m_FrameStream;  // position p is element p - 1
    hs::ByteArray m_GifData;  // 1..N, or not dimensioned (absent)
    std::int32_t m_CacheFlag = 0;
    hs::LongArray m_CachedTables;
    plat::HWND m_TimerWnd = 0;
    plat::UINT_PTR m_TimerEventId = 0;
    plat::TIMERPROC m_CallbackEntry = 0;

    // Stands in for the instance address as the frame timer's id (the delayed-build
    // timer uses an id derived from it): unique per instance for the life of the process.
    plat::UINT_PTR m_InstanceTimerId = 0;
    // A window of the control's own for its timers, made only when the site has none.
    plat::HWND m_OwnTimerWnd = 0;

    std::int64_t m_FrameMemoryBytes = kDefaultFrameMemoryBytes;
    FrameTiming m_FrameTiming = FrameTiming::MinFrameDelayFloor;
    std::int32_t m_SpeedPercent = 100;
    // The file m_GifData was read from, while a file load runs: a store reads frames back from it.
    std::unique_ptr<framestore::GifFile> m_SourceFile;
    // m_GifData holds only the head of that file, as its store needs no more.
    bool m_GifDataIsHead = false;
    // The frames of a GIF larger than m_FrameMemoryBytes; none while the strip holds them all.
    std::unique_ptr<framestore::FrameStore> m_Store;
    // Frames still decoding into the strip while frame 1 is on show; see AwaitFrame.
    // Last: its workers are joined before the strip and everything else they use goes.
    std::unique_ptr<stripdecode::BackgroundFrames> m_BackgroundFrames;
};
