#include "print_layout.h"

#include <cstdint>

#include "zelvo/text_convert.h"

namespace pixmute {

PrintGeometry ComputePrintGeometry(int w, int h, int dpiX, int dpiY) {
    PrintGeometry g;
    g.sourceHeight = (w >= 640 && h <= 288) ? 2 * h : h;
    g.width = static_cast<int>(static_cast<int64_t>(dpiX) * w / 96);
    g.height = static_cast<int>(static_cast<int64_t>(dpiY) * g.sourceHeight / 96);
    g.landscape = w > 704;
    return g;
}

std::string PrintDocumentName(const std::string& savePath) {
    // Counted in the wide characters the name was held in, not in UTF-8 bytes.
    const std::u16string wide = zelvo::Utf8ToUtf16(savePath);
    if (wide.size() <= 3) return std::string();
    return zelvo::Utf16ToUtf8(wide.substr(3));
}

}  // namespace pixmute
