// The snapshot encoder: the frame on display as a one-image GIF89a stream, compressed with
// our own LZW, handed out as a picture.
//
// The encoder works in buffers of its own for each call (the stream, the sub-block and the
// string tables) rather than borrowing the extraction buffers: reading the picture between
// the two extraction passes then cannot take away what the second pass still needs, and every
// buffer is released on every path, an exception included.
#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <vector>

#include "control/control_internal.h"
#include "control/gif_encoder_core.h"
#include "control/ucAniGIF.h"

namespace gifenc {
namespace {

constexpr std::int32_t kMaxCode = 4096;       // a 12-bit code table is full at this code
constexpr std::int32_t kSubBlockData = 254;   // data bytes in a full sub-block
constexpr std::int32_t kColourTableAt = 13;   // after header and logical screen descriptor
constexpr std::int32_t kExtensionAt = 781;    // after the 768-byte colour table
constexpr std::int32_t kGrowMargin = 260;     // room needed beyond nPos before a full sub-block

void PutWord(std::uint8_t* at, std::int32_t value) {
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// Grows the stream (new bytes 0) so that it holds at least `size` bytes.
void EnsureSize(std::vector<std::uint8_t>& stream, std::size_t size, std::size_t growTo) {
    if (stream.size() < size) stream.resize(growTo);
}

bool FrameInsideSurface(const StripFrame& f) {
    if (f.bits == nullptr || f.width <= 0 || f.height <= 0 || f.left < 0) return false;
    if (f.columns <= 0 || f.rows <= 0 || f.stride < f.columns) return false;
    if (f.left > f.columns - f.width || f.height > f.rows) return false;
    // The stream's positions are 32-bit; a frame this large cannot come from a real strip.
    const std::int64_t pixels = std::int64_t{f.width} * f.height;
    return pixels < std::numeric_limits<std::int32_t>::max() / 2;
}

// Every colour goes into a 256-entry global table: the picture loader then needs no local
// table, and the frame's indices stay valid whatever its own table's size was.
void WriteColourTable(std::uint8_t* at, std::span<const std::int32_t> table) {
    const std::size_t count = std::min<std::size_t>(table.size(), 256);
    for (std::size_t i = 0; i < count; ++i) {
        const auto colour = static_cast<std::uint32_t>(table[i]);
        at[3 * i] = static_cast<std::uint8_t>(colour >> 16);
        at[3 * i + 1] = static_cast<std::uint8_t>(colour >> 8);
        at[3 * i + 2] = static_cast<std::uint8_t>(colour);
    }
}

// Header, logical screen, colour table, the optional graphic control extension, the image
// descriptor and the minimum code size. Returns the position where the image data starts.
std::int32_t WriteStreamHead(std::vector<std::uint8_t>& stream, const StripFrame& f,
                             const FrameColours& colours) {
    std::uint8_t* s = stream.data();
    std::memcpy(s, "GIF89a", 6);
    PutWord(s + 6, f.width);
    PutWord(s + 8, f.height);
    s[10] = 0x87;  // global table of 256 entries, colour resolution 0, not sorted
    s[11] = 0;
    s[12] = 0;
    WriteColourTable(s + kColourTableAt, colours.table);
    std::int32_t pos = kExtensionAt;
    if (colours.transparent) {
        const std::uint8_t extension[8] = {0x21, 0xF9, 4, 1, 0, 0, colours.transIndex, 0};
        std::memcpy(s + pos, extension, sizeof extension);
        pos += 8;
    }
    s[pos] = 0x2C;
    PutWord(s + pos + 1, 0);
    PutWord(s + pos + 3, 0);
    std::memcpy(s + pos + 5, s + 6, 4);
    s[pos + 9] = 0;  // no local table, not interlaced
    s[pos + 10] = 8;
    return pos + 11;
}

// Strings are keyed by their appended pixel * 4096 + their prefix's code (20 bits). Both
// tables below pack a key with its string's 12-bit code into one 32-bit slot. Strings get
// codes from 258 on, so 0 marks an empty slot.
constexpr std::uint32_t kKeyMask = 0xFFFFFu;

constexpr std::uint32_t KeyOf(std::int32_t c, std::int32_t ent) {
    return static_cast<std::uint32_t>((c << 12) + ent);
}
constexpr std::uint32_t Packed(std::uint32_t key, std::int32_t code) {
    return key | static_cast<std::uint32_t>(code) << 20;
}
constexpr std::int32_t CodeOf(std::uint32_t value) { return static_cast<std::int32_t>(value >> 20); }

// The compressor's own table: 5003 slots, primary slot (c * 16) XOR ent, then steps of
// 5003 - slot backwards. Probing stops at a slot whose key reads 0, an empty one or one that
// holds key 0 (pixel 0 after the string "0"); a string stored beyond a key-0 slot is then
// missed and stored again in its place: the encoder forgets one string, the stream stays
// valid, and the output depends on where every string sits.
class ProbeTable {
public:
    void Clear() { std::fill(slots_.begin(), slots_.end(), 0u); }

    // True with `code` set when the key is found, else false with `slot` where it goes.
    bool Find(std::int32_t c, std::int32_t ent, std::int32_t& code, std::int32_t& slot) const {
        const std::uint32_t key = KeyOf(c, ent);
        std::int32_t i = (c << 4) ^ ent;
        std::uint32_t value = slots_[static_cast<std::size_t>(i)];
        if ((value & kKeyMask) == key && value != 0) return code = CodeOf(value), true;
        if (value != 0) {
            const std::int32_t step = i == 0 ? 1 : kHashSize - i;
            do {
                i -= step;
                if (i < 0) i += kHashSize;
                value = slots_[static_cast<std::size_t>(i)];
                if ((value & kKeyMask) == key && value != 0) return code = CodeOf(value), true;
            } while ((value & kKeyMask) != 0);
        }
        slot = i;
        return false;
    }

    void Store(std::int32_t slot, std::uint32_t key, std::int32_t code) {
        slots_[static_cast<std::size_t>(slot)] = Packed(key, code);
    }

private:
    std::vector<std::uint32_t> slots_ = std::vector<std::uint32_t>(kHashSize, 0u);
};

// A table that answers with fewer probes: 8192 slots, multiplicative hash, linear probing.
// It never holds key 0.
class QuickTable {
public:
    void Clear() { std::fill(slots_.begin(), slots_.end(), 0u); }

    bool Find(std::uint32_t key, std::int32_t& code, std::int32_t& slot) const {
        std::uint32_t i = (key * 2654435761u) >> (32 - kBits);
        for (;;) {
            const std::uint32_t value = slots_[i];
            if (value == 0) return slot = static_cast<std::int32_t>(i), false;
            if ((value & kKeyMask) == key) return code = CodeOf(value), true;
            i = (i + 1) & (kSize - 1);
        }
    }

    void Store(std::int32_t slot, std::uint32_t key, std::int32_t code) {
        slots_[static_cast<std::size_t>(slot)] = Packed(key, code);
    }

private:
    static constexpr int kBits = 13;
    static constexpr std::uint32_t kSize = 1u << kBits;
    std::vector<std::uint32_t> slots_ = std::vector<std::uint32_t>(kSize, 0u);
};

// The strings of the current code table. Where the probe table puts a string matters only
// once key 0 is in it; until then every lookup has the same answer in both tables, so the
// quick table serves. When key 0 arrives, the probe table is built by storing the strings
// again in code order, which puts each where it went in the first place, and serves until
// the next clear. The output is the probe table's, byte for byte.
class StringTable {
public:
    // True with `code` set when the string (ent followed by c) is known.
    bool Find(std::int32_t c, std::int32_t ent, std::int32_t& code) {
        return exact_ ? probe_.Find(c, ent, code, slot_) : quick_.Find(KeyOf(c, ent), code, slot_);
    }

    // Adds the string that the last Find missed.
    void Add(std::int32_t c, std::int32_t ent, std::int32_t code) {
        if (code >= kMaxCode) return;  // the table is cleared right after it is reached
        const std::uint32_t key = KeyOf(c, ent);
        keys_[static_cast<std::size_t>(code)] = key;
        if (!exact_ && key == 0) {
            SwitchToProbeTable(code);
            std::int32_t unused = 0;
            probe_.Find(c, ent, unused, slot_);
        }
        if (exact_)
            probe_.Store(slot_, key, code);
        else
            quick_.Store(slot_, key, code);
    }

    void Clear() {
        if (exact_) probe_.Clear();
        quick_.Clear();
        exact_ = false;
    }

private:
    void SwitchToProbeTable(std::int32_t firstCodeNotStored) {
        exact_ = true;
        for (std::int32_t code = kEndCode + 1; code < firstCodeNotStored; ++code) {
            const std::uint32_t key = keys_[static_cast<std::size_t>(code)];
            std::int32_t found = 0;
            std::int32_t slot = 0;
            probe_.Find(static_cast<std::int32_t>(key >> 12), static_cast<std::int32_t>(key & 0xFFF), found, slot);
            probe_.Store(slot, key, code);
        }
    }

    bool exact_ = false;
    std::int32_t slot_ = 0;  // where the string of the last missed Find goes
    QuickTable quick_;
    ProbeTable probe_;
    std::vector<std::uint32_t> keys_ = std::vector<std::uint32_t>(kMaxCode, 0u);  // by code
};

// Moves a full sub-block (length byte 254 and its data) into the stream at nPos; returns the
// position after it.
[[gnu::noinline]] std::int32_t EmitFullSubBlock(std::vector<std::uint8_t>& stream, SubBlock& block,
                                                std::int32_t nPos) {
    block[0] = static_cast<std::uint8_t>(kSubBlockData);
    const auto pos = static_cast<std::size_t>(nPos);
    EnsureSize(stream, pos + kGrowMargin + 1, pos + 513);
    std::memcpy(stream.data() + pos, block.data(), block.size());
    return nPos + kSubBlockData + 1;
}

// Appends one code; inlined into the compression loop so the packer's state stays in
// registers there.
[[gnu::always_inline]] inline void PackCode(std::vector<std::uint8_t>& stream, SubBlock& block,
                                            std::int32_t nCode, CodePacker& p) {
    p.nAccum |= nCode << p.nBitCount;
    p.nBitCount += p.nCodeBits;
    while (p.nBitCount >= 8) {
        block[static_cast<std::size_t>(p.nBlockFill)] = static_cast<std::uint8_t>(p.nAccum & 0xFF);
        p.nAccum >>= 8;
        p.nBitCount -= 8;
        if (p.nBlockFill == kSubBlockData) {
            p.nPos = EmitFullSubBlock(stream, block, p.nPos);
            p.nBlockFill = 0;
        }
        ++p.nBlockFill;
    }
}

// Writes the partial byte and the partial sub-block; nothing when nothing is pending.
void FlushCodes(std::vector<std::uint8_t>& stream, SubBlock& block, CodePacker& p) {
    if (p.nBitCount != 0) {
        block[static_cast<std::size_t>(p.nBlockFill++)] = static_cast<std::uint8_t>(p.nAccum & 0xFF);
        p.nBitCount = 0;
        p.nAccum = 0;
    }
    if (p.nBlockFill == 1) return;
    const std::int32_t dataBytes = p.nBlockFill - 1;
    block[0] = static_cast<std::uint8_t>(dataBytes);
    const auto pos = static_cast<std::size_t>(p.nPos);
    const auto end = pos + static_cast<std::size_t>(p.nBlockFill) + 7;
    EnsureSize(stream, end, end);
    std::memcpy(stream.data() + pos, block.data(), static_cast<std::size_t>(dataBytes) + 1);
    p.nPos += dataBytes + 1;
    p.nBlockFill = 1;
}

// Compresses the frame's pixels row by row from its top row, writing clear code, codes, end
// code and the final flush.
void CompressFrame(std::vector<std::uint8_t>& stream, SubBlock& block, CodePacker& packerOut,
                   const StripFrame& f) {
    CodePacker packer = packerOut;  // a local copy the compiler can keep in registers
    StringTable table;
    std::int32_t nextCode = kEndCode + 1;
    std::int32_t codeLimit = (1 << packer.nCodeBits) - 1;
    PackCode(stream, block, kClearCode, packer);

    const std::uint8_t* topRow = f.bits + static_cast<std::ptrdiff_t>(f.rows - 1) * f.stride + f.left;
    std::int32_t ent = topRow[0];
    for (std::int32_t y = 0; y < f.height; ++y) {
        const std::uint8_t* row = topRow - static_cast<std::ptrdiff_t>(y) * f.stride;
        for (std::int32_t x = y == 0 ? 1 : 0; x < f.width; ++x) {
            const std::int32_t c = row[x];
            std::int32_t code = 0;
            if (table.Find(c, ent, code)) {
                ent = code;
                continue;
            }
            PackCode(stream, block, ent, packer);
            table.Add(c, ent, nextCode);
            ent = c;
            if (nextCode > codeLimit) {
                if (nextCode == kMaxCode) {
                    PackCode(stream, block, kClearCode, packer);
                    table.Clear();
                    packer.nCodeBits = 9;
                    nextCode = kEndCode;
                } else {
                    ++packer.nCodeBits;
                }
                codeLimit = (1 << packer.nCodeBits) - 1;
            }
            ++nextCode;
        }
    }
    PackCode(stream, block, ent, packer);
    // A decoder adds a table entry for the last code too and widens its codes when that
    // entry fills the current width, so the end code has to come in the wider width.
    if (nextCode > codeLimit && packer.nCodeBits < 12) ++packer.nCodeBits;
    PackCode(stream, block, kEndCode, packer);
    FlushCodes(stream, block, packer);
    packerOut = packer;
}

}  // namespace

void WriteGifCode(std::vector<std::uint8_t>& stream, SubBlock& block, std::int32_t nCode,
                  CodePacker& packer) {
    if (nCode >= 0)
        PackCode(stream, block, nCode, packer);
    else
        FlushCodes(stream, block, packer);
}

std::vector<std::uint8_t> EncodeGifFrame(const StripFrame& frame, const FrameColours& colours) {
    if (!FrameInsideSurface(frame)) return {};
    std::vector<std::uint8_t> stream(static_cast<std::size_t>(frame.width) *
                                         static_cast<std::size_t>(frame.height) +
                                     kHeadRoom + 1);
    CodePacker packer;
    packer.nPos = WriteStreamHead(stream, frame, colours);
    SubBlock block{};
    CompressFrame(stream, block, packer, frame);
    const auto end = static_cast<std::size_t>(packer.nPos);
    stream[end] = 0;         // block terminator
    stream[end + 1] = 0x3B;  // trailer
    stream.resize(end + 2);
    return stream;
}

}  // namespace gifenc

plat::PicturePtr ucAniGIF::AnimatedGIF() {
    if (m_CurrentFrame == 0) return nullptr;
    return MakeGifPicture(m_CurrentFrame);
}

// The frame as it sits in the strip (already mirrored when Mirrored asks for it), its own
// colour table and transparent colour; none when the frame, its table or the strip is
// missing, or when anything fails on the way.
plat::PicturePtr ucAniGIF::MakeGifPicture(std::int32_t FrameIndex) {
    try {
        if (!m_Frames.IsDimensioned() || FrameIndex < m_Frames.LBound() ||
            FrameIndex > m_Frames.UBound() || m_FrameBits == nullptr)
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

        gifenc::StripFrame strip;
        strip.bits = static_cast<const std::uint8_t*>(m_FrameBits);
        strip.columns = info.bmiHeader.biWidth;
        strip.rows = info.bmiHeader.biHeight;  // bottom-up
        strip.stride = ScanlineBytes(8, strip.columns);
        strip.left = frame.Offset;
        strip.width = frame.Width & 0xFFFF;
        strip.height = frame.Height & 0xFFFF;
        gifenc::FrameColours colours{std::span<const std::int32_t>(table, static_cast<std::size_t>(count)),
                                     frame.TransFlag == 1, frame.TransIndex};

        const std::vector<std::uint8_t> stream = gifenc::EncodeGifFrame(strip, colours);
        if (stream.empty()) return nullptr;
        return PictureFromBytes(stream, static_cast<std::int32_t>(stream.size()));
    } catch (const std::exception&) {
        return nullptr;
    }
}
