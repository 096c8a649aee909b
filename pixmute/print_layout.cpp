/*
 * Stateless arithmetic and naming helpers for a print job.
 */
#include "print_layout.h"

#include <cstdint>

namespace zelvo::pixmute {

PrintGeometry ComputePrintGeometry(int w, int h, int dpiX, int dpiY) {
    PrintGeometry g;
    // A 704 x 240 frame counts as 480 lines; at 600 dpi it prints 4400 x 3000 dots, in portrait
    // because 704 is not above the limit.
    g.sourceHeight = (w >= 640 && h <= 288) ? 2 * h : h;
    // The product is taken in 64 bits so that it cannot overflow before the division.
    g.width = static_cast<int>(static_cast<int64_t>(dpiX) * w / 96);
    g.height = static_cast<int>(static_cast<int64_t>(dpiY) * g.sourceHeight / 96);
    g.landscape = w > 704;
    return g;
}

std::string PrintDocumentName(const std::string& savePath, const std::string& imagePath) {
    for (const std::string& path : {savePath, imagePath}) {
        const size_t cut = path.find_last_of("/\\");
        // A path ending in a slash gives an empty name, so the next path is tried.
        std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
        if (!name.empty()) return name;
    }
    return std::string();
}

int ChoosePrintDpi(const QList<int>& supported) {
    int best = 0;
    for (const int dpi : supported) {
        if (dpi > 0 && dpi <= kMaxPrintDpi && dpi > best) best = dpi;
    }
    return best > 0 ? best : kMaxPrintDpi;
}

}  // namespace zelvo::pixmute
