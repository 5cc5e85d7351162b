// UTF-8 to UTF-16 and back for the wide-character Windows API. Our strings are UTF-8;
// the narrow API would read them in the ANSI code page instead.
#pragma once

#include <string>
#include <string_view>

namespace hs {

std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

}  // namespace hs
