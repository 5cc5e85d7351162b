// The one UTF-8/UTF-16 conversion: property bags store their keys and strings through it,
// and every wide-character Windows call gets its text from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_services/values/text.h"

namespace {

struct Utf8Case {
    std::string utf8;
    std::u16string utf16;
};

TEST(Text, Utf8ToUtf16AndBack) {
    const std::vector<Utf8Case> rows = {
        {"", u""},
        {"anim.gif", u"anim.gif"},
        {"caf\xC3\xA9", u"caf\u00E9"},               // two bytes
        {"\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},  // three bytes
        {"\xF0\x9F\x98\x80!", u"\U0001F600!"},        // four bytes: a surrogate pair
    };
    for (const auto& [utf8, utf16] : rows) {
        EXPECT_EQ(hs::Utf16FromUtf8(utf8), utf16) << utf8;
        EXPECT_EQ(hs::Utf8FromUtf16(utf16), utf8) << utf8;
    }
}

TEST(Text, MalformedUtf8BecomesReplacementCharacters) {
    const std::vector<Utf8Case> rows = {
        {"a\x80z", u"a\uFFFDz"},                 // a continuation byte alone
        {"\xFF", u"\uFFFD"},                     // no sequence starts so
        {"\xE6\x97", u"\uFFFD\uFFFD"},           // cut short: each byte on its own
        {"\xC3(", u"\uFFFD("},                   // a lead byte without its continuation
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate encoded on its own
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
    };
    for (const auto& [utf8, utf16] : rows) EXPECT_EQ(hs::Utf16FromUtf8(utf8), utf16) << utf8.size();
}

TEST(Text, UnpairedSurrogatesBecomeReplacementCharacters) {
    EXPECT_EQ(hs::Utf8FromUtf16(std::u16string{u'a', char16_t{0xD83D}, u'z'}), "a\xEF\xBF\xBDz");
    EXPECT_EQ(hs::Utf8FromUtf16(std::u16string{char16_t{0xDE00}, char16_t{0xD83D}}), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
