/*
 * Opens a stdio stream for a UTF-8 file name, through a wide-character path on Windows and plain
 * fopen elsewhere.
 */
#include "host_services/values/file_names.h"

#if defined(_WIN32)
#include <cwchar>
#endif

namespace hs {

FilePtr OpenFile(const std::string& name, const char* mode) {
#if defined(_WIN32)
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return FilePtr(_wfopen(PathFromUtf8(name).c_str(), wideMode.c_str()));
#else
    return FilePtr(std::fopen(name.c_str(), mode));
#endif
}

}  // namespace hs
