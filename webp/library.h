// libwebp's calls that the room makes, reached through one table. On Linux the library is
// opened by the first WebP read (a program that never meets one, such as `anigif info` on a GIF,
// never loads it); the Windows build links it in whole.
#pragma once

#include <webp/decode.h>
#include <webp/demux.h>

namespace webp {

struct LibraryCalls {
    decltype(&WebPGetFeaturesInternal) getFeaturesInternal = nullptr;
    decltype(&WebPDemuxInternal) demuxInternal = nullptr;
    decltype(&WebPDemuxDelete) demuxDelete = nullptr;
    decltype(&WebPDemuxGetI) demuxGetI = nullptr;
    decltype(&WebPDemuxGetFrame) demuxGetFrame = nullptr;
    decltype(&WebPDemuxNextFrame) demuxNextFrame = nullptr;
    decltype(&WebPDemuxReleaseIterator) demuxReleaseIterator = nullptr;
    decltype(&WebPAnimDecoderOptionsInitInternal) animDecoderOptionsInitInternal = nullptr;
    decltype(&WebPAnimDecoderNewInternal) animDecoderNewInternal = nullptr;
    decltype(&WebPAnimDecoderGetNext) animDecoderGetNext = nullptr;
    decltype(&WebPAnimDecoderReset) animDecoderReset = nullptr;
    decltype(&WebPAnimDecoderDelete) animDecoderDelete = nullptr;
    decltype(&WebPAnimDecoderGetDemuxer) animDecoderGetDemuxer = nullptr;
};

// The calls, the library loaded on the first use. Throws Error ("libwebp cannot be loaded: why")
// when it cannot be, or lacks one of them.
const LibraryCalls& Library();

}  // namespace webp
