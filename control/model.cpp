// The control object: construction, the simple property procedures, the lifecycle
// handlers, raising events, and the published interface kept as data.
#include <atomic>
#include <cmath>

#include "control/background_frames.h"
#include "control/control_internal.h"
#include "control/frame_store.h"
#include "control/ucAniGIF.h"
#include "host_services/values/runtime_error.h"

namespace {

// Frame timers are keyed by window and id; the control's window may be shared with other
// timers, so ids start well above the small numbers forms use. Each instance owns two
// ids: its own for the frame timer and the next one for the delayed build.
plat::UINT_PTR NextInstanceTimerId() {
    // fetch_add returns the value from before the addition, so the first instance gets 0x10000
    // (and with it 0x10001), the second 0x10002, and so on. The step of 2 must stay in line with
    // the number of ids an instance uses. Being atomic, the counter hands out distinct pairs even
    // when controls are created on different threads.
    static std::atomic<plat::UINT_PTR> next{0x10000};
    return next.fetch_add(2);
}

// The largest value a Long can hold. LoopsRemaining returns it when looping has no end, because 0
// there already means that nothing is left to play.
constexpr std::int32_t kEndlessLoopsLeft = 2147483647;
// The high bit marks an OLE_COLOR as a system colour index instead of an RGB value, so the colour
// follows the user's desktop scheme.
constexpr hs::OLE_COLOR kWindowFrameColour = 0x80000006;

}  // namespace

// Only the timer id is fixed at construction. The working defaults are set later, in
// UserControl_Initialize.
ucAniGIF::ucAniGIF() : m_InstanceTimerId(NextInstanceTimerId()) {}

// The container runs Terminate before it lets go of a control; one destroyed without it
// (a bare object in a tool) still must not leave a timer or surfaces behind.
ucAniGIF::~ucAniGIF() {
    // One leftover of any kind is enough to need the teardown: a running timer, a drawing surface,
    // the mask bitmap, the GIF bytes or the callback thunk. A new kind of resource held by the
    // control has to be added to this test, or a bare object holding only that would skip its
    // release.
    const bool holdsSomething = m_TimerEventId != 0 || m_FrameDC != 0 || m_CanvasDC != 0 || m_MaskDib != 0 ||
                                m_GifData.IsDimensioned() || m_CallbackThunk != 0;
    if (!holdsSomething) return;
    // Destructors are noexcept by default, so an exception leaving this body would end the whole
    // process.
    try {
        UserControl_Terminate();
    } catch (...) {
        // Nothing can be reported from a destructor.
    }
}

// ---------------- simple property procedures ----------------

std::int32_t ucAniGIF::CurrentFrame() const { return m_CurrentFrame; }

// AutoSize has no field of its own. It is one bit inside m_StretchMode, which Stretch() masks out
// again, so code that writes m_StretchMode must take care of both parts.
bool ucAniGIF::AutoSize() const { return (m_StretchMode & ucStretch::AutoSizeFlag) != 0; }

// The qualified name reaches the base class. Without it the call would resolve to this same method
// and recurse without end. The other getters that forward to hs::UserControl depend on the same
// thing.
bool ucAniGIF::Enabled() const { return hs::UserControl::Enabled(); }

// The frame count follows from the GIF; assigning it is accepted and ignored so that
// property browsers can write back what they read.
void ucAniGIF::FrameCount(std::int32_t /*nrFrames*/) {}

// A current frame of 0 stands for "no frame", and it is tested before the array is asked for its
// bound. The upper bound serves directly as the count, so frames are numbered from 1: an upper
// bound of 12 means 12 frames.
std::int32_t ucAniGIF::FrameCount() const {
    if (m_CurrentFrame == 0) return 0;
    return static_cast<std::int32_t>(m_Frames.UBound());
}

// The result is in the container's units, not in pixels, and fractions are dropped. For a
// container measuring in points at 96 dpi, a GIF 101 pixels wide gives 75.75, which is returned as
// 75.
std::int32_t ucAniGIF::ActualWidth() const {
    return static_cast<std::int32_t>(
        std::floor(ScaleX(static_cast<float>(m_GifWidth), hs::vbPixels, hs::vbContainerSize)));
}

// Converted with ScaleY and not ScaleX, because horizontal and vertical units can differ in a
// container.
std::int32_t ucAniGIF::ActualHeight() const {
    return static_cast<std::int32_t>(
        std::floor(ScaleY(static_cast<float>(m_GifHeight), hs::vbPixels, hs::vbContainerSize)));
}

