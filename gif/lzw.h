// GIF's 8-bit LZW, header-only: rows of colour indices in, a clear code first, an end code
// last and the data framed in sub-blocks out. Every image data the project writes (the
// control's snapshots, the built-in animation) comes out of it, through BlockWriter.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace gif {

// The choices GIF leaves an LZW writer that show in its bytes; every style decodes to the
// same indices.
struct LzwStyle {
    std::int32_t subBlockData;  // data bytes in a full sub-block, 254 or 255
    bool clearOnceFull;         // clear right after code 4095 is assigned, not one code later
};

// The control's snapshot stream, byte for byte as its stored pictures and tests have it.
inline constexpr LzwStyle kSnapshotStyle{254, false};
// Full 255-byte sub-blocks and the earliest clear.
inline constexpr LzwStyle kPlainStyle{255, true};

// 8-bit colour indices, `height` rows of `width`, the first row at `top` and each next row
// `step` bytes on (negative for a bottom-up surface).
struct IndexRows {
    const std::uint8_t* top = nullptr;
    std::ptrdiff_t step = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Bit-packer state carried from one code to the next.
struct CodePacker {
    std::int32_t nPos = 0;        // next write position in the stream
    std::int32_t nBitCount = 0;   // pending bits, 0 to 7 between codes
    std::int32_t nAccum = 0;      // the pending bits, least significant first
    std::int32_t nCodeBits = 9;   // width of the next code
    std::int32_t nBlockFill = 1;  // next free index of the sub-block being filled
    std::int32_t nBlockData = kSnapshotStyle.subBlockData;  // data bytes in a full sub-block
};

// Byte 0 receives the sub-block's length, bytes 1 to nBlockData its data.
using SubBlock = std::array<std::uint8_t, 256>;

constexpr std::int32_t kClearCode = 256;
constexpr std::int32_t kEndCode = 257;
constexpr std::int32_t kHashSize = 5003;

namespace lzw_detail {

constexpr std::int32_t kMaxCode = 4096;    // a 12-bit code table is full at this code
constexpr std::int32_t kGrowMargin = 260;  // room needed beyond nPos before a full sub-block

// Grows the stream (new bytes 0) so that it holds at least `size` bytes.
inline void EnsureSize(std::vector<std::uint8_t>& stream, std::size_t size, std::size_t growTo) {
    if (stream.size() < size) stream.resize(growTo);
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

// Moves a full sub-block (length byte and its data) into the stream at nPos; returns the
// position after it.
[[gnu::noinline]] inline std::int32_t EmitFullSubBlock(std::vector<std::uint8_t>& stream, SubBlock& block,
                                                       std::int32_t nPos, std::int32_t nBlockData) {
    block[0] = static_cast<std::uint8_t>(nBlockData);
    const auto pos = static_cast<std::size_t>(nPos);
    EnsureSize(stream, pos + kGrowMargin + 1, pos + 513);
    std::memcpy(stream.data() + pos, block.data(), static_cast<std::size_t>(nBlockData) + 1);
    return nPos + nBlockData + 1;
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
        if (p.nBlockFill == p.nBlockData) {
            p.nPos = EmitFullSubBlock(stream, block, p.nPos, p.nBlockData);
            p.nBlockFill = 0;
        }
        ++p.nBlockFill;
    }
}

// Writes the partial byte and the partial sub-block; nothing when nothing is pending.
inline void FlushCodes(std::vector<std::uint8_t>& stream, SubBlock& block, CodePacker& p) {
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

}  // namespace lzw_detail

// Appends nCode (nCodeBits wide) to the sub-block, moving every full sub-block into the
// stream at nPos. A negative nCode flushes the partial byte and the partial sub-block.
// The stream grows when fewer than 260 bytes are left beyond nPos.
inline void WriteGifCode(std::vector<std::uint8_t>& stream, SubBlock& block, std::int32_t nCode,
                         CodePacker& packer) {
    if (nCode >= 0)
        lzw_detail::PackCode(stream, block, nCode, packer);
    else
        lzw_detail::FlushCodes(stream, block, packer);
}

// Compresses the rows (at least one pixel) into sub-blocks written from packerOut.nPos on,
// growing the stream as needed: clear code, codes, end code and the final flush, without the
// block terminator. packerOut.nPos ends after the last sub-block.
inline void CompressRows(std::vector<std::uint8_t>& stream, SubBlock& block, CodePacker& packerOut,
                         const IndexRows& rows, const LzwStyle& style) {
    using namespace lzw_detail;
    CodePacker packer = packerOut;  // a local copy the compiler can keep in registers
    packer.nBlockData = style.subBlockData;
    StringTable table;
    const std::int32_t clearAt = style.clearOnceFull ? kMaxCode - 1 : kMaxCode;
    std::int32_t nextCode = kEndCode + 1;
    std::int32_t codeLimit = (1 << packer.nCodeBits) - 1;
    PackCode(stream, block, kClearCode, packer);

    std::int32_t ent = rows.top[0];
    for (std::int32_t y = 0; y < rows.height; ++y) {
        const std::uint8_t* row = rows.top + static_cast<std::ptrdiff_t>(y) * rows.step;
        for (std::int32_t x = y == 0 ? 1 : 0; x < rows.width; ++x) {
            const std::int32_t c = row[x];
            std::int32_t code = 0;
            if (table.Find(c, ent, code)) {
                ent = code;
                continue;
            }
            PackCode(stream, block, ent, packer);
            table.Add(c, ent, nextCode);
            ent = c;
            if (nextCode == clearAt) {
                PackCode(stream, block, kClearCode, packer);
                table.Clear();
                packer.nCodeBits = 9;
                nextCode = kEndCode;
                codeLimit = (1 << packer.nCodeBits) - 1;
            } else if (nextCode > codeLimit) {
                ++packer.nCodeBits;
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

// Appends the image data of the rows (at least one pixel): the minimum code size 8, the
// sub-blocks and the block terminator.
inline void AppendImageData(std::vector<std::uint8_t>& out, const IndexRows& rows, const LzwStyle& style) {
    out.push_back(8);
    CodePacker packer;
    packer.nPos = static_cast<std::int32_t>(out.size());
    SubBlock block{};
    CompressRows(out, block, packer, rows, style);
    out.resize(static_cast<std::size_t>(packer.nPos));
    out.push_back(0);
}

}  // namespace gif
