#pragma once
// Test images made with OpenCV: deterministic noise, so any blur shows, and exact
// comparisons of matrices.

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace zelvo::pixmute::test {

inline cv::Mat NoiseImage(int w, int h, int type, uint64_t seed = 7) {
    cv::Mat image(h, w, type);
    cv::RNG rng(seed);
    const double top = CV_MAT_DEPTH(type) == CV_16U ? 65536.0 : 256.0;
    rng.fill(image, cv::RNG::UNIFORM, 0.0, top);
    return image;
}

inline bool SameImage(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size() || a.type() != b.type()) return false;
    return a.empty() || cv::norm(a, b, cv::NORM_INF) == 0.0;
}

// What blurring `region` of `image` must give: OpenCV's box filter on that region of
// a full copy.
inline cv::Mat ExpectedBlur(const cv::Mat& image, const cv::Rect& region) {
    cv::Mat out = image.clone();
    cv::Mat target = out(region);
    cv::blur(image.clone()(region), target, cv::Size(80, 80));
    return out;
}

}  // namespace zelvo::pixmute::test
