// Pixmute benchmark: what the user waits for, as ratios against OpenCV doing only the
// core work on the same data in the same run.
//   blur:  one 1000 x 1000 region of a 3840 x 2160 image blurred end to end (mapping,
//          filter, fit and show, painted) / OpenCV's 80 x 80 box filter on that region
//   load:  a 3840 x 2160 JPEG loaded and shown in the window (painted) / cv::imread

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "image_view.h"
#include "pixmute_dlg.h"

namespace {

using Clock = std::chrono::steady_clock;

// Median of `runs` timings of `work`, in milliseconds.
double MedianMs(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A camera-like picture: smooth shapes with some grain, so JPEG sizes are realistic.
cv::Mat MakeFrame() {
    cv::Mat frame(2160, 3840, CV_8UC3);
    cv::randu(frame, 0, 256);
    cv::GaussianBlur(frame, frame, cv::Size(0, 0), 6.0);
    cv::Mat grain(frame.size(), CV_8UC3);
    cv::randu(grain, 0, 24);
    frame += grain;
    return frame;
}

void Paint(zelvo::pixmute::CPixmuteDlg& dlg) {
    dlg.View()->repaint();
    QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--help") {
        std::printf(
            "Usage: bench_pixmute_blur [RUNS]\nPrints blur and load-and-show times as "
            "ratios against OpenCV alone (median of RUNS, default 15).\n");
        return 0;
    }
    const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 15;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Our own runtime folder, so the window's endpoint meets no other program.
    QTemporaryDir scratch;
    QDir().mkpath(scratch.filePath("run"));
    QFile::setPermissions(scratch.filePath("run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", scratch.filePath("run").toUtf8());
    QApplication app(argc, argv);

    const cv::Mat frame = MakeFrame();
    const std::string jpeg = scratch.filePath("frame.jpg").toStdString();
    cv::imwrite(jpeg, frame);

    // Load and show.
    const double decodeMs = MedianMs(runs, [&] { (void)cv::imread(jpeg, cv::IMREAD_UNCHANGED); });
    const double showMs = MedianMs(runs, [&] {
        zelvo::pixmute::CPixmuteDlg dlg(jpeg, "", "PixmuteBench");
        dlg.OnInitDialog();
        Paint(dlg);
    });

    // Blur of a 1000 x 1000 image region.
    zelvo::pixmute::CPixmuteDlg dlg(jpeg, "", "PixmuteBench");
    dlg.OnInitDialog();
    const double scale = dlg.Scale();
    const int x1 = static_cast<int>(1400 / scale), y1 = static_cast<int>(600 / scale);
    const int x2 = static_cast<int>(2400 / scale) + 1, y2 = static_cast<int>(1600 / scale) + 1;
    const cv::Rect region(static_cast<int>(x1 * scale), static_cast<int>(y1 * scale),
                          static_cast<int>(x2 * scale) - static_cast<int>(x1 * scale),
                          static_cast<int>(y2 * scale) - static_cast<int>(y1 * scale));
    const cv::Mat source = dlg.Work().clone();
    cv::Mat target = source.clone();
    const double filterMs = MedianMs(runs, [&] {
        cv::Mat out = target(region);
        cv::blur(source(region), out, cv::Size(80, 80));
    });
    const double blurMs = MedianMs(runs, [&] {
        dlg.BlurRegion(x1, y1, x2, y2);
        Paint(dlg);
    });

    std::printf("image 3840x2160, view scale %.4f, blurred region %dx%d, median of %d runs\n",
                scale, region.width, region.height, runs);
    std::printf("blur end to end      %8.2f ms   box filter alone %8.2f ms   ratio %.2f\n", blurMs,
                filterMs, blurMs / filterMs);
    std::printf("load and show JPEG   %8.2f ms   cv::imread alone %8.2f ms   ratio %.2f\n", showMs,
                decodeMs, showMs / decodeMs);
    return 0;
}
