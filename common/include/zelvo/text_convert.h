#pragma once
// Conversions between the UTF-8 used inside the programs and the wide forms that a few
// documented interfaces take. Invalid input is replaced by U+FFFD, never rejected.

#include <string>
#include <string_view>

namespace zelvo {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

}  // namespace zelvo
