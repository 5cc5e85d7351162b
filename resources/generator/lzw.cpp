#include "resources/generator/lzw.h"

#include <algorithm>

namespace gen {
namespace {

constexpr int kMaxCodes = 4096;
constexpr int kMaxWidth = 12;

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void Put(int code, int width) {
        acc_ |= static_cast<std::uint32_t>(code) << bits_;
        bits_ += width;
        while (bits_ >= 8) {
            out_.push_back(static_cast<std::uint8_t>(acc_ & 0xFF));
            acc_ >>= 8;
            bits_ -= 8;
        }
    }
    void Flush() {
        if (bits_ > 0) out_.push_back(static_cast<std::uint8_t>(acc_ & 0xFF));
        acc_ = 0;
        bits_ = 0;
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint32_t acc_ = 0;
    int bits_ = 0;
};

// The string table as a trie: child[code * alphabet + symbol] is the code of that
// string extended by the symbol, 0 when absent (0 is never a child: children start
// above the clear and end codes). A row is wiped when its code is (re)assigned, so a
// reset only has to wipe the rows of the single-symbol roots.
class StringTable {
public:
    explicit StringTable(int alphabet)
        : alphabet_(alphabet), child_(static_cast<std::size_t>(kMaxCodes) * alphabet, 0) {}
    void Reset() { std::fill_n(child_.begin(), static_cast<std::size_t>(alphabet_) * alphabet_, 0); }
    std::uint16_t Find(int code, int symbol) const { return child_[Slot(code, symbol)]; }
    void Add(int code, int symbol, int newCode) {
        child_[Slot(code, symbol)] = static_cast<std::uint16_t>(newCode);
        std::fill_n(child_.begin() + static_cast<std::ptrdiff_t>(Slot(newCode, 0)), alphabet_, 0);
    }

private:
    std::size_t Slot(int code, int symbol) const {
        return static_cast<std::size_t>(code) * static_cast<std::size_t>(alphabet_) +
               static_cast<std::size_t>(symbol);
    }
    int alphabet_;
    std::vector<std::uint16_t> child_;
};

}  // namespace

std::vector<std::uint8_t> LzwCompress(std::span<const std::uint8_t> indices, int minCodeSize) {
    const int alphabet = 1 << minCodeSize;
    const int clearCode = alphabet;
    const int endCode = alphabet + 1;
    std::vector<std::uint8_t> out;
    BitWriter bits(out);
    StringTable table(alphabet);

    int width = minCodeSize + 1;
    int nextCode = endCode + 1;
    auto restart = [&] {
        table.Reset();
        width = minCodeSize + 1;
        nextCode = endCode + 1;
    };
    // The decoder learns each entry one code late, so it widens once the entry count
    // passes 2^width; counting the same way here keeps both sides in step.
    auto countEntry = [&] {
        ++nextCode;
        if (nextCode > (1 << width) && width < kMaxWidth) ++width;
    };

    bits.Put(clearCode, width);
    int current = -1;
    for (std::uint8_t symbol : indices) {
        if (current < 0) {
            current = symbol;
            continue;
        }
        if (int extended = table.Find(current, symbol)) {
            current = extended;
            continue;
        }
        bits.Put(current, width);
        table.Add(current, symbol, nextCode);
        countEntry();
        if (nextCode == kMaxCodes) {
            bits.Put(clearCode, width);
            restart();
        }
        current = symbol;
    }
    if (current >= 0) {
        bits.Put(current, width);
        countEntry();
    }
    bits.Put(endCode, width);
    bits.Flush();
    return out;
}

void AppendSubBlocks(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data) {
    for (std::size_t pos = 0; pos < data.size(); pos += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - pos);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(pos),
                   data.begin() + static_cast<std::ptrdiff_t>(pos + n));
    }
    out.push_back(0);
}

}  // namespace gen