// The AutoSize bit is stripped so that callers see only the scaling mode.
std::int32_t ucAniGIF::Stretch() const { return m_StretchMode & ~ucStretch::AutoSizeFlag; }

std::int32_t ucAniGIF::MinFrameDelay() const { return m_MinFrameDelay; }

std::int32_t ucAniGIF::Loops() const { return m_Loops; }

// The order of the tests matters. Without a frame the answer is 0 even for an endless GIF; next, a
// Loops setting of 0 means endless and yields the largest Long; only a finite setting makes
// m_LoopsLeft meaningful.
std::int32_t ucAniGIF::LoopsRemaining() const {
    if (m_CurrentFrame == 0) return 0;
    if (m_Loops == 0) return kEndlessLoopsLeft;
    return m_LoopsLeft;
}

// The flag about the first frame is internal bookkeeping kept in the same field, so it is masked
// out before the mirror style is handed to callers.
std::int32_t ucAniGIF::Mirrored() const { return m_Mirror & ~ucMirror::FirstFrameMirroredFlag; }

// The stored state is expressed in ucAnimation values, while the assigning overload is given
// ucAction commands, as in UserControl_Hide. Compare m_Action with the former only.
std::int32_t ucAniGIF::Action() const { return m_Action; }

std::int32_t ucAniGIF::DelayAnimation() const { return m_DelayFlags; }

plat::PicturePtr ucAniGIF::MouseIcon() const { return hs::UserControl::MouseIcon(); }

void ucAniGIF::MouseIcon(plat::PicturePtr MousePic) {
    SetMouseIcon(MousePic);
    PropertyChanged("MouseIcon");
}

// A new icon does not switch the pointer to it: the container picks the custom pointer
// through MousePointer. Removing the icon falls back to the default pointer.
void ucAniGIF::SetMouseIcon(plat::PicturePtr MousePic) {
    // Each step is wrapped on its own, so a failure in one does not keep the next from running.
    IgnoringErrors([&] { hs::UserControl::SetMouseIcon(MousePic); });
    if (!MousePic) IgnoringErrors([&] { hs::UserControl::SetMousePointer(0); });
    IgnoringErrors([&] { PropertyChanged("MouseIcon"); });
}

// A value the surface cannot take (beyond the Integer range, or not a pointer it knows)
// leaves the pointer as it was; the container is told of the assignment all the same.
void ucAniGIF::MousePointer(std::int32_t Pointer) {
    // CInt converts to a 16-bit Integer and raises an overflow for a value such as 40000, which is
    // above 32767. The conversion sits inside the lambda so that this error is swallowed too, and
    // SetMousePointer is then not reached.
    IgnoringErrors([&] { hs::UserControl::SetMousePointer(hs::CInt(std::int64_t{Pointer})); });
    IgnoringErrors([&] { PropertyChanged("MousePointer"); });
}

std::int32_t ucAniGIF::MousePointer() const { return hs::UserControl::MousePointer(); }

std::int32_t ucAniGIF::OffsetX() const { return m_OffsetX; }

std::int32_t ucAniGIF::OffsetY() const { return m_OffsetY; }

// OLE_COLOR is unsigned and Long is signed, so system colours read back as negative numbers:
// 0x80000006 becomes -2147483642. The bit pattern is unchanged.
std::int32_t ucAniGIF::BackColor() const { return static_cast<std::int32_t>(hs::UserControl::BackColor()); }

std::int32_t ucAniGIF::BackStyle() const { return m_BackStyle; }

std::int32_t ucAniGIF::SteppedDelay() const { return m_SteppedDelay; }

// ---------------- lifecycle ----------------

void ucAniGIF::UserControl_Initialize() {
    // The fields below are assigned directly and not through the property procedures, so setting
    // up defaults does not report property changes to the container.
    SetScaleMode(hs::vbPixels);
    m_MinFrameDelay = 50;
    m_StretchMode = ucStretch::Fit;
    m_DelayFlags = ucDelayAnimation::BuildLater;
    SetDrawStyle(kDrawStyleDot);
    SetForeColor(kWindowFrameColour);
}

