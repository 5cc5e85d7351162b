// UTF-8 is the engine's text everywhere; UTF-16 is what the persisted property bag stores
// and what the wide-character Windows API takes (its narrow API would read our strings in
// the ANSI code page). One conversion serves both: an invalid sequence becomes U+FFFD, so
// nothing is dropped silently and the result is always well-formed.
#pragma once

#include <string>
#include <string_view>

namespace hs {

// "0x" and the value's hexadecimal digits in capitals ("0xFFFFFF"), as messages and options
// write colours.
std::string HexText(long long value);

std::u16string Utf16FromUtf8(std::string_view utf8);
std::string Utf8FromUtf16(std::u16string_view utf16);

#ifdef _WIN32
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 code units");

inline std::wstring WideFromUtf8(std::string_view utf8) {
    const std::u16string utf16 = Utf16FromUtf8(utf8);
    return std::wstring(utf16.begin(), utf16.end());
}

inline std::string Utf8FromWide(std::wstring_view wide) {
    return Utf8FromUtf16(std::u16string(wide.begin(), wide.end()));
}
#endif

}  // namespace hs
