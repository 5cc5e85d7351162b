// libpng reads the frame from a stream served piece by piece out of the file's bytes, so no
// frame's data is copied before libpng inflates it. libpng reports errors by longjmp: the one
// setjmp is in ReadGuarded, and every frame a longjmp can cross (ReadFrameRows, the read
// callback) holds nothing that needs destroying.
#include "apng/frame_decoder.h"

#include "apng/library.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>

namespace apng {

namespace {

constexpr std::uint8_t kSignature[kSignatureBytes] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::array<std::uint8_t, 12> kImageEnd = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
// The CRCs of the data chunks are not worked out again: the walk checked the file's, and libpng
// is told to use the data unchecked (see ReadFrameRows).
constexpr std::array<std::uint8_t, 4> kUncheckedCrc = {0, 0, 0, 0};
constexpr std::size_t kBgraBytes = 4;

void PutBe32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// The signature, a header of the frame's size (the file's pixel format), PLTE and tRNS.
std::vector<std::uint8_t> FramePrefix(const ChunkIndex& index, const FrameControl& control) {
    std::vector<std::uint8_t> prefix(std::begin(kSignature), std::end(kSignature));
    std::uint8_t header[8 + 13 + 4] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    PutBe32(header + 8, control.width);
    PutBe32(header + 12, control.height);
    std::memcpy(header + 16, index.header.fields.data() + 8, 5);
    PutBe32(header + 21, ChunkCrc(std::span<const std::uint8_t>(header + 4, 4 + 13)));
    prefix.insert(prefix.end(), std::begin(header), std::end(header));
    prefix.insert(prefix.end(), index.palette.begin(), index.palette.end());
    prefix.insert(prefix.end(), index.transparency.begin(), index.transparency.end());
    return prefix;
}

// The small PNG, as pieces: the prefix; for each data chunk its length and "IDAT", its payload
// in the file, a CRC; then IEND.
class FrameStream {
public:
    FrameStream(std::span<const std::uint8_t> file, std::span<const std::uint8_t> prefix, std::span<const DataSpan> data)
        : file_(file), prefix_(prefix), data_(data) {}

    // Copies the next `length` bytes of the stream; false when it ends first.
    bool Read(std::uint8_t* out, std::size_t length) {
        while (length > 0) {
            const std::span<const std::uint8_t> piece = Piece(piece_);
            if (piece.empty() && piece_ > LastPiece()) return false;
            const std::size_t taken = std::min(length, piece.size() - offset_);
            if (taken > 0) std::memcpy(out, piece.data() + offset_, taken);
            out += taken;
            length -= taken;
            offset_ += taken;
            if (offset_ == piece.size()) {
                ++piece_;
                offset_ = 0;
            }
        }
        return true;
    }

private:
    static constexpr std::size_t kPiecesPerChunk = 3;
    std::size_t LastPiece() const { return 1 + kPiecesPerChunk * data_.size(); }

    std::span<const std::uint8_t> Piece(std::size_t n) {
        if (n == 0) return prefix_;
        if (n == LastPiece()) return kImageEnd;
        if (n > LastPiece()) return {};
        const DataSpan& chunk = data_[(n - 1) / kPiecesPerChunk];
        switch ((n - 1) % kPiecesPerChunk) {
            case 0:
                PutBe32(chunkHeader_.data(), chunk.length);
                std::memcpy(chunkHeader_.data() + 4, "IDAT", 4);
                return chunkHeader_;
            case 1: return file_.subspan(chunk.offset, chunk.length);
            default: return kUncheckedCrc;
        }
    }

