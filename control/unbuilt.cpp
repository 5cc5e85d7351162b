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






// ======== BEGIN encoder.cpp (delete this whole section when encoder.cpp lands) ========
plat::PicturePtr ucAniGIF::AnimatedGIF() { Unbuilt("AnimatedGIF"); }
plat::PicturePtr ucAniGIF::MakeGifPicture() { Unbuilt("MakeGifPicture"); }
void ucAniGIF::WriteGifCode(std::vector<std::uint8_t>&, std::int32_t, std::int32_t) { Unbuilt("WriteGifCode"); }
// ======== END encoder.cpp ========