// May run many times in the life of a control. The first two steps are guarded so that they do
// their work only while it is still needed; the last one depends on the animation state at that
// moment.
void ucAniGIF::UserControl_Show() {
    // With a window of its own the control paints every pixel of it, so it is opaque.
    if (hWnd() != 0 && !m_Windowed) {
        // Latched, so a later Show leaves the background style alone.
        m_Windowed = true;
        SetBackStyle(ucBackStyle::Opaque);
    }
    // A horizontal scale of 0 means that none has been worked out yet. ComputeScale is called for
    // the scale it leaves in the control; the two output sizes are not used here. This comes
    // before the timer step, so frames do not start running without a scale.
    if (m_ScaleX == 0) {
        std::int32_t nOutWidth = 0, nOutHeight = 0;
        ComputeScale(nOutWidth, nOutHeight);
    }
    // Counterpart of the pause in UserControl_Hide. A control in any other state does not get its
    // timer started by being shown.
    if (m_Action == ucAnimation::Paused) SetFrameTimer(true, false);
}

// Goes through the Action procedure instead of touching the timer directly, since UserControl_Show
// decides by m_Action whether to resume.
void ucAniGIF::UserControl_Hide() { Action(ucAction::Pause); }

// The thunk is released last, so it still exists while ClearGif runs. The destructor also calls
// this when something is still held.
void ucAniGIF::UserControl_Terminate() {
    ClearGif();
    ReleaseCallbackThunk();
}

// ---------------- raising events ----------------
// Handlers run synchronously and may change by-ref arguments; those are read back.

void ucAniGIF::RaiseClick() { RaiseEvent(evClick, {}); }

// Serves MouseDown, MouseUp and MouseMove, with index choosing the event. The position of each
// argument must match the shared parameter list in BuildEvents, and the values are copied back by
// the same positions.
void ucAniGIF::RaiseMouseEvent(int index, std::int16_t& Button, std::int16_t& Shift, float& X, float& Y) {
    hs::Variant args[] = {hs::Variant::Integer(Button), hs::Variant::Integer(Shift), hs::Variant::Single(X),
                          hs::Variant::Single(Y)};
    RaiseEvent(index, args);
    Button = args[0].ToInteger();
    Shift = args[1].ToInteger();
    X = args[2].ToSingle();
    Y = args[3].ToSingle();
}

void ucAniGIF::RaiseLoopsEnded() { RaiseEvent(evLoopsEnded, {}); }

// Only viaTimer is read back. A handler's change to the frame index is dropped, in line with the
// by-value flag in the event table.
void ucAniGIF::RaiseFrameChanged(std::int32_t FrameIndex, bool& viaTimer) {
    hs::Variant args[] = {hs::Variant::Long(FrameIndex), hs::Variant::Boolean(viaTimer)};
    RaiseEvent(evFrameChanged, args);
    viaTimer = args[1].ToBool();
}

// Cancel goes in with the caller's value, so it comes back unchanged unless a handler alters it.
// The caller must therefore set it before the call. The two sizes are informative only and are not
// read back.
void ucAniGIF::RaiseRemoteLoadComplete(float gifWidth, float gifHeight, bool& Cancel) {
    hs::Variant args[] = {hs::Variant::Single(gifWidth), hs::Variant::Single(gifHeight),
                          hs::Variant::Boolean(Cancel)};
    RaiseEvent(evRemoteLoadComplete, args);
    Cancel = args[2].ToBool();
}

void ucAniGIF::RaiseRemoteLoadFailure() { RaiseEvent(evRemoteLoadFailure, {}); }

// ---------------- the published interface ----------------

