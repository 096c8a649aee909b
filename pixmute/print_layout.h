#pragma once
// The page arithmetic of printing the working image: its size on the printer as if it
// were shown at 96 dots per inch, the stretch of half-height video frames, the page
// orientation and the document name.

#include <QList>
#include <QPoint>
#include <string>

namespace zelvo::pixmute {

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

// The print job's name: the file name of the suggested save path (either slash), else
// of the image's path; empty when neither names a file.
std::string PrintDocumentName(const std::string& savePath, const std::string& imagePath);

// The resolution to print at: the printer's highest own resolution up to kMaxPrintDpi,
// else kMaxPrintDpi (the printer then scales it up itself). Printing
// beyond 600 dpi only multiplies the bitmap that is spooled.
inline constexpr int kMaxPrintDpi = 600;
int ChoosePrintDpi(const QList<int>& supported);

// Rows of the printed bitmap made and sent at a time, so that a large print never holds
// the whole page bitmap in memory.
inline constexpr int kPrintBandRows = 256;

}  // namespace zelvo::pixmute
