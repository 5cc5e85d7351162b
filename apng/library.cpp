/*
 * Fills a table of libpng function pointers once and hands the same table to every caller. The
 * preprocessor picks one of two loaders: on Windows the table takes the addresses of linked
 * functions, elsewhere the shared library is opened and each function looked up by name. Either
 * way a caller gets a table with no null entry; a missing library or function throws Error
 * instead.
 */
#include "apng/library.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

#include <string>

#include "apng/animation.h"

namespace apng {
namespace {

#if defined(_WIN32)
LibraryCalls LoadLibraryCalls() {
    // Values are matched to the fields of LibraryCalls by position, so both orders must change
    // together. The compiler catches a swap only where the signatures differ: png_set_expand and
    // png_set_bgr share one.
    return {&png_create_read_struct, &png_create_info_struct, &png_destroy_read_struct,
            &png_set_longjmp_fn,     &png_longjmp,            &png_set_read_fn,
            &png_get_io_ptr,         &png_error,              &png_set_crc_action,
            &png_set_user_limits,    &png_read_info,          &png_get_valid,
            &png_set_expand,         &png_set_strip_16,       &png_set_gray_to_rgb,
            &png_set_bgr,            &png_set_add_alpha,      &png_set_interlace_handling,
            &png_read_update_info,   &png_get_rowbytes,       &png_read_row};
}
#else
#define ANIGIF_APNG_NUMBER_TEXT(n) #n
// The extra step expands n before # quotes it; directly, the macro's name would become the text.
// With both numbers 16, the name is libpng16.so.16.
#define ANIGIF_APNG_NUMBER(n) ANIGIF_APNG_NUMBER_TEXT(n)
// The name is that of the library whose header this was built with (Debian 12's).
constexpr const char* kSoname =
    "libpng" ANIGIF_APNG_NUMBER(PNG_LIBPNG_VER_DLLNUM) ".so." ANIGIF_APNG_NUMBER(PNG_LIBPNG_VER_SONUM);

// Call is deduced from the field passed in, so the cast follows the header's declaration; the name
// string must match that field, which nothing checks.
template <class Call>
void Find(void* library, const char* name, Call& call) {
    call = reinterpret_cast<Call>(dlsym(library, name));
    if (!call) throw Error(std::string("libpng cannot be loaded: it lacks ") + name);
}

LibraryCalls LoadLibraryCalls() {
    // Never closed: it costs nothing once loaded, and every later frame uses it.
    void* library = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror may return null, which must not be appended to a std::string.
        const char* why = dlerror();
        throw Error(std::string("libpng cannot be loaded: ") + (why ? why : kSoname));
    }
    LibraryCalls calls;
    Find(library, "png_create_read_struct", calls.createReadStruct);
    Find(library, "png_create_info_struct", calls.createInfoStruct);
    Find(library, "png_destroy_read_struct", calls.destroyReadStruct);
    Find(library, "png_set_longjmp_fn", calls.setLongjmpFn);
    Find(library, "png_longjmp", calls.longjmp);
    Find(library, "png_set_read_fn", calls.setReadFn);
    Find(library, "png_get_io_ptr", calls.getIoPtr);
    Find(library, "png_error", calls.error);
    Find(library, "png_set_crc_action", calls.setCrcAction);
    Find(library, "png_set_user_limits", calls.setUserLimits);
    Find(library, "png_read_info", calls.readInfo);
    Find(library, "png_get_valid", calls.getValid);
    Find(library, "png_set_expand", calls.setExpand);
    Find(library, "png_set_strip_16", calls.setStrip16);
    Find(library, "png_set_gray_to_rgb", calls.setGrayToRgb);
    Find(library, "png_set_bgr", calls.setBgr);
    Find(library, "png_set_add_alpha", calls.setAddAlpha);
    Find(library, "png_set_interlace_handling", calls.setInterlaceHandling);
    Find(library, "png_read_update_info", calls.readUpdateInfo);
    Find(library, "png_get_rowbytes", calls.getRowbytes);
    Find(library, "png_read_row", calls.readRow);
    return calls;
}
#endif

}  // namespace

// A failed load is not kept: the next frame tries again and says why again.
const LibraryCalls& Library() {
    // Concurrent first callers wait for a single load.
    static const LibraryCalls calls = LoadLibraryCalls();
    return calls;
}

}  // namespace apng
