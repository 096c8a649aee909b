#pragma once
// Printing the working image on a printer: one page with the document name at the
// top-left corner and the image below it, at the size that 96 dots per inch give on
// the printer. The image is not fitted to the page; the printer cuts what lies beyond.

#include <QPrinter>
#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <string>

namespace zelvo::pixmute {

// The printer to print on, or null when there is none. The dialog takes the default
// printer; tests hand in a PDF printer.
using PrinterFactory = std::function<std::unique_ptr<QPrinter>()>;

// The system's default printer at its own resolution, or null when none is set up.
std::unique_ptr<QPrinter> DefaultPrinter();

// Prints `image` (any depth and channel count) as one page named `docName`. False
// when nothing was printed: an empty image, a print image too large to make, or a
// document or page that could not be started.
bool PrintWorkImage(QPrinter& printer, const cv::Mat& image, const std::string& docName);

}  // namespace zelvo::pixmute
