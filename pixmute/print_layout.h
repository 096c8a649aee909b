#pragma once
// The page arithmetic of printing the working image: its size on the printer as if it
// were shown at 96 dots per inch, the stretch of half-height video frames, the page
// orientation and the document name.

#include <QPoint>
#include <string>

namespace pixmute {

// Where the image and the document name go on the page, in device units.
inline constexpr QPoint kPrintNameOrigin{0, 0};
inline constexpr QPoint kPrintImageOrigin{0, 150};

struct PrintGeometry {
    int sourceHeight = 0;  // the image height after the half-height stretch
    int width = 0;         // printed size in printer dots
    int height = 0;
    bool landscape = false;
};

// For a w x h image on a printer of dpiX x dpiY: a frame of at least 640 pixels width
// and at most 288 lines is a half-height frame and prints at twice its height; the
// size is scaled from 96 dpi with integer division; wider than 704 pixels prints in
// landscape.
PrintGeometry ComputePrintGeometry(int w, int h, int dpiX, int dpiY);

// The print job's name: the suggested save path without its first three characters
// (a drive such as "C:\"); a shorter value gives an empty name.
std::string PrintDocumentName(const std::string& savePath);

}  // namespace pixmute
