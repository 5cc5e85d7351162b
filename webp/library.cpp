#include "webp/library.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

#include <string>

#include "webp/animation.h"

namespace webp {
namespace {

#if defined(_WIN32)
LibraryCalls LoadLibraryCalls() {
    return {&WebPGetFeaturesInternal, &WebPDemuxInternal,        &WebPDemuxDelete,
            &WebPDemuxGetI,           &WebPDemuxGetFrame,        &WebPDemuxNextFrame,
            &WebPDemuxReleaseIterator, &WebPAnimDecoderOptionsInitInternal, &WebPAnimDecoderNewInternal,
            &WebPAnimDecoderGetNext,  &WebPAnimDecoderReset,     &WebPAnimDecoderDelete,
            &WebPAnimDecoderGetDemuxer};
}
#else
// The demuxer's library brings the decoder's with it, and a look-up through its handle finds
// the decoder's calls too. The name is that of the library this was built against (Debian 12's).
constexpr const char* kDemuxLibrary = "libwebpdemux.so.2";

template <class Call>
void Find(void* library, const char* name, Call& call) {
    call = reinterpret_cast<Call>(dlsym(library, name));
    if (!call) throw Error(std::string("libwebp cannot be loaded: it lacks ") + name);
}

LibraryCalls LoadLibraryCalls() {
    // Never closed: it costs nothing once loaded, and every later WebP uses it.
    void* library = dlopen(kDemuxLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        throw Error(std::string("libwebp cannot be loaded: ") + (why ? why : kDemuxLibrary));
    }
    LibraryCalls calls;
    Find(library, "WebPGetFeaturesInternal", calls.getFeaturesInternal);
    Find(library, "WebPDemuxInternal", calls.demuxInternal);
    Find(library, "WebPDemuxDelete", calls.demuxDelete);
    Find(library, "WebPDemuxGetI", calls.demuxGetI);
    Find(library, "WebPDemuxGetFrame", calls.demuxGetFrame);
    Find(library, "WebPDemuxNextFrame", calls.demuxNextFrame);
    Find(library, "WebPDemuxReleaseIterator", calls.demuxReleaseIterator);
    Find(library, "WebPAnimDecoderOptionsInitInternal", calls.animDecoderOptionsInitInternal);
    Find(library, "WebPAnimDecoderNewInternal", calls.animDecoderNewInternal);
    Find(library, "WebPAnimDecoderGetNext", calls.animDecoderGetNext);
    Find(library, "WebPAnimDecoderReset", calls.animDecoderReset);
    Find(library, "WebPAnimDecoderDelete", calls.animDecoderDelete);
    Find(library, "WebPAnimDecoderGetDemuxer", calls.animDecoderGetDemuxer);
    return calls;
}
#endif

}  // namespace

// A failed load is not kept: the next WebP tries again and says why again.
const LibraryCalls& Library() {
    static const LibraryCalls calls = LoadLibraryCalls();
    return calls;
}

}  // namespace webp
