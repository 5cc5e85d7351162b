// Procedures of areas not built yet. Each raises "not built yet" so nothing passes for done;
// the issue that builds an area deletes its section here and defines the procedures in
// its own source file. This file goes away when the last area lands.
#include "control/ucAniGIF.h"
#include "host_services/runtime_error.h"

namespace {
[[noreturn]] void Unbuilt(const char* what) {
    throw hs::RuntimeError(hs::kErrInvalidCall, "ucAniGIF", std::string("not built yet: ") + what);
}
}  // namespace

// ======== BEGIN model.cpp (delete this whole section when model.cpp lands) ========
ucAniGIF::ucAniGIF() {}
ucAniGIF::~ucAniGIF() {}
plat::PicturePtr ucAniGIF::MouseIcon() const { Unbuilt("MouseIcon"); }
void ucAniGIF::MouseIcon(plat::PicturePtr) { Unbuilt("MouseIcon"); }
void ucAniGIF::SetMouseIcon(plat::PicturePtr) { Unbuilt("MouseIcon"); }
std::int32_t ucAniGIF::CurrentFrame() const { Unbuilt("CurrentFrame"); }
bool ucAniGIF::AutoSize() const { Unbuilt("AutoSize"); }
bool ucAniGIF::Enabled() const { Unbuilt("Enabled"); }
void ucAniGIF::FrameCount(std::int32_t) { Unbuilt("FrameCount"); }
std::int32_t ucAniGIF::FrameCount() const { Unbuilt("FrameCount"); }
std::int32_t ucAniGIF::ActualWidth() const { Unbuilt("ActualWidth"); }
std::int32_t ucAniGIF::ActualHeight() const { Unbuilt("ActualHeight"); }
std::int32_t ucAniGIF::Stretch() const { Unbuilt("Stretch"); }
std::int32_t ucAniGIF::MinFrameDelay() const { Unbuilt("MinFrameDelay"); }
std::int32_t ucAniGIF::Loops() const { Unbuilt("Loops"); }
std::int32_t ucAniGIF::LoopsRemaining() const { Unbuilt("LoopsRemaining"); }
std::int32_t ucAniGIF::Mirrored() const { Unbuilt("Mirrored"); }
std::int32_t ucAniGIF::Action() const { Unbuilt("Action"); }
std::int32_t ucAniGIF::DelayAnimation() const { Unbuilt("DelayAnimation"); }
void ucAniGIF::MousePointer(std::int32_t) { Unbuilt("MousePointer"); }
std::int32_t ucAniGIF::MousePointer() const { Unbuilt("MousePointer"); }
std::int32_t ucAniGIF::OffsetX() const { Unbuilt("OffsetX"); }
std::int32_t ucAniGIF::OffsetY() const { Unbuilt("OffsetY"); }
std::int32_t ucAniGIF::BackColor() const { Unbuilt("BackColor"); }
std::int32_t ucAniGIF::BackStyle() const { Unbuilt("BackStyle"); }
std::int32_t ucAniGIF::SteppedDelay() const { Unbuilt("SteppedDelay"); }
void ucAniGIF::UserControl_Initialize() { Unbuilt("Initialize"); }
void ucAniGIF::UserControl_Show() { Unbuilt("Show"); }
void ucAniGIF::UserControl_Hide() { Unbuilt("Hide"); }
void ucAniGIF::UserControl_Terminate() { Unbuilt("Terminate"); }
void ucAniGIF::RaiseClick() { Unbuilt("RaiseClick"); }
void ucAniGIF::RaiseMouseEvent(int, std::int16_t&, std::int16_t&, float&, float&) { Unbuilt("RaiseMouseEvent"); }
void ucAniGIF::RaiseLoopsEnded() { Unbuilt("RaiseLoopsEnded"); }
void ucAniGIF::RaiseFrameChanged(std::int32_t, bool&) { Unbuilt("RaiseFrameChanged"); }
void ucAniGIF::RaiseRemoteLoadComplete(float, float, bool&) { Unbuilt("RaiseRemoteLoadComplete"); }
void ucAniGIF::RaiseRemoteLoadFailure() { Unbuilt("RaiseRemoteLoadFailure"); }
const std::vector<MemberInfo>& ucAniGIFMembers() { Unbuilt("ucAniGIFMembers"); }
const std::vector<EventInfo>& ucAniGIFEvents() { Unbuilt("ucAniGIFEvents"); }
// ======== END model.cpp ========