namespace {

// Properties are numbered back from the last one declared.
constexpr std::int32_t PropertyId(std::int32_t n) { return 0x68030000 + n; }
// Methods count forward in the order of their rows: LoadAnimatedGIF_File is 0x60030014 and
// RestoreColorTables, with n = 7, is 0x6003001B.
constexpr std::int32_t MethodId(std::int32_t n) { return 0x60030014 + n; }

// SteppedDelay is 0x68030000 and AnimatedGIF, 19 places earlier, is 0x68030013. Clients that bind
// early store these numbers, so renumbering an existing property would make them call the wrong
// one. Enabled is absent because it uses the standard DISPID_ENABLED.
constexpr std::int32_t kSteppedDelayId = PropertyId(0), kBackStyleId = PropertyId(1),
                       kBackColorId = PropertyId(2), kOffsetYId = PropertyId(3), kOffsetXId = PropertyId(4),
                       kMousePointerId = PropertyId(5), kMouseIconId = PropertyId(6),
                       kDelayAnimationId = PropertyId(7), kActionId = PropertyId(8), kMirroredId = PropertyId(9),
                       kLoopsRemainingId = PropertyId(10), kLoopsId = PropertyId(11),
                       kMinFrameDelayId = PropertyId(12), kStretchId = PropertyId(13),
                       kActualHeightId = PropertyId(14), kActualWidthId = PropertyId(15),
                       kFrameCountId = PropertyId(16), kAutoSizeId = PropertyId(17),
                       kCurrentFrameId = PropertyId(18), kAnimatedGIFId = PropertyId(19);

constexpr const char* kLoadDescription = "Optional method to assign a GIF";

// Each row holds the name, the kind of procedure, the parameters, the result type, the description
// and the id. The let, set and get rows of a property share one id, as the kind of call selects
// among them. The description stands on just one of those rows, sometimes the let and sometimes
// the get, so a lookup has to consider them all. The flag in each parameter is true when it is
// passed by reference.
std::vector<MemberInfo> BuildMembers() {
    return {
        {"AnimatedGIF", "let", {{"aGif", "picture", true}}, "", "Returns/sets a graphic to be displayed in a control",
         kAnimatedGIFId, "StandardPicture"},
        {"AnimatedGIF", "set", {{"aGif", "picture", true}}, "", "", kAnimatedGIFId},
        {"AnimatedGIF", "get", {}, "picture", "", kAnimatedGIFId},
        {"CurrentFrame", "get", {}, "Long", "Returns the current frame", kCurrentFrameId},
        {"AutoSize", "let", {{"newValue", "Boolean", false}}, "",
         "Resizes the control to the dimensions of the scaled image", kAutoSizeId},
        {"AutoSize", "get", {}, "Boolean", "", kAutoSizeId},
        {"Enabled", "let", {{"Enable", "Boolean", true}}, "", "", DISPID_ENABLED},
        {"Enabled", "get", {}, "Boolean",
         "Returns/sets a value that determines whether an object can respond to user-generated events",
         DISPID_ENABLED},
        {"FrameCount", "let", {{"nrFrames", "Long", true}}, "", "", kFrameCountId},
        {"FrameCount", "get", {}, "Long", "Returns the number of frames within the GIF", kFrameCountId},
        {"ActualWidth", "get", {}, "Long", "Original width of the overall GIF image", kActualWidthId},
        {"ActualHeight", "get", {}, "Long", "Original height of the overall GIF image", kActualHeightId},
        {"Stretch", "let", {{"newScale", "Long", true}}, "",
         "Returns/sets a value that determines whether a graphic resizes to fit the size of an Image control",
         kStretchId},
        {"Stretch", "get", {}, "Long", "", kStretchId},
        {"MinFrameDelay", "let", {{"Delay", "Long", false}}, "",
         "The minimum number of milliseconds a frame will remain before it is replaced.", kMinFrameDelayId},
        {"MinFrameDelay", "get", {}, "Long", "", kMinFrameDelayId},
        {"Loops", "let", {{"Count", "Long", true}}, "",
         "The number of loops that will occur before animation stops. Zero will loop infintely", kLoopsId},
        {"Loops", "get", {}, "Long", "", kLoopsId},
        {"LoopsRemaining", "get", {}, "Long", "Returns remaining number of loops before animation terminates",
         kLoopsRemainingId},
        {"Mirrored", "let", {{"MirrorStyle", "Long", true}}, "", "Mirrors images either horizontally or vertically",
         kMirroredId},
        {"Mirrored", "get", {}, "Long", "", kMirroredId},
        {"Action", "let", {{"Act", "Long", true}}, "", "", kActionId},
        {"Action", "get", {}, "Long", "Start, Stop and Pause animation", kActionId},
        {"DelayAnimation", "let", {{"Mode", "Long", true}}, "",
         "During runtime, animation is paused until the first frame is loaded and displayed", kDelayAnimationId},
        {"DelayAnimation", "get", {}, "Long", "", kDelayAnimationId},
        {"MouseIcon", "let", {{"MousePic", "picture", true}}, "", "Sets a custom mouse icon", kMouseIconId},
        {"MouseIcon", "set", {{"MousePic", "picture", true}}, "", "", kMouseIconId},
        {"MouseIcon", "get", {}, "picture", "", kMouseIconId},
        {"MousePointer", "let", {{"Pointer", "Long", true}}, "",
         "Returns/sets the type of mouse pointer displayed when over part of an object", kMousePointerId},
        {"MousePointer", "get", {}, "Long", "", kMousePointerId},
        {"OffsetX", "let", {{"NewOffset", "Long", true}}, "", "Adjusts left edge of rendered frame by n pixels",
         kOffsetXId},
        {"OffsetX", "get", {}, "Long", "", kOffsetXId},
        {"OffsetY", "let", {{"NewOffset", "Long", true}}, "", "Adjusts top edge of rendered frame by n pixels",
         kOffsetYId},
        {"OffsetY", "get", {}, "Long", "", kOffsetYId},
        {"BackColor", "get", {}, "Long", "Returns/sets the background color used to display graphics in an object",
         kBackColorId},
        {"BackColor", "let", {{"Color", "Long", false}}, "", "", kBackColorId},
        {"BackStyle", "get", {}, "Long", "Indicates whether the background is transparent or opaque", kBackStyleId},
        {"BackStyle", "let", {{"newStyle", "Long", false}}, "", "", kBackStyleId},
        {"SteppedDelay", "let", {{"newDelay", "Long", false}}, "",
         "Forces all frames to be rendered by the value provided. Zero erases SteppedDelay", kSteppedDelayId},
        {"SteppedDelay", "get", {}, "Long", "", kSteppedDelayId},
        {"LoadAnimatedGIF_File", "method", {{"FileName", "text", false}}, "Boolean", kLoadDescription, MethodId(0)},
        {"LoadAnimatedGIF_Remote", "method", {{"RemotePath", "text", false}}, "", kLoadDescription, MethodId(1)},
        {"LoadAnimatedGIF_Array", "method", {{"Bytes", "byte array", true}}, "Boolean", kLoadDescription,
         MethodId(2)},
        {"GetPalette", "method", {{"FrameIndex", "Long", false}, {"paletteEntries", "Long array", true}}, "Boolean",
         "Returns palette entries for a selected frame", MethodId(3)},
        {"SetPalette", "method", {{"FrameIndex", "Long", false}, {"paletteEntries", "Long array", true}}, "Boolean",
         "Sets palette entries for a selected frame", MethodId(4)},
        {"Refresh", "method", {}, "", "Forces a complete repaint of a object", MethodId(5)},
        {"CacheColorTables", "method", {}, "Boolean",
         "Have control save GIF color tables in preparation of callig SetPalette and later restoring original "
         "palette",
         MethodId(6)},
        {"RestoreColorTables", "method", {{"bReleaseCache", "Boolean", true}}, "Boolean",
         "Restores GIF color tables to those cached from CacheColorTables", MethodId(7)},
    };
}

std::vector<EventInfo> BuildEvents() {
    // All four are by reference, matching the values RaiseMouseEvent copies back after the
    // handlers have run.
    const std::vector<MemberParam> mouse = {
        {"Button", "Integer", true}, {"Shift", "Integer", true}, {"X", "Single", true}, {"Y", "Single", true}};
    // The ids are the same ev constants the Raise methods pass to RaiseEvent, which ties each row
    // to its event. A change to a parameter list here needs the matching change in the argument
    // array there.
    return {
        {evClick, "Click", {}, "Occurs when the user presses and then releases a mouse button over an object"},
        {evMouseDown, "MouseDown", mouse, "Occurs when the user presses the mouse button while an object has the focus"},
        {evMouseUp, "MouseUp", mouse, "Occurs when the user releases the mouse button while an object has the focus"},
        {evMouseMove, "MouseMove", mouse, "Occurs when the user moves the mouse"},
        {evLoopsEnded, "LoopsEnded", {}, "Event that occurs when all loops for the GIF have terminated"},
        {evFrameChanged, "FrameChanged", {{"FrameIndex", "Long", false}, {"viaTimer", "Boolean", true}},
         "Event that occurs when any frame is rendered manually or via a timer"},
        {evRemoteLoadComplete, "RemoteLoadComplete",
         {{"gifWidth", "Single", false}, {"gifHeight", "Single", false}, {"Cancel", "Boolean", true}},
         "Event that occurs when a remotely loaded GIF has been validated"},
        {evRemoteLoadFailure, "RemoteLoadFailure", {}, "Event that occurs when a remotely loaded GIF failed to be read"},
    };
}

}  // namespace

// The table is built on the first call, and the language guarantees that this happens once even
// with several threads. Later calls return the same vector, so references to its rows stay valid
// until the program's static objects are destroyed.
const std::vector<MemberInfo>& ucAniGIFMembers() {
    static const std::vector<MemberInfo> members = BuildMembers();
    return members;
}

// Built on first use in the same way, independently of the member table, so neither depends on the
// other having been asked for.
const std::vector<EventInfo>& ucAniGIFEvents() {
    static const std::vector<EventInfo> events = BuildEvents();
    return events;
}
