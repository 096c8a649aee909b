#include "image_print.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "print_layout.h"
#include "test_images.h"
#include "zelvo/test/sandbox.h"

namespace zelvo::pixmute {
namespace {

// What a printed PDF holds: the page box and the size of the page bitmap, which is
// sent as bands of rows of one width.
struct PdfFacts {
    double pageWidth = 0, pageHeight = 0;
    int imageWidth = 0, imageHeight = 0;
    int pages = 0;
    QByteArray bytes;
};

PdfFacts ReadPdf(const std::filesystem::path& file) {
    PdfFacts facts;
    facts.bytes = QByteArray::fromStdString(zelvo::test::ReadFile(file));
    const QString text = QString::fromLatin1(facts.bytes);
    const auto box = QRegularExpression(R"(/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])").match(text);
    if (box.hasMatch()) {
        facts.pageWidth = box.captured(1).toDouble();
        facts.pageHeight = box.captured(2).toDouble();
    }
    const QRegularExpression image(R"(/Subtype /Image\s*/Width (\d+)\s*/Height (\d+))");
    for (auto it = image.globalMatch(text); it.hasNext();) {
        const auto band = it.next();
        const int width = band.captured(1).toInt();
        // Bands of another width would not make one bitmap; -1 shows that.
        facts.imageWidth = facts.imageWidth == 0 || facts.imageWidth == width ? width : -1;
        facts.imageHeight += band.captured(2).toInt();
    }
    facts.pages = static_cast<int>(text.count(QRegularExpression(R"(/Type /Page\b)")));
    return facts;
}

std::unique_ptr<QPrinter> PdfPrinter(const std::filesystem::path& file, int dpi) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(file.string()));
    printer->setResolution(dpi);
    printer->setPageSize(QPageSize(QPageSize::A4));
    return printer;
}

// The UTF-16 form in which the PDF's document information carries a title.
QByteArray Utf16Title(const QString& title) {
    QByteArray bytes;
    for (QChar c : title) {
        bytes.append(static_cast<char>(c.unicode() >> 8));
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
    }
    return bytes;
}

struct PageCase {
    int w, h, type, dpi;
    int printedWidth, printedHeight;
    bool landscape;
};

class PrintPageTest : public zelvo::test::SandboxedTest,
                      public ::testing::WithParamInterface<PageCase> {};

TEST_P(PrintPageTest, OnePageWithTheImageAtPrinterSizeAndOrientation) {
    const PageCase& c = GetParam();
    const auto file = Sandbox() / "page.pdf";
    auto printer = PdfPrinter(file, c.dpi);
    const cv::Mat image = test::NoiseImage(c.w, c.h, c.type);
    const cv::Mat before = image.clone();
    ASSERT_TRUE(PrintWorkImage(*printer, image, "reports/cam1.jpg"));

    const PdfFacts pdf = ReadPdf(file);
    EXPECT_EQ(pdf.pages, 1);
    EXPECT_EQ(pdf.imageWidth, c.printedWidth);
    EXPECT_EQ(pdf.imageHeight, c.printedHeight);
    EXPECT_EQ(pdf.pageWidth > pdf.pageHeight, c.landscape)
        << pdf.pageWidth << " x " << pdf.pageHeight;
    EXPECT_TRUE(pdf.bytes.contains(Utf16Title("reports/cam1.jpg")));
    EXPECT_TRUE(test::SameImage(image, before));  // the working image is not touched
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintPageTest,
    ::testing::Values(PageCase{704, 240, CV_8UC3, 600, 4400, 3000, false},
                      PageCase{704, 240, CV_8UC3, 96, 704, 480, false},
                      PageCase{720, 288, CV_8UC3, 96, 720, 576, true},
                      PageCase{720, 289, CV_8UC3, 96, 720, 289, true},
                      PageCase{1280, 720, CV_8UC3, 150, 2000, 1125, true},
                      // Grey, alpha and 16-bit images print as they are, scaled.
                      PageCase{320, 240, CV_8UC1, 192, 640, 480, false},
                      PageCase{320, 240, CV_8UC4, 96, 320, 240, false},
                      PageCase{800, 200, CV_16UC3, 96, 800, 400, true}));

// The peak resident memory of this process from now on, in bytes, read from the kernel
// after `work` ran (clear_refs resets the high-water mark; Linux 4.0 and later).
std::optional<long> PeakMemoryOf(const std::function<void()>& work) {
    {
        std::ofstream reset("/proc/self/clear_refs");
        if (!(reset << "5")) return std::nullopt;
    }
    work();
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) * 1024;
    }
    return std::nullopt;
}

TEST_F(PrintPageTest, FullHdAtPrinterResolutionStaysSmallInMemory) {
    // A smooth frame, so that the PDF's compression keeps the file small and fast.
    cv::Mat image(1080, 1920, CV_8UC3);
    for (int y = 0; y < image.rows; ++y) {
        image.row(y).setTo(cv::Scalar(y % 256, (y / 4) % 256, 128));
    }
    const auto file = Sandbox() / "full-hd.pdf";
    auto printer = PdfPrinter(file, 300);
    bool printed = false;
    const auto peak = PeakMemoryOf([&] { printed = PrintWorkImage(*printer, image, "a.jpg"); });
    ASSERT_TRUE(printed);
    const PdfFacts pdf = ReadPdf(file);
    EXPECT_EQ(pdf.imageWidth, 6000);
    EXPECT_EQ(pdf.imageHeight, 3375);
    if (!peak) GTEST_SKIP() << "the kernel gives no resettable peak memory";
    // The whole page bitmap alone would be 60 MB here, and 243 MB at 600 dpi.
    std::printf("peak resident memory while printing 1920x1080 at 300 dpi: %.1f MB\n",
                static_cast<double>(*peak) / 1048576.0);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's shadow memory and quarantine make resident sizes meaningless.
    GTEST_SKIP() << "no memory bound under AddressSanitizer";
#endif
    EXPECT_LT(*peak, 300L * 1024 * 1024);
}

TEST(PrintPage, NothingToPrintForAnEmptyImage) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QStringLiteral("/nonexistent-folder/never.pdf"));
    EXPECT_FALSE(PrintWorkImage(printer, cv::Mat(), "x"));
}

TEST(PrintPage, UnwritableDocumentIsNotPrinted) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QStringLiteral("/nonexistent-folder/never.pdf"));
    printer.setResolution(96);
    EXPECT_FALSE(PrintWorkImage(printer, test::NoiseImage(20, 20, CV_8UC3), "x"));
}

}  // namespace
}  // namespace zelvo::pixmute