// ======== BEGIN parser.cpp (delete this whole section when parser.cpp lands) ========
std::int32_t ucAniGIF::ReadGifFile() { Unbuilt("ReadGifFile"); }
std::uint8_t ucAniGIF::ReadByte() { Unbuilt("ReadByte"); }
std::int32_t ucAniGIF::ReadWord() { Unbuilt("ReadWord"); }
void ucAniGIF::ReadBytes(std::int32_t) { Unbuilt("ReadBytes"); }
void ucAniGIF::SkipSubBlocks() { Unbuilt("SkipSubBlocks"); }
void ucAniGIF::ReadColorTable(std::int32_t, std::int32_t) { Unbuilt("ReadColorTable"); }
// ======== END parser.cpp ========


// ======== BEGIN loading.cpp (delete this whole section when loading.cpp lands) ========
std::int32_t ucAniGIF::LoadGifData() { Unbuilt("LoadGifData"); }
void ucAniGIF::ClearGif() { Unbuilt("ClearGif"); }
bool ucAniGIF::IsAnsiText(std::u16string_view) const { Unbuilt("IsAnsiText"); }
bool ucAniGIF::IsUserMode() const { Unbuilt("IsUserMode"); }
void ucAniGIF::CopyBagBytes(const hs::ByteArray&, std::int32_t) { Unbuilt("CopyBagBytes"); }
bool ucAniGIF::LoadAnimatedGIF_ArrayRaw(bool, int, long, long, std::size_t, const void*) { Unbuilt("LoadAnimatedGIF_Array"); }
bool ucAniGIF::LoadAnimatedGIF_File(const std::string&) { Unbuilt("LoadAnimatedGIF_File"); }
void ucAniGIF::LoadAnimatedGIF_Remote(const std::string&) { Unbuilt("LoadAnimatedGIF_Remote"); }
bool ucAniGIF::LoadAnimatedGIF_Array(const hs::ByteArray&) { Unbuilt("LoadAnimatedGIF_Array"); }
void ucAniGIF::UserControl_AsyncReadComplete(hs::AsyncProperty&) { Unbuilt("AsyncReadComplete"); }
void ucAniGIF::UserControl_AsyncReadProgress(hs::AsyncProperty&) { Unbuilt("AsyncReadProgress"); }
// ======== END loading.cpp ========


// ======== BEGIN extraction.cpp (delete this whole section when extraction.cpp lands) ========
bool ucAniGIF::BuildFrames(bool&) { Unbuilt("BuildFrames"); }
bool ucAniGIF::CreateCanvas(bool&) { Unbuilt("CreateCanvas"); }
plat::PicturePtr ucAniGIF::PictureFromBytes(const std::vector<std::uint8_t>&, std::int32_t) { Unbuilt("PictureFromBytes"); }
// ======== END extraction.cpp ========


// ======== BEGIN composition.cpp (delete this whole section when composition.cpp lands) ========
std::int32_t ucAniGIF::ScanlineBytes(std::uint8_t, std::int32_t) { Unbuilt("ScanlineBytes"); }
void ucAniGIF::ComposeFrame(std::int32_t&, bool&, std::vector<std::uint8_t>&, std::vector<std::uint8_t>&) { Unbuilt("ComposeFrame"); }
void ucAniGIF::DrawFrame(std::int32_t, plat::HDC, bool, const plat::RECT&) { Unbuilt("DrawFrame"); }
// ======== END composition.cpp ========


