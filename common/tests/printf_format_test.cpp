// printf-style formatting into a string: lengths past any fixed buffer, the empty and
// failing cases.

#include "zelvo/printf_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace zelvo {
namespace {

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatPrintfV(format, args);
    va_end(args);
    return text;
}

TEST(FormatPrintf, FormatsWholeTexts) {
    const std::string wide(100'000, 'x');
    EXPECT_EQ(Format("%s=%d", "port", 8000), "port=8000");
    EXPECT_EQ(Format("%lld|%5.1f|%%", LLONG_MIN, 2.5), "-9223372036854775808|  2.5|%");
    EXPECT_EQ(Format("[%s]", wide.c_str()), "[" + wide + "]");
    EXPECT_EQ(Format("a\xed\x95\x9c b"), "a\xed\x95\x9c b");  // UTF-8 passes through as bytes
}

TEST(FormatPrintf, NothingToFormatGivesAnEmptyString) {
    EXPECT_EQ(Format(nullptr), "");
    EXPECT_EQ(Format(""), "");
    EXPECT_EQ(Format("%s", ""), "");
}

}  // namespace
}  // namespace zelvo
