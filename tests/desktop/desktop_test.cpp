// The programs as a user sees them under a window manager: every main window's whole
// frame on the screen at scale 1 and 2, Pixmute's save dialog stacked above its main
// window (which stays on top of others), and message boxes centred over their window.

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <algorithm>

#include "zelvo/test/desktop_session.h"
#include "zelvo/test/sandbox.h"

namespace {

using zelvo::test::DesktopSession;

QString Program(const char* name) {
    return QString::fromStdString((zelvo::test::BinDir() / name).string());
}

// A program started on the session's display, ended (by its own id) with the object.
class Started final {
  public:
    Started(const DesktopSession& session, double scale, const QString& program,
            const QStringList& args) {
        m_process.setProcessEnvironment(session.Environment(scale));
        m_process.start(program, args);
        m_process.waitForStarted(10000);
    }
    ~Started() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QString Output() {
        return QString::fromLocal8Bit(m_process.readAllStandardOutput() +
                                      m_process.readAllStandardError());
    }

  private:
    QProcess m_process;
};

class DesktopTest : public zelvo::test::SandboxedTest {
  protected:
    // A 1920x1080 picture: it asks for as much of the screen as a captured frame does.
    QString FullHdImage() {
        QImage image(1920, 1080, QImage::Format_RGB888);
        for (int y = 0; y < image.height(); ++y) {
            const uchar level = static_cast<uchar>(y * 255 / image.height());
            std::fill_n(image.scanLine(y), image.bytesPerLine(), level);
        }
        QString file = QString::fromStdString((Sandbox() / "frame.png").string());
        image.save(file);
        return file;
    }

