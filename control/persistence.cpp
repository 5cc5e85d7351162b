// Property persistence: the control's settings and its whole GIF stream live in the
// container's design data, and the design-time AnimatedGIF assignment fills the GIF buffer
// from a picture's own source bytes.
#include <cstdint>
#include <limits>

#include "control/ucAniGIF.h"
#include "host_services/values/runtime_error.h"

namespace {

// The system colour 15 (button face) as the 32-bit Long the bag stores.
constexpr std::int32_t kDefaultBackColor = static_cast<std::int32_t>(0x8000000Fu);

// A scratch bag holding one picture under "myGIF" frames the picture's source bytes with:
// bag header 8, entry header 12, key 10, class id 16, picture stream header 8.
constexpr std::int32_t kMyGifFraming = 54;

hs::Variant Long(std::int32_t v) { return hs::Variant::Long(v); }
hs::Variant Integer(std::int16_t v) { return hs::Variant::Integer(v); }

}  // namespace

void ucAniGIF::UserControl_ReadProperties(hs::PropertyBag& PropBag) {
    hs::Variant gif = PropBag.ReadProperty("GIF", hs::Variant::Bytes(m_GifData));
    if (gif.Type() == hs::VarType::ByteArray) m_GifData = gif.AsBytes();
    m_MinFrameDelay = PropBag.ReadProperty("Delay", Integer(m_MinFrameDelay)).ToInteger();
    m_StretchMode = PropBag.ReadProperty("Stretch", Long(ucStretch::Fit)).ToLong();
    m_DelayFlags = PropBag.ReadProperty("DelayLoad", Long(ucDelayAnimation::BuildLater)).ToLong();
    if (m_DelayFlags == -1) m_DelayFlags = ucDelayAnimation::BuildLater;
    m_Mirror = PropBag.ReadProperty("Mirror", Long(ucMirror::Unmirrored)).ToLong();
    SetEnabled(PropBag.ReadProperty("Enabled", hs::Variant::Boolean(true)).ToBool());
    hs::UserControl::SetMouseIcon(PropBag.ReadProperty("MouseIcon", hs::Variant::Picture(nullptr)).AsPicture());
    SetMousePointer(PropBag.ReadProperty("MousePointer", Long(0)).ToInteger());
    SetBackColor(static_cast<hs::OLE_COLOR>(PropBag.ReadProperty("BkgFill", Long(kDefaultBackColor)).ToLong()));
    m_BackStyle = PropBag.ReadProperty("BkgUsed", Long(ucBackStyle::Transparent)).ToLong();
    m_SteppedDelay = PropBag.ReadProperty("StepDelay", Long(0)).ToLong();
    m_OffsetX = PropBag.ReadProperty("OffsetX", Long(0)).ToLong();
    m_OffsetY = PropBag.ReadProperty("OffsetY", Long(0)).ToLong();

    if (LoadGifData() == 0) return;
    // The stored loop count replaces the one the GIF itself carries; no key means endless.
    m_Loops = PropBag.ReadProperty("Loops", Integer(0)).ToLong();
    // The remaining-loops counter is 16 bits wide. A stored count it cannot hold (a design
    // saved after an overflowing Loops assignment) must not stop the program from starting:
    // the counter takes the most it can hold, and Loops still reads the stored count.
    constexpr std::int32_t kMaxLeft = std::numeric_limits<std::int16_t>::max();
    const bool fits = m_Loops >= std::numeric_limits<std::int16_t>::min() && m_Loops <= kMaxLeft;
    m_LoopsLeft = fits ? hs::CInt(static_cast<std::int64_t>(m_Loops)) : std::int16_t{kMaxLeft};
}

void ucAniGIF::UserControl_WriteProperties(hs::PropertyBag& PropBag) {
    PropBag.WriteProperty("GIF", hs::Variant::Bytes(m_GifData));
    PropBag.WriteProperty("Delay", Integer(m_MinFrameDelay), Integer(50));
    PropBag.WriteProperty("Stretch", Long(m_StretchMode), Long(ucStretch::Fit));
    PropBag.WriteProperty("Loops", Long(m_Loops), Integer(0));
    PropBag.WriteProperty("DelayLoad", Long(m_DelayFlags), Long(ucDelayAnimation::BuildLater));
    PropBag.WriteProperty("Mirror", Long(m_Mirror), Long(ucMirror::Unmirrored));
    PropBag.WriteProperty("MouseIcon", hs::Variant::Picture(hs::UserControl::MouseIcon()),
                          hs::Variant::Picture(nullptr));
    PropBag.WriteProperty("MousePointer", Integer(hs::UserControl::MousePointer()), Long(0));
    PropBag.WriteProperty("Enabled", hs::Variant::Boolean(hs::UserControl::Enabled()),
                          hs::Variant::Boolean(true));
    PropBag.WriteProperty("OffsetX", Long(m_OffsetX), Long(0));
    PropBag.WriteProperty("OffsetY", Long(m_OffsetY), Long(0));
    PropBag.WriteProperty("BkgFill", Long(static_cast<std::int32_t>(hs::UserControl::BackColor())),
                          Long(kDefaultBackColor));
    PropBag.WriteProperty("BkgUsed", Long(m_BackStyle), Long(ucBackStyle::Transparent));
    PropBag.WriteProperty("StepDelay", Long(m_SteppedDelay), Long(0));
}

void ucAniGIF::AnimatedGIF(plat::PicturePtr aGif) { SetAnimatedGIF(std::move(aGif)); }

void ucAniGIF::SetAnimatedGIF(plat::PicturePtr aGif) {
    // A running program loads GIFs through the loaders; the property is a design-time one.
    if (IsUserMode()) return;
    if (!aGif) {
        m_GifData.Erase();
    } else {
        hs::PropertyBag scratch;
        scratch.WriteProperty("myGIF", hs::Variant::Picture(aGif));
        hs::ByteArray contents = hs::ByteArray::FromVector(scratch.Contents(), 0);
        const std::int32_t upper = static_cast<std::int32_t>(contents.UBound());
        if (upper - (kMyGifFraming - 1) >= 1) {
            m_GifData.ReDim(1, upper - (kMyGifFraming - 1));
            CopyBagBytes(contents, kMyGifFraming);
        } else {
            m_GifData.Erase();
        }
    }
    LoadGifData();
    PropertyChanged("AnimatedGIF");
}
