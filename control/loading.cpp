// The load pipeline and its sources. A source (file, byte array, download, persisted bag)
// only fills m_GifData; LoadGifData then clears the control, parses the buffer and has
// the frames built. Failures come back as a frame count of 0, a False or an event, never
// as an error to the caller.
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "control/background_frames.h"
#include "control/control_internal.h"
#include "control/frame_store.h"
#include "control/prepared_gif.h"
#include "control/ucAniGIF.h"
#include "gif/index.h"
#include "host_services/values/file_names.h"
#include "host_services/values/runtime_error.h"
#include "platform/memory.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRemoteProperty = "remoteGIF";
// Take the copy from the host's download cache when the network fails.
constexpr long kAsyncReadCacheFallback = 0x80000;
// A header (signature and logical screen) and the smallest possible block after it.
constexpr std::size_t kMinRemoteBytes = 15;
constexpr std::int64_t kMaxGifBytes = std::numeric_limits<std::int32_t>::max();

// The path the file interface opens for a UTF-8 name. Every name takes this one route,
// whatever characters it holds: on Windows the path reaches the wide interface.
fs::path FileInterfaceName(const std::string& utf8Name) { return hs::PathFromUtf8(utf8Name); }

// The first `wanted` bytes of the file a GIF was indexed from, while it is still the file the
// index describes (bytes of another file would not be what the index says); none when they
// cannot be read whole, or a stop cut the read short.
std::optional<std::vector<std::uint8_t>> ReadIndexedFile(const framestore::GifFile& file, std::int64_t wanted,
                                                         std::stop_token stop = {}) {
    if (wanted <= 0 || static_cast<std::int64_t>(file.size) > kMaxGifBytes || !file.Unchanged()) return std::nullopt;
    try {
        std::vector<std::uint8_t> bytes = ReadFileStart(file.path, static_cast<std::uintmax_t>(wanted), stop);
        if (bytes.size() == static_cast<std::size_t>(wanted) && file.Unchanged()) return bytes;
    } catch (const std::runtime_error&) {
        // As a file that cannot be read at all.
    }
    return std::nullopt;
}

// An empty buffer with room for `bytes`, whose memory is told that it is about to be filled:
// GIF bytes can run to many megabytes, and touching them page by page is a large part of a load.
std::vector<std::uint8_t> BufferToFill(std::size_t bytes) {
    std::vector<std::uint8_t> buffer;
    buffer.reserve(bytes);
    plat::ExpectWholeWrite(buffer.data(), bytes);
    return buffer;
}

// A file whose load replaces the GIF byte buffer: a missing, unopenable (a folder is no
// file) or empty one leaves the buffer as it was, to be loaded again.
std::optional<framestore::GifFile> FileToLoad(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // Opened through stdio, not a stream: the first stream of a program sets the C++ locale up,
    // which costs more than loading a small GIF.
    if (ec || !fs::is_regular_file(status) || !hs::OpenFile(hs::Utf8FromPath(path), "rb")) return std::nullopt;
    std::optional<framestore::GifFile> file = framestore::GifFile::Describe(path);
    if (!file || file->size == 0) return std::nullopt;
    return file;
}

// The whole file, or nothing when a short read, or a size beyond 32-bit ones, releases the
// buffer instead.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const framestore::GifFile& file) {
    if (file.size > static_cast<std::uintmax_t>(kMaxGifBytes)) return std::nullopt;
    try {
        std::vector<std::uint8_t> bytes = ReadFileStart(file.path, file.size);
        if (bytes.size() == file.size) return bytes;
    } catch (const std::runtime_error&) {
        // Unreadable after it opened: as short a read as any.
    }
    return std::nullopt;
}

// Bytes of an array of count1 x count2 elements; more than a Long holds is the engine's
// overflow error.
std::int64_t ArrayByteCount(long count1, long count2, std::size_t elementSize) {
    const auto fits = [](std::int64_t v) { return v >= 0 && v <= kMaxGifBytes; };
    if (!fits(count1) || !fits(count2) || !fits(static_cast<std::int64_t>(elementSize))) hs::RaiseOverflow();
    const std::int64_t elements = std::int64_t{count1} * count2;
    if (!fits(elements) || (elementSize != 0 && elements > kMaxGifBytes / static_cast<std::int64_t>(elementSize)))
        hs::RaiseOverflow();
    return elements * static_cast<std::int64_t>(elementSize);
}