// ======== BEGIN drawing.cpp (delete this whole section when drawing.cpp lands) ========
void ucAniGIF::AutoSize(bool) { Unbuilt("AutoSize"); }
void ucAniGIF::Stretch(std::int32_t) { Unbuilt("Stretch"); }
void ucAniGIF::Mirrored(std::int32_t) { Unbuilt("Mirrored"); }
void ucAniGIF::OffsetX(std::int32_t) { Unbuilt("OffsetX"); }
void ucAniGIF::OffsetY(std::int32_t) { Unbuilt("OffsetY"); }
void ucAniGIF::BackColor(std::int32_t) { Unbuilt("BackColor"); }
void ucAniGIF::BackStyle(std::int32_t) { Unbuilt("BackStyle"); }
void ucAniGIF::Refresh() { Unbuilt("Refresh"); }
void ucAniGIF::UserControl_Resize() { Unbuilt("Resize"); }
void ucAniGIF::UserControl_Paint() { Unbuilt("Paint"); }
void ucAniGIF::UserControl_Click() { Unbuilt("Click"); }
void ucAniGIF::UserControl_MouseDown(std::int16_t, std::int16_t, float, float) { Unbuilt("MouseDown"); }
void ucAniGIF::UserControl_MouseMove(std::int16_t, std::int16_t, float, float) { Unbuilt("MouseMove"); }
void ucAniGIF::UserControl_MouseUp(std::int16_t, std::int16_t, float, float) { Unbuilt("MouseUp"); }
void ucAniGIF::UserControl_HitTest(float, float, int&) { Unbuilt("HitTest"); }
bool ucAniGIF::RenderFrame(std::int32_t&, plat::HDC&) { Unbuilt("RenderFrame"); }
void ucAniGIF::BlitToControl(std::int32_t, plat::HDC&, bool&, plat::RECT&) { Unbuilt("BlitToControl"); }
void ucAniGIF::ApplyMirror(std::int32_t&, bool&, bool&) { Unbuilt("ApplyMirror"); }
void ucAniGIF::ComputeScale(std::int32_t&, std::int32_t&) { Unbuilt("ComputeScale"); }
// ======== END drawing.cpp ========


// ======== BEGIN palette.cpp (delete this whole section when palette.cpp lands) ========
bool ucAniGIF::GetPalette(std::int32_t, hs::LongArray&) { Unbuilt("GetPalette"); }
bool ucAniGIF::SetPalette(std::int32_t, hs::LongArray&) { Unbuilt("SetPalette"); }
bool ucAniGIF::CacheColorTables() { Unbuilt("CacheColorTables"); }
bool ucAniGIF::RestoreColorTables(bool) { Unbuilt("RestoreColorTables"); }
// ======== END palette.cpp ========


// ======== BEGIN clock.cpp (delete this whole section when clock.cpp lands) ========
void ucAniGIF::Enabled(bool) { Unbuilt("Enabled"); }
void ucAniGIF::MinFrameDelay(std::int32_t) { Unbuilt("MinFrameDelay"); }
void ucAniGIF::Loops(std::int32_t) { Unbuilt("Loops"); }
void ucAniGIF::Action(std::int32_t) { Unbuilt("Action"); }
void ucAniGIF::DelayAnimation(std::int32_t) { Unbuilt("DelayAnimation"); }
void ucAniGIF::SteppedDelay(std::int32_t) { Unbuilt("SteppedDelay"); }
bool ucAniGIF::SetFrameTimer(bool, bool) { Unbuilt("SetFrameTimer"); }
std::int32_t ucAniGIF::FrameTimerTick(plat::HWND, plat::UINT, plat::UINT_PTR, plat::DWORD) { Unbuilt("FrameTimerTick"); }
// ======== END clock.cpp ========


// ======== BEGIN callback.cpp (delete this whole section when callback.cpp lands) ========
plat::TIMERPROC ucAniGIF::CreateCallbackThunk(std::int32_t, std::int32_t, std::int32_t, ucAniGIF*, bool) { Unbuilt("CreateCallbackThunk"); }
void ucAniGIF::ReleaseCallbackThunk() { Unbuilt("ReleaseCallbackThunk"); }
// ======== END callback.cpp ========


// ======== BEGIN encoder.cpp (delete this whole section when encoder.cpp lands) ========
plat::PicturePtr ucAniGIF::AnimatedGIF() { Unbuilt("AnimatedGIF"); }
plat::PicturePtr ucAniGIF::MakeGifPicture() { Unbuilt("MakeGifPicture"); }
void ucAniGIF::WriteGifCode(std::vector<std::uint8_t>&, std::int32_t, std::int32_t) { Unbuilt("WriteGifCode"); }
// ======== END encoder.cpp ========


