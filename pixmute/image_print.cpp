#include "image_print.h"

#include <QImage>
#include <QPainter>
#include <QPrinterInfo>
#include <opencv2/imgproc.hpp>

#include "image_ops.h"
#include "print_layout.h"

namespace pixmute {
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

}  // namespace

std::unique_ptr<QPrinter> DefaultPrinter() {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) return nullptr;
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

bool PrintWorkImage(QPrinter& printer, const cv::Mat& image, const std::string& docName) {
    if (image.empty()) return false;
    const PrintGeometry g =
        ComputePrintGeometry(image.cols, image.rows, printer.logicalDpiX(), printer.logicalDpiY());
    if (g.width <= 0 || g.height <= 0) return false;

    QImage bitmap;
    try {
        cv::Mat print(g.height, g.width, image.type());
        cv::resize(image, print, print.size(), 0, 0, cv::INTER_LINEAR);
        bitmap = ToPageBitmap(print);
    } catch (const cv::Exception&) {
        return false;  // a print image of this size could not be made
    }
    if (bitmap.isNull()) return false;

    printer.setPageOrientation(g.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    const QString name = QString::fromStdString(docName);
    printer.setDocName(name);
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    const QFontMetrics metrics(painter.font());
    painter.drawText(kPrintNameOrigin + QPoint(0, metrics.ascent()), name);
    painter.drawImage(kPrintImageOrigin, bitmap);
    return painter.end();
}

}  // namespace pixmute
