/*
 * Checks reading an integer from the start of a text, and converting text between UTF-8, UTF-16
 * and wide strings. The larger tests are tables whose rows go through two sibling functions,
 * 32-bit and 64-bit or UTF-16 and wide, so the pair must agree on every row except where the
 * integer range differs. Malformed text is expected to come out as U+FFFD instead of failing the
 * conversion.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "zelvo/numbers.h"
#include "zelvo/text_convert.h"

namespace zelvo {
namespace {

constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();

TEST(ParseLeadingInt, ReadsLikeTheCRuntime) {
    // Reading stops at the first character that cannot continue the number, so "0x10" gives 0, and
    // text without leading digits gives 0 as well. Values out of range clamp to the nearest limit
    // of the result type: "2147483648" is kMax32 in 32 bits but exact in 64.
    const struct {
        const char* text;
        int32_t as32;
        int64_t as64;
    } cases[] = {
        {"0", 0, 0},
        {"12abc", 12, 12},
        {"-5", -5, -5},
        {"+7", 7, 7},
        {"abc", 0, 0},
        {"", 0, 0},
        {"-", 0, 0},
        {"+", 0, 0},
        {"+-5", 0, 0},
        {"- 5", 0, 0},
        {" \t\r\n\v\f42", 42, 42},
        {"42 43", 42, 42},
        {"0x10", 0, 0},
        {"007", 7, 7},
        {"-0", 0, 0},
        {"2147483647", kMax32, 2147483647},
        {"2147483648", kMax32, 2147483648LL},
        {"-2147483648", kMin32, -2147483648LL},
        {"-2147483649", kMin32, -2147483649LL},
        {"99999999999999999999999999", kMax32, kMax64},
        {"-99999999999999999999999999", kMin32, kMin64},
        {"9223372036854775807", kMax32, kMax64},
        {"9223372036854775808", kMax32, kMax64},
        {"-9223372036854775808", kMin32, kMin64},
        {"-9223372036854775809", kMin32, kMin64},
        {"00000000000000000000000000012", 12, 12},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseLeadingInt32(c.text), c.as32) << '"' << c.text << '"';
        EXPECT_EQ(ParseLeadingInt64(c.text), c.as64) << '"' << c.text << '"';
    }
}

TEST(ParseLeadingInt, StopsAtTheEndOfTheView) {
    // A view into a longer buffer must not read past its end.
    const std::string text = "12345";
    // The view is "12" while the buffer goes on with '3', so a parser that looked for a
    // terminating NUL would return 12345.
    EXPECT_EQ(ParseLeadingInt32(std::string_view(text).substr(0, 2)), 12);
    EXPECT_EQ(ParseLeadingInt64(std::string_view(text).substr(0, 0)), 0);
}

// --- Text conversion ----------------------------------------------------------------

TEST(TextConvert, ValidTextRoundTrips) {
    // The sample with an embedded NUL passes its length, 10, because construction from a plain
    // char pointer would stop after "nul".
    const std::string samples[] = {
        "",
        "plain ASCII",
        "\xEC\xB4\x88\xEA\xB8\xB0\xED\x99\x94",  // 초기화
        "\xC3\xA9\xE2\x82\xAC",                  // é€
        "\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF",     // U+1F600, U+10FFFF
        std::string("nul\0inside", 10),
        "\xEF\xBF\xBD",                             // U+FFFD itself
        std::string("\xEF\xBB\xBF") + "after BOM",  // a leading U+FEFF is text, not dropped
        "\xEF\xBB\xBF",
    };
    for (const std::string& s : samples) {
        EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(s)), s);
        EXPECT_EQ(WideToUtf8(Utf8ToWide(s)), s);
    }
}

TEST(TextConvert, SurrogatePairs) {
    // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give D83D and its lower ten,
    // 0x200, give DE00. The next two lines are the last and first code points that need a pair.
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), std::u16string(u"\xD83D\xDE00"));
    EXPECT_EQ(Utf8ToUtf16("\xF4\x8F\xBF\xBF"), std::u16string(u"\xDBFF\xDFFF"));
    EXPECT_EQ(Utf8ToUtf16("\xF0\x90\x80\x80"), std::u16string(u"\xD800\xDC00"));
    // Expects a wchar_t wide enough to hold the whole code point in one unit.
    EXPECT_EQ(Utf8ToWide("\xF0\x9F\x98\x80"), std::wstring(1, static_cast<wchar_t>(0x1F600)));
}

TEST(TextConvert, InvalidInputBecomesReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        const char* name;
        std::string utf8;
        std::string expected;
    } cases[] = {
        // One U+FFFD for every byte that is not part of a well-formed sequence.
        {"lone continuation", "a\x80z", "a" + r + "z"},
        {"invalid lead byte", "\xFF", r},
        {"truncated at end", "a\xE2\x82", "a" + r + r},
        {"truncated before ASCII", "\xE2\x82z", r + r + "z"},
        {"truncated four bytes, then a whole one", "\xF0\x9F\x98\xF0\x9F\x98\x80",
         r + r + r + "\xF0\x9F\x98\x80"},
        {"overlong slash", "\xC0\xAF", r + r},
        {"overlong three bytes", "\xE0\x80\xAF", r + r + r},
        {"encoded surrogate", "\xED\xA0\x80", r + r + r},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", r + r + r + r + r},
    };
    for (const auto& c : cases) {
        // The replacement is made on the way in, and U+FFFD then encodes as the three bytes in r.
        EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(c.utf8)), c.expected) << c.name;
        EXPECT_EQ(WideToUtf8(Utf8ToWide(c.utf8)), c.expected) << c.name;
    }
}

TEST(TextConvert, UnpairedSurrogatesBecomeReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD";
    EXPECT_EQ(Utf16ToUtf8(u"a\xD800"), "a" + r);
    EXPECT_EQ(Utf16ToUtf8(u"\xDC00z"), r + "z");
    // The first D800 is followed by another high surrogate, so it is replaced alone; the second
    // still pairs with DC00 to form U+10000.
    EXPECT_EQ(Utf16ToUtf8(u"\xD800\xD800\xDC00"), r + "\xF0\x90\x80\x80");
    EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), r);
    EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))), r);
    // Where wchar_t is signed this value is negative, so a check against the upper limit alone
    // would let it through.
    EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(-1))), r);
}

}  // namespace
}  // namespace zelvo