// Deselects a surface's bitmap and deletes it. Returns the bitmap when it could not be
// deselected, to be deleted once its DC is gone, so no handle is left behind.
plat::HBITMAP DeselectAndDelete(plat::HDC dc, plat::HBITMAP& dib, plat::HGDIOBJ& oldBmp) {
    plat::HBITMAP leftover = 0;
    if (dib != 0) {
        const plat::HGDIOBJ displaced = plat::SelectObject(dc, oldBmp);
        if (!plat::DeleteObject(displaced != 0 ? displaced : dib)) leftover = dib;
        dib = 0;
        oldBmp = 0;
    }
    return leftover;
}

void DeleteDCThen(plat::HDC& dc, plat::HBITMAP leftover) {
    if (dc != 0) plat::DeleteDC(dc);
    dc = 0;
    if (leftover != 0) plat::DeleteObject(leftover);
}

std::int32_t WordAt(const std::uint8_t* bytes) { return bytes[0] + 256 * bytes[1]; }

}  // namespace

// ---------------- the pipeline ----------------

// Clears the control, parses m_GifData and builds the frames. Returns the frame count;
// 0 leaves the control cleared, its buffer released and its surface repainted.
std::int32_t ucAniGIF::LoadGifData(gif::GifIndex* indexed) {
    ClearGif();
    m_GifWidth = m_GifHeight = m_Loops = 0;
    m_ScaleX = m_ScaleY = 0;
    std::int32_t frames = 0;
    if (m_GifData.IsDimensioned()) frames = ReadGifFile(indexed);
    if (frames != 0) {
        bool bFirstPass = true;
        bool built = false;
        IgnoringErrors([&] { built = BuildFrames(bFirstPass); });
        if (!built) {
            frames = 0;
        } else if (IsUserMode() && frames == 1) {
            // A single frame gets no timer tick; tell the host it is shown.
            bool viaTimer = false;
            IgnoringErrors([&] { RaiseFrameChanged(1, viaTimer); });
        }
    }
    if (frames == 0) {
        m_GifData.Erase();
        ClearGif();
        IgnoringErrors([&] { hs::UserControl::Refresh(); });
    }
    return frames;
}

// Releases everything a load built; property settings and m_GifData stay. Every step runs
// even when an earlier one fails.
void ucAniGIF::ClearGif() {
    // Frames still decoding are not waited for: their workers stop after the frame in hand,
    // and are joined here, before the strip they write into goes.
    m_BackgroundFrames.reset();
    IgnoringErrors([&] { SetFrameTimer(false); });
    m_Store.reset();  // waits for its worker, which may be decoding
    m_Frames.Erase();
    m_Action = ucAnimation::Stopped;
    m_CurrentFrame = 0;
    m_CallbackEntry = 0;

    DeleteDCThen(m_FrameDC, DeselectAndDelete(m_FrameDC, m_FrameDib, m_FrameOldBmp));
    m_FrameBits = nullptr;  // the pixels went with the strip
    const plat::HBITMAP canvasLeft = DeselectAndDelete(m_CanvasDC, m_CanvasDib, m_CanvasOldBmp);
    m_CanvasBits = nullptr;
    if (m_MaskDib != 0) plat::DeleteObject(m_MaskDib);
    m_MaskDib = 0;
    m_MaskBits = nullptr;
    DeleteDCThen(m_CanvasDC, canvasLeft);
    m_HeldDisposal.frame = 0;  // its rectangle belonged to the canvas just deleted
    m_BandedFrame = 0;
    m_Shown = {};  // and what the screen shows came from it

    m_ColorTables.Erase();
    m_CachedTables.Erase();
    m_MaskPalette.Erase();
    m_Spans.Erase();
    m_TableCount = 0;
    m_CacheFlag = 0;
    IgnoringErrors([&] { ReleaseCallbackThunk(); });
}

// ---------------- helpers ----------------

// True in a live program, False on a design surface or when the host cannot tell.
bool ucAniGIF::IsUserMode() const {
    try {
        return AmbientUserMode();
    } catch (const std::exception&) {
        return false;
    }
}

// Fills the whole buffer from abSource, starting at its element nFirst. A source too
// short for that is the engine's subscript error; nothing is read outside it.
void ucAniGIF::CopyBagBytes(const hs::ByteArray& abSource, std::int32_t nFirst) {
    if (!m_GifData.IsDimensioned()) return;
    const std::int64_t count = static_cast<std::int64_t>(m_GifData.size());
    const std::int64_t first = abSource.IsDimensioned() ? std::int64_t{nFirst} - abSource.LBound() : -1;
    if (first < 0 || first + count > static_cast<std::int64_t>(abSource.size()))
        throw hs::RuntimeError(hs::kErrSubscript, "CopyBagBytes", "Subscript out of range");
    std::memcpy(m_GifData.data(), abSource.data() + first, static_cast<std::size_t>(count));
}

