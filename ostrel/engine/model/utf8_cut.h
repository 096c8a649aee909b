#pragma once
// Cutting UTF-8 text to a limit without splitting a character.

#include <cstddef>
#include <string>

namespace zelvo::ostrel {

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

}  // namespace zelvo::ostrel
