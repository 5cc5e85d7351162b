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

// ======== BEGIN persistence.cpp (delete this whole section when persistence.cpp lands) ========
void ucAniGIF::AnimatedGIF(plat::PicturePtr) { Unbuilt("AnimatedGIF"); }
void ucAniGIF::SetAnimatedGIF(plat::PicturePtr) { Unbuilt("AnimatedGIF"); }
void ucAniGIF::UserControl_ReadProperties(hs::PropertyBag&) { Unbuilt("ReadProperties"); }
void ucAniGIF::UserControl_WriteProperties(hs::PropertyBag&) { Unbuilt("WriteProperties"); }
// ======== END persistence.cpp ========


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