// ---------------- the sources ----------------

// A live control takes the file as every host does (PreparedGif::FromFile): a large one is
// indexed from the disk, and a GIF played from a frame store is then never held whole. On a
// design surface, where nothing plays, the file is read whole.
bool ucAniGIF::LoadAnimatedGIF_File(const std::string& FileName) {
    try {
        const std::optional<framestore::GifFile> file = FileToLoad(FileInterfaceName(FileName));
        if (file && IsUserMode())
            return LoadPreparedGif(PreparedGif::FromFile(file->path, static_cast<std::uintmax_t>(m_FrameMemoryBytes)));
        IgnoringErrors([&] {
            if (!file) return;
            std::optional<std::vector<std::uint8_t>> bytes = ReadWholeFile(*file);
            if (!bytes) {
                m_GifData.Erase();
                return;
            }
            m_GifData = hs::ByteArray::FromVector(std::move(*bytes), 1);
            m_SourceFile = std::make_unique<framestore::GifFile>(*file);
        });
        const std::int32_t frames = LoadGifData();
        m_SourceFile.reset();  // another source's bytes are not this file's
        return frames != 0;
    } catch (const std::exception&) {
        return false;
    }
}

bool ucAniGIF::LoadAnimatedGIF_Array(const hs::ByteArray& Bytes) {
    return LoadAnimatedGIF_ArrayRaw(Bytes.IsDimensioned(), Bytes.Dims(), Bytes.IsDimensioned() ? Bytes.Count(1) : 0,
                                    Bytes.Dims() == 2 ? Bytes.Count(2) : 1, 1, Bytes.data());
}

// The array's elements as raw bytes in storage order, whatever their type; lower bounds
// do not matter. An array without storage (or of 3 or more dimensions) leaves the buffer
// as it was for the pipeline to judge; one of 0 bytes, or of more than a Long counts,
// returns False at once and the control keeps its frames.
bool ucAniGIF::LoadAnimatedGIF_ArrayRaw(bool hasStorage, int dims, long count1, long count2, std::size_t elementSize,
                                        const void* data) {
    try {
        if (hasStorage && dims < 3) {
            const std::int64_t bytes = ArrayByteCount(count1, dims == 2 ? count2 : 1, elementSize);
            if (bytes == 0 || data == nullptr)
                throw hs::RuntimeError(hs::kErrSubscript, "LoadAnimatedGIF_Array", "Subscript out of range");
            m_GifData.Erase();
            std::vector<std::uint8_t> copy = BufferToFill(static_cast<std::size_t>(bytes));
            const auto* first = static_cast<const std::uint8_t*>(data);
            copy.assign(first, first + bytes);
            m_GifData = hs::ByteArray::FromVector(std::move(copy), 1);
        }
    } catch (const std::exception&) {
        return false;
    }
    try {
        return LoadGifData() != 0;
    } catch (const std::exception&) {
        return false;
    }
}

// The array loader's own refusals first, then LoadGifData's: no usable frame, or surfaces
// too large for the frames.
bool ucAniGIF::ArrayWouldLoad(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || static_cast<std::int64_t>(bytes.size()) > kMaxGifBytes) return false;
    const gif::GifIndex index = gif::IndexGif(bytes);
    return index.FrameCount() > 0 && SurfacesRefusal(index).empty();
}

std::string ucAniGIF::SizeRefusal(std::span<const std::uint8_t> bytes) {
    const gif::GifIndex index = gif::IndexGif(bytes);
    return index.FrameCount() > 0 ? SurfacesRefusal(index) : std::string();
}

bool ucAniGIF::PreparedWouldLoad(const PreparedGif& gif) {
    const std::int64_t size = gif.bytes.empty() && gif.file ? static_cast<std::int64_t>(gif.file->size)
                                                           : static_cast<std::int64_t>(gif.bytes.size());
    if (size == 0 || size > kMaxGifBytes) return false;
    return gif.index.FrameCount() > 0 && SurfacesRefusal(gif.index).empty();
}

std::string ucAniGIF::PreparedSizeRefusal(const PreparedGif& gif) {
    return gif.index.FrameCount() > 0 ? SurfacesRefusal(gif.index) : std::string();
}

