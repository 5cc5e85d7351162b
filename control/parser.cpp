// The GIF stream parser of the control: the stream's index (gif/index.h) copied into
// the members that extraction, composition and the palette read. The parse itself lives
// there, free of the control's state.
#include <algorithm>
#include <exception>
#include <utility>

#include "control/ucAniGIF.h"
#include "gif/index.h"

namespace {

// The span table starts at 10 entries and grows by 5 once a frame fills it, so one entry past
// the last frame is always there for the Start of an image that did not finish.
constexpr long kInitialSpans = 10;
constexpr long kSpanGrowth = 5;
constexpr long kColorCountEntry = 256;  // a table: 256 colours, then the colour count

std::span<const std::uint8_t> StreamOf(const hs::ByteArray& data) {
    if (!data.IsDimensioned()) return {};
    return {data.data(), data.size()};
}

FrameInfo ToFrameInfo(const gif::Frame& f) {
    FrameInfo info;
    info.Left = f.left;
    info.Top = f.top;
    info.Width = f.width;
    info.Height = f.height;
    info.Delay = f.delay;
    info.TableIndex = f.tableIndex;
    info.Offset = f.offset;
    info.TransIndex = f.transIndex;
    info.TransFlag = f.transFlag;
    info.Disposal = f.disposal;
    return info;
}

long SpanTableBound(std::size_t frames) {
    long bound = kInitialSpans;
    while (static_cast<long>(frames) >= bound) bound += kSpanGrowth;
    return bound;
}

void StoreFrames(hs::HostArray<FrameInfo>& store, const gif::GifIndex& index) {
    if (index.frames.empty()) return;
    store.ReDim(1, static_cast<long>(index.frames.size()));
    for (std::size_t i = 0; i < index.frames.size(); ++i)
        store(static_cast<long>(i) + 1) = ToFrameInfo(index.frames[i]);
}

void StoreSpans(hs::HostArray<FrameSpan>& spans, const gif::GifIndex& index) {
    spans.ReDim(1, SpanTableBound(index.frames.size()));
    for (std::size_t i = 0; i < index.frames.size(); ++i) {
        const gif::Span& image = index.frames[i].image;
        spans(static_cast<long>(i) + 1) = FrameSpan{image.length, image.start};
    }
    if (index.unfinishedImage != 0) spans(static_cast<long>(index.frames.size()) + 1).Start = index.unfinishedImage;
}

// Tables 0..T as runs of 257 entries, so that entry 0 of any table can serve as a colour table.
void StoreColorTables(hs::LongArray& store, const gif::GifIndex& index) {
    if (index.tables.empty()) return;
    store.ReDim(0, kColorCountEntry, 0, static_cast<long>(index.tables.size()) - 1);
    for (std::size_t t = 0; t < index.tables.size(); ++t) {
        const std::vector<std::int32_t>& colors = index.tables[t].colors;
        const long table = static_cast<long>(t);
        std::copy(colors.begin(), colors.end(), &store(0, table));
        store(kColorCountEntry, table) = static_cast<std::int32_t>(colors.size());
    }
}

// The local tables read whole: the one the stream ended inside has no colours.
std::int32_t LocalTablesRead(const gif::GifIndex& index) {
    if (index.tables.empty()) return 0;
    return static_cast<std::int32_t>(std::count_if(index.tables.begin() + 1, index.tables.end(),
                                                   [](const gif::ColorTable& t) { return !t.colors.empty(); }));
}

}  // namespace

bool ucAniGIF::IsGifSignature(std::span<const std::uint8_t> bytes) { return gif::IsGifSignature(bytes); }

// The frame count of the stream in m_GifData, 0 when it is no usable GIF; the frames, spans,
// colour tables, sizes and loop count in the members, even those read before a failure.
// Starts from the cleared outputs that LoadGifData provides. Never raises.
std::int32_t ucAniGIF::ReadGifFile(gif::GifIndex* indexed) {
    gif::GifIndex index = indexed ? std::move(*indexed) : gif::IndexGif(StreamOf(m_GifData));
    m_GifWidth = index.width;
    m_GifHeight = index.height;
    m_Loops = index.loops;
    m_TableCount = LocalTablesRead(index);
    try {
        StoreSpans(m_Spans, index);
        StoreFrames(m_Frames, index);
        StoreColorTables(m_ColorTables, index);
    } catch (const std::exception&) {
        // No memory for the members: what was stored stands, as when the parse ran out of it.
    }
    return index.FrameCount();
}
