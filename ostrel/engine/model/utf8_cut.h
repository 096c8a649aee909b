#pragma once
// Cutting UTF-8 text to a limit without splitting a character.

#include <cstddef>
#include <string>

namespace ostrel {

// `text` cut to at most `limit` characters.
inline std::string CutToUtf8Chars(std::string text, size_t limit) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == limit) {
            text.resize(i);
            break;
        }
    }
    return text;
}

// `text` cut to at most `limit` bytes, dropping a character that would be split.
inline std::string CutToUtf8Bytes(std::string text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

}  // namespace ostrel
