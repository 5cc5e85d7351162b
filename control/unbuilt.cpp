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


