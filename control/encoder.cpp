// The snapshot encoder: the frame on display as a one-image GIF89a stream
// (gif/frame_encoder.h), handed out as a picture.
//
// The encoder works in buffers of its own for each call (the stream, the sub-block and the
// string tables) rather than borrowing the extraction buffers: reading the picture between
// the two extraction passes then cannot take away what the second pass still needs, and every
// buffer is released on every path, an exception included.
#include <algorithm>
#include <exception>
#include <vector>

#include "control/control_internal.h"
#include "control/ucAniGIF.h"
#include "gif/frame_encoder.h"

plat::PicturePtr ucAniGIF::AnimatedGIF() {
    if (m_CurrentFrame == 0) return nullptr;
    return MakeGifPicture(m_CurrentFrame);
}

// The frame as it sits in the strip (already mirrored when Mirrored asks for it), its own
// colour table and transparent colour; none when the frame, its table or the strip is
// missing, or when anything fails on the way.
plat::PicturePtr ucAniGIF::MakeGifPicture(std::int32_t FrameIndex) {
    try {
        AwaitFrame(FrameIndex);
        if (!m_Frames.IsDimensioned() || FrameIndex < m_Frames.LBound() ||
            FrameIndex > m_Frames.UBound() || m_FrameBits == nullptr || !PlaceFrame(FrameIndex, m_CurrentFrame))
            return nullptr;
        const FrameInfo& frame = m_Frames(FrameIndex);

        plat::BITMAPINFO info{};
        info.bmiHeader.biSize = 40;
        if (plat::GetDIBits(m_FrameDC, m_FrameDib, 0, 0, nullptr, &info, plat::DIB_RGB_COLORS) == 0 ||
            info.bmiHeader.biBitCount != 8 || info.bmiHeader.biHeight <= 0)
            return nullptr;

        if (!m_ColorTables.IsDimensioned() || m_ColorTables.Dims() != 2 ||
            frame.TableIndex < m_ColorTables.LBound(2) || frame.TableIndex > m_ColorTables.UBound(2))
            return nullptr;
        const std::int32_t count =
            std::clamp(m_ColorTables(kColorCountEntry, frame.TableIndex), 0, kColorTableEntries);
        const std::int32_t* table = &m_ColorTables(0, frame.TableIndex);

        gif::StripFrame strip;
        strip.bits = static_cast<const std::uint8_t*>(m_FrameBits);
        strip.columns = info.bmiHeader.biWidth;
        strip.rows = info.bmiHeader.biHeight;  // bottom-up
        strip.stride = ScanlineBytes(8, strip.columns);
        strip.left = frame.StripX;
        strip.width = frame.Width & 0xFFFF;
        strip.height = frame.Height & 0xFFFF;
        gif::FrameColours colours{std::span<const std::int32_t>(table, static_cast<std::size_t>(count)),
                                     frame.TransFlag == 1, frame.TransIndex};

        const std::vector<std::uint8_t> stream = gif::EncodeGifFrame(strip, colours);
        if (stream.empty()) return nullptr;
        return PictureFromBytes(stream, static_cast<std::int32_t>(stream.size()));
    } catch (const std::exception&) {
        return nullptr;
    }
}
