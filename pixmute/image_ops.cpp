#include "image_ops.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace zelvo::pixmute {
namespace {

// Scale factor that brings samples of `depth` to 0..255.
double EightBitScale(int depth) {
    switch (depth) {
        case CV_16U:
            return 255.0 / 65535.0;
        case CV_16S:
            return 255.0 / 32767.0;
        case CV_32F:
        case CV_64F:
            return 255.0;  // floating-point images hold 0..1
        default:
            return 1.0;
    }
}

// The same samples in 8 bits, brought to 0..255; the channels stay as they are.
cv::Mat ToEightBit(const cv::Mat& image) {
    if (image.depth() == CV_8U) return image;
    cv::Mat eight;
    image.convertTo(eight, CV_MAKETYPE(CV_8U, image.channels()), EightBitScale(image.depth()));
    return eight;
}

// Formats whose writers take 8-bit samples only. OpenCV casts wider samples to 8 bits
// for them without scaling, so a 16-bit picture would come out nearly white.
bool HoldsEightBitOnly(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* eightBit : {".jpg", ".jpeg", ".jpe", ".bmp", ".dib", ".webp"}) {
        if (ext == eightBit) return true;
    }
    return false;
}

cv::Mat ToThreeChannels(const cv::Mat& image) {
    cv::Mat out;
    switch (image.channels()) {
        case 1:
            cv::cvtColor(image, out, cv::COLOR_GRAY2BGR);
            break;
        case 3:
            out = image;
            break;
        case 4:
            cv::cvtColor(image, out, cv::COLOR_BGRA2BGR);
            break;
        default: {
            // Two channels (grey with alpha) or more: show the first as grey.
            cv::Mat first;
            cv::extractChannel(image, first, 0);
            cv::cvtColor(first, out, cv::COLOR_GRAY2BGR);
            break;
        }
    }
    return out;
}

}  // namespace

cv::Mat LoadImageFile(const std::string& path) {
    try {
        return cv::imread(path, cv::IMREAD_UNCHANGED);
    } catch (const cv::Exception&) {
        return cv::Mat();
    }
}

cv::Mat ToViewImage(const cv::Mat& image) {
    if (image.empty()) return cv::Mat();
    try {
        return ToThreeChannels(ToEightBit(image));
    } catch (const cv::Exception&) {
        return cv::Mat();  // out of memory
    }
}

cv::Mat ScaleForView(const cv::Mat& image, QSize size) {
    if (image.empty() || size.isEmpty()) return cv::Mat();
    try {
        cv::Mat view = ToViewImage(image);
        cv::Mat scaled(size.height(), size.width(), CV_8UC3);
        cv::resize(view, scaled, scaled.size(), 0, 0, cv::INTER_LINEAR);
        return scaled;
    } catch (const cv::Exception&) {
        return cv::Mat();  // out of memory for the view picture
    }
}

bool BlurImageRegion(cv::Mat& work, const QRect& region) {
    const cv::Rect roi(region.x(), region.y(), region.width(), region.height());
    const cv::Rect bounds(0, 0, work.cols, work.rows);
    if (roi.empty() || (roi & bounds) != roi) return false;
    // The filter reads up to half a box beyond the region; copy only that much of the
    // working image as its source, so the result equals filtering the region of a full
    // copy while the write goes straight into the working image.
    const int margin = kBlurBoxSize / 2;
    const cv::Rect source =
        cv::Rect(roi.x - margin, roi.y - margin, roi.width + 2 * margin, roi.height + 2 * margin) &
        bounds;
    try {
        const cv::Mat copy = work(source).clone();
        const cv::Rect inCopy(roi.x - source.x, roi.y - source.y, roi.width, roi.height);
        cv::Mat target = work(roi);
        cv::blur(copy(inCopy), target, cv::Size(kBlurBoxSize, kBlurBoxSize));
    } catch (const cv::Exception&) {
        return false;  // a sample type the filter does not take; the region is left alone
    }
    return true;
}

bool FillImageRegion(cv::Mat& work, const QRect& region) {
    const cv::Rect roi(region.x(), region.y(), region.width(), region.height());
    const cv::Rect bounds(0, 0, work.cols, work.rows);
    if (roi.empty() || (roi & bounds) != roi) return false;
    double opaque = 1.0;
    switch (work.depth()) {
        case CV_8U:
            opaque = 255;
            break;
        case CV_16U:
            opaque = 65535;
            break;
        case CV_16S:
            opaque = 32767;
            break;
        default:
            break;
    }
    work(roi).setTo(work.channels() == 4 ? cv::Scalar(0, 0, 0, opaque) : cv::Scalar::all(0));
    return true;
}

bool WriteImageFile(const std::string& path, const cv::Mat& image) {
    if (image.empty()) return false;
    try {
        if (!cv::haveImageWriter(path)) return false;
        return cv::imwrite(path, HoldsEightBitOnly(path) ? ToEightBit(image) : image);
    } catch (const cv::Exception&) {
        return false;
    }
}

std::string WithDefaultExtension(const std::string& path) {
    if (path.empty() || std::filesystem::path(path).has_extension()) return path;
    return path + ".jpg";
}

std::string FromCommandLinePath(const std::string& value) {
    std::string path = value;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace zelvo::pixmute