    // The frame of the window titled `title`, once it lies inside the screen, or the
    // last one seen when it never does.
    static std::optional<QRect> SettledFrame(const DesktopSession& session,
                                             DesktopSession::WindowId window) {
        std::optional<QRect> frame;
        zelvo::test::WaitFor(
            [&] {
                frame = session.FrameOf(window);
                return frame && session.ScreenRect().contains(*frame);
            },
            std::chrono::seconds(15));
        return frame;
    }
};

void ExpectOnScreen(const DesktopSession& session, DesktopSession::WindowId window) {
    std::optional<QRect> frame;
    zelvo::test::WaitFor(
        [&] {
            frame = session.FrameOf(window);
            return frame && session.ScreenRect().contains(*frame);
        },
        std::chrono::seconds(15));
    ASSERT_TRUE(frame);
    EXPECT_TRUE(session.ScreenRect().contains(*frame))
        << frame->x() << "," << frame->y() << " " << frame->width() << "x" << frame->height();
}

struct FrameCase {
    const char* program;
    const char* title;
    enum { kPixmuteImage, kPlain } args;
    QStringList plainArgs;
};

TEST_F(DesktopTest, EveryMainWindowFrameLiesOnTheScreenAtScaleOneAndTwo) {
    ZELVO_DESKTOP_OR_SKIP(session);
    const FrameCase cases[] = {
        {"Pixmute", "Save Image", FrameCase::kPixmuteImage, {}},
        {"Kronvel.Client", "Kronvel Client", FrameCase::kPlain, {"/show=true"}},
        {"Harbex", "File Export", FrameCase::kPlain, {"/ip=127.0.0.1", "/port=1", "/tch=32"}},
        {"Ostrel", "Zelvo 2.1 Remote Backup", FrameCase::kPlain, {"/id:1"}},
    };
    const QString image = FullHdImage();
    for (const double scale : {1.0, 2.0}) {
        for (const FrameCase& c : cases) {
            SCOPED_TRACE(std::string(c.program) + " at scale " + std::to_string(scale));
            const QStringList args = c.args == FrameCase::kPixmuteImage
                                         ? QStringList{QStringLiteral("/path=") + image}
                                         : c.plainArgs;
            Started program(*session, scale, Program(c.program), args);
            const auto window = session->WaitForWindow(QString::fromUtf8(c.title));
            ASSERT_TRUE(window) << program.Output().toStdString();
            ExpectOnScreen(*session, *window);
            if (std::string(c.program) == "Harbex") {
                // Its kind dialog first; OK opens the export dialog of 32 channels.
                ASSERT_TRUE(session->PressKey(*window, QStringLiteral("Return")));
                const auto exportDialog = session->WaitForWindow(QString::fromUtf8(c.title),
                                                                 std::chrono::seconds(15), *window);
                ASSERT_TRUE(exportDialog) << program.Output().toStdString();
                ExpectOnScreen(*session, *exportDialog);
            }
        }
    }
}

TEST_F(DesktopTest, PixmuteSaveDialogStacksAboveItsWindow) {
    ZELVO_DESKTOP_OR_SKIP(session);
    Started pixmute(*session, 1.0, Program("Pixmute"), {QStringLiteral("/path=") + FullHdImage()});
    const auto main = session->WaitForWindow(QStringLiteral("Save Image"));
    ASSERT_TRUE(main) << pixmute.Output().toStdString();
    ASSERT_TRUE(SettledFrame(*session, *main));
    // The save button "저장" stands 153 pixels left of the view's right edge, below the
    // view; its place follows from the client area's size.
    const auto frame = session->FrameOf(*main);
    ASSERT_TRUE(frame);
    std::optional<DesktopSession::WindowId> dialog;
    // The button's position: x = vw - 153 + 15 + a few, y = vh + 38 + a few, with the
    // view vw x vh filling the window less 37 x 100 pixels of frame and controls.
    const QPoint saveButton(frame->width() - 37 - 153 + 40, frame->height() - 100 + 38 + 10);
    ASSERT_TRUE(session->Click(*main, saveButton));
    dialog = session->WaitForWindow(QStringLiteral("Image Save"));
    ASSERT_TRUE(dialog) << pixmute.Output().toStdString();

    EXPECT_EQ(session->TransientFor(*dialog), *main);
    std::vector<DesktopSession::WindowId> stack;
    zelvo::test::WaitFor([&] {
        stack = session->Stacking();
        const auto d = std::find(stack.begin(), stack.end(), *dialog);
        const auto m = std::find(stack.begin(), stack.end(), *main);
        return d != stack.end() && m != stack.end() && d > m;
    });
    const auto d = std::find(stack.begin(), stack.end(), *dialog);
    const auto m = std::find(stack.begin(), stack.end(), *main);
    ASSERT_NE(d, stack.end());
    ASSERT_NE(m, stack.end());
    EXPECT_GT(d - stack.begin(), m - stack.begin()) << "the save dialog is below the window";
}

// How far a box's centre may lie from its window's: the toolkit centres it by a guess of
// the decoration's size, a few dozen pixels.
constexpr int kCentreSlack = 60;

bool CentredOver(const QRect& box, const QRect& over) {
    const QPoint d = box.center() - over.center();
    return std::abs(d.x()) <= kCentreSlack && std::abs(d.y()) <= kCentreSlack;
}

// A box that opens at once after its window (the window manager still taking the window
// in) opens centred over it, every time; a box whose window is not shown yet opens centred
// on the screen, where that window then appears.
TEST_F(DesktopTest, MessageBoxesOpenCentredOverTheirWindow) {
    ZELVO_DESKTOP_OR_SKIP(session);
    constexpr int kRuns = 12;
    int centred = 0;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        Started probe(*session, 1.0, Program("desktop_box_probe"), {QString::number(run % 3 * 10)});
        const auto owner = session->WaitForWindow(QStringLiteral("Box owner"));
        const auto box = session->WaitForWindow(QStringLiteral("Box over its owner"));
        ASSERT_TRUE(owner && box) << probe.Output().toStdString();
        std::optional<QRect> ownerFrame;
        std::optional<QRect> boxFrame;
        zelvo::test::WaitFor(
            [&] {
                ownerFrame = session->FrameOf(*owner);
                boxFrame = session->FrameOf(*box);
                return ownerFrame && boxFrame && CentredOver(*boxFrame, *ownerFrame);
            },
            std::chrono::seconds(5));
        ASSERT_TRUE(ownerFrame && boxFrame);
        EXPECT_TRUE(CentredOver(*boxFrame, *ownerFrame))
            << "box at " << boxFrame->x() << "," << boxFrame->y() << ", window at "
            << ownerFrame->x() << "," << ownerFrame->y();
        centred += CentredOver(*boxFrame, *ownerFrame);
    }
    std::printf("[ figure ] %d of %d boxes centred over their window\n", centred, kRuns);

    // Ostrel's first message comes while its window sets itself up (an id the store does
    // not know), before the window is shown.
    Started ostrel(*session, 1.0, Program("Ostrel"),
                   {"/id:99/product:DVR/sdate:00000000000000/edate:00000000000000/ch:0/evid:00"});
    const auto box = session->WaitForWindow(QStringLiteral("Ostrel"));
    ASSERT_TRUE(box) << ostrel.Output().toStdString();
    std::optional<QRect> boxFrame;
    zelvo::test::WaitFor(
        [&] {
            boxFrame = session->FrameOf(*box);
            return boxFrame && CentredOver(*boxFrame, session->ScreenRect());
        },
        std::chrono::seconds(5));
    ASSERT_TRUE(boxFrame);
    EXPECT_TRUE(CentredOver(*boxFrame, session->ScreenRect()))
        << "box at " << boxFrame->x() << "," << boxFrame->y();
}

}  // namespace
