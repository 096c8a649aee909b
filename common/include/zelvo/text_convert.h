#pragma once
// Conversions between the UTF-8 used inside the programs and the wide forms that a few
// documented interfaces take (QtCore's converters). Invalid input is replaced, never
// rejected: every byte that is not part of a well-formed UTF-8 sequence becomes one
// U+FFFD, and so does an unpaired surrogate or a value past U+10FFFF. A leading U+FEFF
// is kept like any other character.

#include <string>
#include <string_view>

namespace zelvo {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

// `text` with every control character (C0 U+0000-U+001F, DEL, and C1 U+0080-U+009F as
// UTF-8) replaced by `replacement`, one per character: for names from a peer that end up
// in folder names or on a terminal, where they could move the cursor or rewrite a line.
std::string ReplaceControlCharacters(std::string_view text, char replacement);

}  // namespace zelvo
