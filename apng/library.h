// libpng's calls that the room makes, reached through one table. On Linux the library is
// opened by the first APNG decoder made (a program that never meets a PNG, such as `anigif
// info` on a GIF, never loads it, nor the zlib it brings); the Windows build links it in whole.
#pragma once

#include <png.h>

namespace apng {

struct LibraryCalls {
    decltype(&png_create_read_struct) createReadStruct = nullptr;
    decltype(&png_create_info_struct) createInfoStruct = nullptr;
    decltype(&png_destroy_read_struct) destroyReadStruct = nullptr;
    decltype(&png_set_longjmp_fn) setLongjmpFn = nullptr;
    decltype(&png_longjmp) longjmp = nullptr;
    decltype(&png_set_read_fn) setReadFn = nullptr;
    decltype(&png_get_io_ptr) getIoPtr = nullptr;
    decltype(&png_error) error = nullptr;
    decltype(&png_set_crc_action) setCrcAction = nullptr;
    decltype(&png_set_user_limits) setUserLimits = nullptr;
    decltype(&png_read_info) readInfo = nullptr;
    decltype(&png_get_valid) getValid = nullptr;
    decltype(&png_set_expand) setExpand = nullptr;
    decltype(&png_set_strip_16) setStrip16 = nullptr;
    decltype(&png_set_gray_to_rgb) setGrayToRgb = nullptr;
    decltype(&png_set_bgr) setBgr = nullptr;
    decltype(&png_set_add_alpha) setAddAlpha = nullptr;
    decltype(&png_set_interlace_handling) setInterlaceHandling = nullptr;
    decltype(&png_read_update_info) readUpdateInfo = nullptr;
    decltype(&png_get_rowbytes) getRowbytes = nullptr;
    decltype(&png_read_row) readRow = nullptr;
};

// The calls, the library loaded on the first use. Throws Error ("libpng cannot be loaded: why")
// when it cannot be, or lacks one of them.
const LibraryCalls& Library();

}  // namespace apng
