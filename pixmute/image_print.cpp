#include "image_print.h"

#include <QImage>
#include <QPainter>
#include <QPrinterInfo>
#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "image_ops.h"
#include "print_layout.h"

namespace zelvo::pixmute {
namespace {

// The printed bitmap: grey images stay grey (a 256-level grey palette), everything
// else prints as RGB. Samples wider than 8 bits are brought to 8 bits here only, since
// a page bitmap of 16-bit samples would print as noise.
QImage ToPageBitmap(const cv::Mat& print) {
    if (print.channels() == 1) {
        cv::Mat grey;
        if (print.depth() == CV_8U) {
            grey = print;
        } else {
            cv::cvtColor(ToViewImage(print), grey, cv::COLOR_BGR2GRAY);
        }
        return QImage(grey.data, grey.cols, grey.rows, static_cast<qsizetype>(grey.step),
                      QImage::Format_Grayscale8)
            .copy();
    }
    const cv::Mat bgr = ToViewImage(print);
    return QImage(bgr.data, bgr.cols, bgr.rows, static_cast<qsizetype>(bgr.step),
                  QImage::Format_BGR888)
        .copy();
}

// Rows [y0, y0 + rows) of `image` resized bilinearly to `size`, the same samples that
// resizing the whole image would give there, without making the whole of it.
cv::Mat ResizedBand(const cv::Mat& image, cv::Size size, int y0, int rows) {
    const double sx = static_cast<double>(image.cols) / size.width;
    const double sy = static_cast<double>(image.rows) / size.height;
    // Destination pixel centres mapped onto source pixel centres, as resizing does.
    const cv::Matx23d toSource(sx, 0, 0.5 * sx - 0.5, 0, sy, (y0 + 0.5) * sy - 0.5);
    cv::Mat band;
    cv::warpAffine(image, band, toSource, cv::Size(size.width, rows),
                   cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    return band;
}

}  // namespace

std::unique_ptr<QPrinter> DefaultPrinter() {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) return nullptr;
    auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    printer->setResolution(ChoosePrintDpi(info.supportedResolutions()));
    return printer;
}

bool PrintWorkImage(QPrinter& printer, const cv::Mat& image, const std::string& docName) {
    if (image.empty()) return false;
    const PrintGeometry g =
        ComputePrintGeometry(image.cols, image.rows, printer.logicalDpiX(), printer.logicalDpiY());
    if (g.width <= 0 || g.height <= 0) return false;

    printer.setPageOrientation(g.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    const QString name = QString::fromStdString(docName);
    printer.setDocName(name);
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    const QFontMetrics metrics(painter.font());
    painter.drawText(kPrintNameOrigin + QPoint(0, metrics.ascent()), name);
    // The page bitmap goes out one band of rows at a time: at 600 dpi a whole one of a
    // full-HD frame would take a quarter of a gigabyte, and more again once converted.
    const cv::Size size(g.width, g.height);
    for (int y0 = 0; y0 < g.height; y0 += kPrintBandRows) {
        const int rows = std::min(kPrintBandRows, g.height - y0);
        QImage band;
        try {
            band = ToPageBitmap(ResizedBand(image, size, y0, rows));
        } catch (const cv::Exception&) {
            band = QImage();  // a band of this size could not be made
        }
        if (band.isNull()) {
            printer.abort();
            painter.end();
            return false;
        }
        painter.drawImage(kPrintImageOrigin + QPoint(0, y0), band);
    }
    return painter.end();
}

}  // namespace zelvo::pixmute