    std::span<const std::uint8_t> file_;
    std::span<const std::uint8_t> prefix_;
    std::span<const DataSpan> data_;
    std::size_t piece_ = 0;
    std::size_t offset_ = 0;
    std::array<std::uint8_t, 8> chunkHeader_{};
};

void ReadFromStream(png_structp png, png_bytep out, std::size_t length) {
    auto* stream = static_cast<FrameStream*>(Library().getIoPtr(png));
    if (!stream->Read(out, length)) Library().error(png, "the frame's data ends early");
}

// libpng's words are not the user's: a frame that fails ends the pass, and says nothing.
void OnPngError(png_structp png, png_const_charp) { Library().longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

class PngReader {
public:
    PngReader() {
        png_ = Library().createReadStruct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
        if (png_) info_ = Library().createInfoStruct(png_);
    }
    ~PngReader() {
        if (png_) Library().destroyReadStruct(&png_, info_ ? &info_ : nullptr, nullptr);
    }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    bool Ready() const { return png_ && info_; }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

struct FrameRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::uint32_t width = 0;   // pixels
    std::uint32_t height = 0;  // pixels
    bool interlaced = false;
    std::uint8_t* rows = nullptr;  // one row, or every row of an interlaced frame
    const RowSink* sink = nullptr;
};

// Every pixel format to 8-bit B, G, R, A: palettes, low bit depths and tRNS expanded, 16 bits
// cut to their high byte, grey to RGB, an opaque alpha added where there is none. Each is a
// no-op on a format it does not concern.
void SetBgraTransforms(const FrameRead& read) {
    const LibraryCalls& png = Library();
    png.setExpand(read.png);
    png.setStrip16(read.png);
    png.setGrayToRgb(read.png);
    png.setBgr(read.png);
    png.setAddAlpha(read.png, 0xFF, PNG_FILLER_AFTER);
}

// libpng may longjmp out of any call here.
bool ReadFrameRows(const FrameRead& read) {
    const LibraryCalls& png = Library();
    // The walk checked the CRC of every chunk whose bytes are served, and the ones made here
    // carry none worth checking.
    png.setCrcAction(read.png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    // The frame is within the canvas, already bounded; libpng's own default would refuse
    // frames wider or taller than a million pixels.
    png.setUserLimits(read.png, 0x7FFFFFFF, 0x7FFFFFFF);
    png.readInfo(read.png, read.info);
    SetBgraTransforms(read);
    const int passes = png.setInterlaceHandling(read.png);
    png.readUpdateInfo(read.png, read.info);
    const std::size_t rowBytes = std::size_t{read.width} * kBgraBytes;
    if (png.getRowbytes(read.png, read.info) != rowBytes) return false;
    if (!read.interlaced) {
        for (std::uint32_t y = 0; y < read.height; ++y) {
            png.readRow(read.png, read.rows, nullptr);
            (*read.sink)(y, read.rows);
        }
        return true;
    }
    for (int pass = 0; pass < passes; ++pass)
        for (std::uint32_t y = 0; y < read.height; ++y) png.readRow(read.png, read.rows + y * rowBytes, nullptr);
    for (std::uint32_t y = 0; y < read.height; ++y) (*read.sink)(y, read.rows + y * rowBytes);
    return true;
}

bool ReadGuarded(const FrameRead& read) {
    if (setjmp(*Library().setLongjmpFn(read.png, longjmp, sizeof(std::jmp_buf)))) return false;
    return ReadFrameRows(read);
}

}  // namespace

bool DecodeFrame(std::span<const std::uint8_t> bytes, const ChunkIndex& index, const IndexedFrame& frame,
                 std::vector<std::uint8_t>& rowBuffer, const RowSink& sink) {
    const FrameControl& control = frame.control;
    const std::vector<std::uint8_t> prefix = FramePrefix(index, control);
    FrameStream stream(bytes, prefix, frame.data);
    PngReader reader;
    if (!reader.Ready()) return false;
    Library().setReadFn(reader.png(), &stream, ReadFromStream);
    const bool interlaced = index.header.interlace != 0;
    const std::size_t rowBytes = std::size_t{control.width} * kBgraBytes;
    // An interlaced frame's rows come in seven passes, so all of them are held at once; such a
    // frame's buffer goes when it is drawn.
    std::vector<std::uint8_t> interlacedRows;
    if (interlaced) interlacedRows.resize(rowBytes * control.height);
    else if (rowBuffer.size() < rowBytes) rowBuffer.resize(rowBytes);
    const FrameRead read{reader.png(), reader.info(), control.width, control.height, interlaced,
                         interlaced ? interlacedRows.data() : rowBuffer.data(), &sink};
    return ReadGuarded(read);
}

}  // namespace apng