// The bytes of a GIF indexed from its file: the head alone when its store reads the frames
// back from the file, else the whole file, which must still be the one indexed.
bool ucAniGIF::ReadPreparedBytes(PreparedGif& gif) {
    if (!gif.bytes.empty()) return true;
    if (!gif.file) return false;
    const std::int64_t size = static_cast<std::int64_t>(gif.file->size);
    const std::int64_t wanted = BytesToHold(gif.index, size);
    std::optional<std::vector<std::uint8_t>> bytes = ReadIndexedFile(*gif.file, wanted);
    if (!bytes) return false;
    gif.bytes = std::move(*bytes);
    m_GifDataIsHead = wanted < size;
    return true;
}

void ucAniGIF::ReadHeldBytes(PreparedGif& gif, std::int64_t frameMemoryBytes, std::stop_token stop) {
    if (!gif.bytes.empty() || !gif.file || gif.index.FrameCount() == 0) return;
    const auto size = static_cast<std::int64_t>(gif.file->size);
    if (LiveBytesToHold(gif.index, size, frameMemoryBytes) != size) return;
    // When they cannot be had, the load reads the file itself and says so if it still cannot.
    if (std::optional<std::vector<std::uint8_t>> bytes = ReadIndexedFile(*gif.file, size, stop))
        gif.bytes = std::move(*bytes);
}

bool ucAniGIF::LoadPreparedGif(PreparedGif&& gif) {
    const auto forgetTheFile = [this] {
        m_SourceFile.reset();  // another source's bytes are not this file's
        m_GifDataIsHead = false;
    };
    try {
        if (!ReadPreparedBytes(gif)) {
            // As a load of bytes that are no GIF ends: the control cleared.
            forgetTheFile();
            m_GifData.Erase();
            LoadGifData();
            return false;
        }
        m_GifData = hs::ByteArray::FromVector(std::move(gif.bytes), 1);
        if (gif.file) m_SourceFile = std::make_unique<framestore::GifFile>(std::move(*gif.file));
        const std::int32_t frames = LoadGifData(&gif.index);
        forgetTheFile();
        return frames != 0;
    } catch (const std::exception&) {
        forgetTheFile();
        return false;
    }
}

void ucAniGIF::LoadAnimatedGIF_Remote(const std::string& RemotePath) {
    if (RemotePath.empty()) return;
    try {
        AsyncRead(RemotePath, hs::vbAsyncTypeByteArray, kRemoteProperty, kAsyncReadCacheFallback);
    } catch (const std::exception&) {
        IgnoringErrors([&] { RaiseRemoteLoadFailure(); });
    }
}

// A download arrived. It is checked straight from the delivered bytes, and m_GifData is
// replaced only once the host agreed to load it: a download that is refused, not a GIF or
// cancelled leaves the previous GIF, its bytes and any frames still being built, alone.
void ucAniGIF::UserControl_AsyncReadComplete(hs::AsyncProperty& AsyncProp) {
    try {
        // Delivered data that is no byte array counts as a failed download.
        const bool isBytes = AsyncProp.Value.Type() == hs::VarType::ByteArray;
        const hs::ByteArray empty;
        const hs::ByteArray& data = isBytes ? AsyncProp.Value.AsBytes() : empty;
        const std::size_t size = data.IsDimensioned() ? data.size() : 0;
        if (size < kMinRemoteBytes || static_cast<std::int64_t>(size) > kMaxGifBytes ||
            !IsGifSignature(std::span(data.data(), 6))) {
            RaiseRemoteLoadFailure();
            return;
        }
        const float width = std::trunc(ScaleX(static_cast<float>(WordAt(data.data() + 6)), hs::vbPixels, ScaleMode()));
        const float height = std::trunc(ScaleY(static_cast<float>(WordAt(data.data() + 8)), hs::vbPixels, ScaleMode()));
        bool Cancel = false;
        RaiseRemoteLoadComplete(width, height, Cancel);
        if (Cancel) return;
        m_GifData.ReDim(1, static_cast<long>(size));
        CopyBagBytes(data, static_cast<std::int32_t>(data.LBound()));
        LoadGifData();
    } catch (const std::exception&) {
        // A handler's failure ends the load here; the loaders raise nothing to the host.
    }
}

void ucAniGIF::UserControl_AsyncReadProgress(hs::AsyncProperty& AsyncProp) {
    if (AsyncProp.StatusCode != hs::vbAsyncStatusCodeError) return;
    IgnoringErrors([&] { CancelAsyncRead(AsyncProp.PropertyName); });
    IgnoringErrors([&] { RaiseRemoteLoadFailure(); });
}
