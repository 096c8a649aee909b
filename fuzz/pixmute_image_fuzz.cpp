// The image path of Pixmute on small images of any depth and channel count: the view
// picture, a dragged rectangle mapped at any scale, the blur and the print geometry
// must neither crash nor touch pixels outside the region.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "image_ops.h"
#include "print_layout.h"
#include "view_geometry.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    int Byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    int Short() { return Byte() | (Byte() << 8); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    static const int depths[] = {CV_8U, CV_8S, CV_16U, CV_16S, CV_32S, CV_32F, CV_64F};
    const int depth = depths[in.Byte() % 7];
    const int channels = 1 + in.Byte() % 4;
    const int w = 1 + in.Byte() % 96;
    const int h = 1 + in.Byte() % 96;
    const QPoint a(in.Short() - 32768, in.Short() - 32768);
    const QPoint b(in.Short() - 32768, in.Short() - 32768);
    const double scale = (in.Short() % 4000) / 100.0;
    const QSize view(1 + in.Byte() % 128, 1 + in.Byte() % 128);

    cv::Mat image(h, w, CV_MAKETYPE(depth, channels), cv::Scalar::all(0));
    const size_t bytes = image.total() * image.elemSize();
    std::memcpy(image.data, in.data, std::min(bytes, in.size));
    // NaN and infinite samples are kept out: the comparisons below need equal samples
    // to compare equal, and the scaling arithmetic must stay defined.
    const auto finite = [](auto* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            if (!std::isfinite(p[i]) || std::fabs(p[i]) > 1e6) p[i] = 0;
        }
    };
    const size_t samples = image.total() * channels;
    if (depth == CV_32F) finite(image.ptr<float>(), samples);
    if (depth == CV_64F) finite(image.ptr<double>(), samples);

    const cv::Mat shown = zelvo::pixmute::ScaleForView(image, view);
    if (!shown.empty() && (shown.type() != CV_8UC3 || shown.cols != view.width())) {
        __builtin_trap();
    }

    const QRect region = zelvo::pixmute::ImageRegionFromView(a, b, scale, QSize(w, h));
    if (!region.isEmpty() && !QRect(0, 0, w, h).contains(region)) __builtin_trap();
    cv::Mat work = image.clone();
    if (zelvo::pixmute::BlurImageRegion(work, region)) {
        // One mask sample per image sample, channels interleaved like the image's.
        cv::Mat outside(image.size(), CV_8UC(channels), cv::Scalar::all(1));
        outside(cv::Rect(region.x(), region.y(), region.width(), region.height())).setTo(0);
        cv::Mat diff;
        cv::compare(work.reshape(1), image.reshape(1), diff, cv::CMP_NE);
        if (cv::countNonZero(diff & outside.reshape(1)) != 0) __builtin_trap();
    }

    const zelvo::pixmute::PrintGeometry g = zelvo::pixmute::ComputePrintGeometry(w, h, 96, 96);
    if (g.width != w || (g.height != h && g.height != 2 * h)) __builtin_trap();
    return 0;
}
