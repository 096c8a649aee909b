#include "zelvo/folder_name.h"

#include "zelvo/text_convert.h"

namespace zelvo {

std::string SafeFolderName(std::string_view name) {
    std::string safe = ReplaceControlCharacters(name, '_');
    // 255 bytes is the longest path component; a character that would be split goes.
    if (safe.size() > 255) {
        size_t end = 255;
        while (end > 0 && (static_cast<unsigned char>(safe[end]) & 0xC0) == 0x80) --end;
        safe.resize(end);
    }
    for (char& c : safe) {
        if (c == '/') c = '_';
    }
    if (safe.empty() || safe == ".") return "_";
    if (safe == "..") return "__";
    return safe;
}

}  // namespace zelvo
