// File names travel through the program as UTF-8. A path made straight from a std::string
// is read in the ANSI code page on Windows, so every name is turned into a path here.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace hs {

inline std::filesystem::path PathFromUtf8(const std::string& name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// std::fopen for a UTF-8 name; errno tells why when it returns none.
FilePtr OpenFile(const std::string& name, const char* mode);

}  // namespace hs
