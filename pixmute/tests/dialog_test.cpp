/*
 * Tests the blur dialog from the outside: a test writes an image into the sandbox, opens the
 * dialog on it, sends drags and button clicks, and compares the dialog's images with ones computed
 * here by ExpectedBlur and ScaleForView. Source() stays as loaded, Work() takes the marks at full
 * size, and Shown() is the 8-bit picture at view size. Drag points are view coordinates, so they
 * go through ImageRect before anything is compared with Work(). Save dialogs, message boxes and
 * printers are replaced by hooks, which have to be set before the click they answer. The dialog
 * must be opened first, since the helpers read m_dlg, and opening another one destroys the dialog
 * that earlier references point to.
 */
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QPrinter>
#include <QTimer>
#include <algorithm>

#include "dialog_fixture.h"
#include "image_ops.h"
#include "layout_cases.h"
#include "pixmute_ids.h"
#include "view_geometry.h"
#include "zelvo/dialog_units.h"
#include "zelvo/test/text_fit.h"

namespace zelvo::pixmute::test {

// Turns two view points into the pixel rectangle a drag between them should mark. It uses the
// scale and image size of the dialog open at that moment, so it may be called only after m_dlg is
// set. At a scale of 2.0, for example, a drag 100 view pixels wide covers about 200 image pixels.
// Marking changes neither value, so the result is the same before and after a drag.
cv::Rect DialogTest::ImageRect(QPoint a, QPoint b) const {
    const QRect r =
        ImageRegionFromView(a, b, m_dlg->Scale(), QSize(m_dlg->Work().cols, m_dlg->Work().rows));
    return cv::Rect(r.x(), r.y(), r.width(), r.height());
}

namespace {

using zelvo::test::WaitFor;

TEST_F(DialogTest, TemplateControlsCarryTheirIdsAndTexts) {
    Open("");
    const std::pair<int, const char*> buttons[] = {
        {IDC_RESET, "초기화"}, {IDC_PRINT, "인쇄"}, {IDC_CLOSE, "종료"}, {IDC_SAVE, "저장"}};
    for (const auto& [id, text] : buttons) {
        ASSERT_NE(Button(id), nullptr) << id;
        EXPECT_EQ(Button(id)->text(), QString::fromUtf8(text));
    }
    // In a Qt dialog Enter presses the default button, so Enter closes the window here and does
    // not save.
    EXPECT_TRUE(Button(IDC_CLOSE)->isDefault());
    EXPECT_EQ(m_dlg->windowTitle(), "Save Image");
    EXPECT_NE(zelvo::FindControl<QGroupBox>(m_dlg.get(), IDC_IMAGE_GROUP), nullptr);
    EXPECT_NE(zelvo::FindControl<QLabel>(m_dlg.get(), IDC_IMAGE_HOST), nullptr);
    EXPECT_EQ(m_dlg->WindowName(), "Image Display");
    EXPECT_EQ(m_dlg->View()->objectName(), "Image Display");
    EXPECT_FALSE(m_dlg->windowIcon().isNull());
}

// Both states are checked because they show different things: without an image the window explains
// why, with one the controls are moved to suit the view. The second pass replaces m_dlg, so dlg
// must not be kept beyond its own pass.
TEST_F(DialogTest, WholeTextsAndNames) {
    for (const bool withImage : {false, true}) {
        CPixmuteDlg& dlg = withImage ? OpenImage(NoiseImage(1600, 1200, CV_8UC3)) : Open("");
        const QStringList clipped = zelvo::test::ClippedTexts(&dlg);
        EXPECT_TRUE(clipped.isEmpty()) << clipped.join('\n').toStdString();
        const QStringList unnamed = zelvo::test::UnnamedControls(&dlg);
        EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join('\n').toStdString();
    }
}

TEST_F(DialogTest, LargeImageIsFittedToTheScreen) {
    const cv::Mat source = NoiseImage(1600, 1200, CV_8UC3);
    CPixmuteDlg& dlg = OpenImage(source);
    const QSize screen = ScreenSize();
    const QSize view = FitImageToScreen(1600, 1200, screen.width(), screen.height());
    ASSERT_LT(view.width(), 1600);  // the screen is small enough to force scaling

    // The expected rectangles come from the same geometry functions, so this part proves that the
    // dialog applies them to the fitted size. The next test holds the fixed numbers.
    EXPECT_EQ(dlg.frameGeometry(), MainWindowRect(view));
    EXPECT_TRUE(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
    const ControlLayout layout = LayoutForView(view);
    EXPECT_EQ(dlg.findChild<QLabel*>("1004")->geometry(), layout.host);
    EXPECT_EQ(dlg.findChild<QGroupBox*>("1005")->geometry(), layout.group);
    EXPECT_EQ(Button(IDC_SAVE)->geometry(), layout.save);
    EXPECT_EQ(Button(IDC_CLOSE)->geometry(), layout.close);
    EXPECT_TRUE(dlg.findChild<QLabel*>("1004")->isVisible());

    // The scale is image pixels per view pixel, taken from the widths: a view 800 wide would give
    // 1600 / 800 = 2.0.
    EXPECT_DOUBLE_EQ(dlg.Scale(), 1600.0 / view.width());
    EXPECT_TRUE(SameImage(dlg.Shown(), ScaleForView(source, view)));
    // Fitting is for display only. The image that gets marked and saved keeps all of its 1600 x
    // 1200 pixels.
    EXPECT_TRUE(SameImage(dlg.Work(), source));
    EXPECT_TRUE(SameImage(dlg.Source(), source));
    EXPECT_EQ(dlg.View()->Shown().size(), view);
}

TEST_F(DialogTest, SmallImageIsShownAtItsOwnSize) {
    const cv::Mat source = NoiseImage(400, 200, CV_8UC3);
    CPixmuteDlg& dlg = OpenImage(source);
    // The window is 37 wider and 100 taller than the image: 400 + 37 and 200 + 100. An image that
    // fits is not enlarged, so one view pixel is one image pixel.
    EXPECT_EQ(dlg.frameGeometry(), QRect(0, 0, 437, 300));
    EXPECT_DOUBLE_EQ(dlg.Scale(), 1.0);
    EXPECT_TRUE(SameImage(dlg.Shown(), source));
}

// Narrow, tiny, wide and tall images: the four buttons stay apart inside the window, the
// image is shown at the size it was fitted to, and a drag still maps onto the image.
TEST_F(DialogTest, ButtonsStayApartInsideTheWindowForEveryImageSize) {
    // Opening inside the loop replaces the dialog, so no layout is carried over from the case
    // before. The name in the messages tells which size failed.
    for (const auto& c : LayoutCases()) {
        const cv::Mat source = NoiseImage(c.image.width(), c.image.height(), CV_8UC3);
        CPixmuteDlg& dlg = OpenImage(source);
        const std::string faults = LayoutFaults({{"Reset", Button(IDC_RESET)->geometry()},
                                                 {"Print", Button(IDC_PRINT)->geometry()},
                                                 {"Save", Button(IDC_SAVE)->geometry()},
                                                 {"Close", Button(IDC_CLOSE)->geometry()}},
                                                dlg.rect());
        EXPECT_EQ(faults, "") << c.name;
        const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
        const QSize view =
            FitImageToScreen(c.image.width(), c.image.height(), screen.width(), screen.height());
        EXPECT_EQ(dlg.findChild<QLabel*>("1004")->size(), view) << c.name;
        // The second fit, into the view, truncates again (a tall sliver comes out shorter).
        EXPECT_EQ(dlg.View()->Shown().size(),
                  FitIntoView(c.image.width(), c.image.height(), view.width(), view.height()))
            << c.name;
        // A narrow image must not pull the window below the minimum layout width, or the buttons
        // would run out of room.
        EXPECT_GE(dlg.frameGeometry().width(), kMinLayoutWidth + kFrameExtraWidth) << c.name;
        const QStringList clipped = zelvo::test::ClippedTexts(&dlg);
        EXPECT_TRUE(clipped.isEmpty()) << c.name << ": " << clipped.join('\n').toStdString();
    }
}

TEST_F(DialogTest, DragInAnyDirectionBlursTheSameRegion) {
    const cv::Mat source = NoiseImage(1600, 1200, CV_8UC3);
    CPixmuteDlg& dlg = OpenImage(source);
    const QPoint a(40, 30), b(200, 150);
    // Computed once, from one diagonal, and all four drags below have to match it. They follow
    // both diagonals of the same rectangle in both directions, so the corner pressed first must
    // not matter.
    const cv::Mat expected = ExpectedBlur(source, ImageRect(a, b));
    const std::pair<QPoint, QPoint> drags[] = {{a, b},
                                               {b, a},
                                               {QPoint(b.x(), a.y()), QPoint(a.x(), b.y())},
                                               {QPoint(a.x(), b.y()), QPoint(b.x(), a.y())}};
    for (const auto& [from, to] : drags) {
        // The stop at the midpoint, (120, 90) for all four drags, makes the selection pass through
        // a smaller rectangle. Only the rectangle at release may be blurred; blurring the smaller
        // one as well would change the result.
        Drag(from, {(from + to) / 2, to});
        EXPECT_FALSE(dlg.IsSelecting());
        EXPECT_TRUE(SameImage(dlg.Work(), expected)) << from.x() << "," << from.y();
        EXPECT_TRUE(SameImage(dlg.Shown(), ScaleForView(expected, dlg.View()->Shown().size())));
        EXPECT_TRUE(SameImage(dlg.Source(), source));
        // Needed between passes: without it the next drag would blur a region that is already
        // blurred, while the expected image holds a single blur of the source.
        Button(IDC_RESET)->click();
        EXPECT_TRUE(SameImage(dlg.Work(), source));
    }
}

TEST_F(DialogTest, FillModeAndShiftDragPaintTheRegionBlack) {
    const cv::Mat source = NoiseImage(600, 400, CV_8UC3);
    CPixmuteDlg& dlg = OpenImage(source);
    const QPoint a(40, 30), b(200, 150);
    cv::Mat filled = source.clone();
    // Indexing a cv::Mat with a rectangle gives a header onto the same pixels, so setTo paints the
    // copy in place. The clone above keeps source unchanged for the blur comparison further down.
    filled(ImageRect(a, b)).setTo(cv::Scalar::all(0));

    EXPECT_EQ(dlg.GetMarkMode(), CPixmuteDlg::MarkMode::Blur);  // blur stays the default
    // Drag passes the modifier to the press only and releases without one, so the choice to fill
    // has to be made when the button goes down.
    Drag(a, {b}, Qt::ShiftModifier);
    EXPECT_TRUE(SameImage(dlg.Work(), filled));
    Button(IDC_RESET)->click();
    // The same drag without Shift blurs again, which shows that Shift counts for one drag and
    // leaves the mode alone.
    Drag(a, {b});
    EXPECT_TRUE(SameImage(dlg.Work(), ExpectedBlur(source, ImageRect(a, b))));

    // The view's context menu switches every later drag to filling.
    Button(IDC_RESET)->click();
    // The order of the actions matters here: the first selects blurring, the second filling. They
    // exclude each other, so triggering one also unchecks the other.
    const QList<QAction*> actions = dlg.View()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(dlg.View()->contextMenuPolicy(), Qt::ActionsContextMenu);
    actions[1]->trigger();
    EXPECT_EQ(dlg.GetMarkMode(), CPixmuteDlg::MarkMode::Fill);
    EXPECT_TRUE(actions[1]->isChecked());
    EXPECT_FALSE(actions[0]->isChecked());
    Drag(a, {b});
    EXPECT_TRUE(SameImage(dlg.Work(), filled));
    actions[0]->trigger();
    EXPECT_EQ(dlg.GetMarkMode(), CPixmuteDlg::MarkMode::Blur);
}

TEST_F(DialogTest, DragLeavingTheViewEndsAtTheLastPointInside) {
    const cv::Mat source = NoiseImage(600, 400, CV_8UC3);
    CPixmuteDlg& dlg = OpenImage(source);
    const QSize view = dlg.View()->size();
    // Points outside the view leave the selection where it was. The pointer goes past the bottom
    // right corner and then to x = -10, where the button is also released, yet the region must
    // still run from (300, 200) to this point. Clamping to the edge or using the release point
    // would give a different rectangle.
    const QPoint lastInside(view.width() - 5, view.height() - 5);
    Drag(QPoint(300, 200), {lastInside, QPoint(view.width() + 40, view.height() + 40),
                            QPoint(-10, view.height() / 2)});
    EXPECT_TRUE(SameImage(dlg.Work(), ExpectedBlur(source, ImageRect({300, 200}, lastInside))));
}

TEST_F(DialogTest, ClickWithoutDragLeavesTheImage) {
    const cv::Mat source = NoiseImage(600, 400, CV_8UC3);
    CPixmuteDlg& dlg = OpenImage(source);
    // The clone has pixels of its own. A plain cv::Mat copy shares its buffer, so it would follow
    // any change made in place and the comparison at the end would prove nothing.
    const cv::Mat shown = dlg.Shown().clone();
    // With an empty path Drag presses and releases at the same point, so the selection has neither
    // width nor height.
    Drag(QPoint(100, 100), {});
    Drag(QPoint(100, 100), {QPoint(100, 180)});  // a line has no area either
    EXPECT_TRUE(SameImage(dlg.Work(), source));
    EXPECT_TRUE(SameImage(dlg.Shown(), shown));
}

TEST_F(DialogTest, OverlappingDragsBlurTheOverlapTwiceAndResetRestores) {
    const cv::Mat source = NoiseImage(600, 400, CV_8UC3);
    CPixmuteDlg& dlg = OpenImage(source);
    const cv::Mat firstShown = dlg.Shown().clone();
    Drag(QPoint(50, 50), {QPoint(250, 200)});
    Drag(QPoint(150, 120), {QPoint(400, 300)});
    // In view coordinates the two regions share x from 150 to 250 and y from 120 to 200. The & of
    // two cv::Rect values further down is this intersection, carried over to image pixels.
    const cv::Rect first = ImageRect({50, 50}, {250, 200});
    const cv::Rect second = ImageRect({150, 120}, {400, 300});
    // The calls are nested in the order of the drags, because the second blur reads pixels that
    // the first one has already changed.
    const cv::Mat twice = ExpectedBlur(ExpectedBlur(source, first), second);
    EXPECT_TRUE(SameImage(dlg.Work(), twice));
    // Blurring only once would not give this overlap.
    EXPECT_FALSE(SameImage(twice(first & second), ExpectedBlur(source, second)(first & second)));

    Button(IDC_RESET)->click();
    EXPECT_TRUE(SameImage(dlg.Work(), source));
    EXPECT_TRUE(SameImage(dlg.Shown(), firstShown));
}

TEST_F(DialogTest, OutlineIsVisibleWhileDraggingAndLeavesTheImageAlone) {
    const cv::Mat source = NoiseImage(600, 400, CV_8UC3);
    CPixmuteDlg& dlg = OpenImage(source);
    CImageView* view = dlg.View();
    const cv::Mat shown = dlg.Shown().clone();
    const QPoint a(20, 30), b(120, 90);
    // Press and move are sent by hand because Drag would also release the button, and the outline
    // is gone after the release.
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, a);
    QTest::mouseMove(view, b);
    ASSERT_TRUE(view->HasOutline());

    // grab() paints the widget into a pixmap, outline included, so the checks see what is on the
    // screen and not the stored image.
    const QImage screen = view->grab().toImage();
    const auto onScreen = [&screen](QPoint p) { return screen.pixel(p) & 0xFFFFFF; };
    // OpenCV stores a pixel as blue, green, red. This packs it as 0xRRGGBB, the form onScreen
    // gives after masking off alpha: (48, 32, 16) becomes 0x102030.
    const auto picture = [&shown](QPoint p) {
        const cv::Vec3b& bgr = shown.at<cv::Vec3b>(p.y(), p.x());
        return static_cast<QRgb>((bgr[2] << 16) | (bgr[1] << 8) | bgr[0]);
    };
    // Two corners and the middles of the top, right and left edges. Inversion turns 0x102030 into
    // 0xEFDFCF. A byte never equals its own complement, so a pixel the outline missed cannot pass.
    // The mask drops the top byte, which ~ flips as well.
    for (const QPoint p : {a, b, QPoint(70, 30), QPoint(120, 60), QPoint(20, 60)}) {
        EXPECT_EQ(onScreen(p), ~picture(p) & 0xFFFFFF) << p.x() << "," << p.y();  // inverted
    }
    EXPECT_EQ(onScreen(QPoint(70, 60)), picture(QPoint(70, 60)));  // inside: untouched
    EXPECT_TRUE(SameImage(dlg.Shown(), shown));
    EXPECT_TRUE(SameImage(dlg.Work(), source));

    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, b);
    EXPECT_FALSE(view->HasOutline());
}

// One kind of image: the OpenCV type, which fixes depth and channel count, and the name of the
// file it is written to.
struct DepthCase {
    int type;
    const char* file;
};

// DialogTest is already a test fixture, so only the parameter interface is added. TestWithParam
// would bring in a second ::testing::Test base.
class DialogDepthTest : public DialogTest, public ::testing::WithParamInterface<DepthCase> {};

// The view gets three 8-bit channels whatever the file holds, but the blur has to run at the
// original depth and channel count. The expected image is therefore made from source and not from
// Shown(), and the saved file is loaded again to show that the depth reaches the disk.
TEST_P(DialogDepthTest, ShownInEightBitColourWhileWorkAndSaveKeepTheImage) {
    const DepthCase& c = GetParam();
    const cv::Mat source = NoiseImage(400, 300, c.type);
    CPixmuteDlg& dlg = Open(SaveImageFile(c.file, source));
    ASSERT_TRUE(SameImage(dlg.Source(), source));
    EXPECT_EQ(dlg.Shown().type(), CV_8UC3);
    EXPECT_TRUE(SameImage(dlg.Shown(), ScaleForView(source, dlg.View()->Shown().size())));

    Drag(QPoint(30, 40), {QPoint(200, 160)});
    const cv::Mat expected = ExpectedBlur(source, ImageRect({30, 40}, {200, 160}));
    EXPECT_TRUE(SameImage(dlg.Work(), expected));

    const std::string saved = (Sandbox() / "saved.png").string();
    // Answers in place of the save dialog. The file is read right after the click, so saving has
    // to be finished by the time click() returns.
    zelvo::SetSaveFileHook([&saved](const QString&) { return QString::fromStdString(saved); });
    Button(IDC_SAVE)->click();
    EXPECT_TRUE(SameImage(LoadImageFile(saved), expected));
}

// PNG stores all four of these types without loss, which is what allows exact comparisons after
// loading and after saving.
INSTANTIATE_TEST_SUITE_P(Cases, DialogDepthTest,
                         ::testing::Values(DepthCase{CV_8UC1, "grey.png"},
                                           DepthCase{CV_16UC1, "grey16.png"},
                                           DepthCase{CV_8UC4, "alpha.png"},
                                           DepthCase{CV_16UC3, "colour16.png"}));

TEST_F(DialogTest, ImageWrittenWhileWaitingIsPickedUp) {
    const std::string path = (Sandbox() / "late.png").string();
    const cv::Mat source = NoiseImage(400, 240, CV_8UC3);
    // Built by hand because Open would wait until the search for the image is over, and the state
    // before that is checked here: not started and not yet visible.
    m_dlg = std::make_unique<CPixmuteDlg>(path, "", "Pixmute");
    m_dlg->OnInitDialog();
    EXPECT_FALSE(m_dlg->IsStarted());
    EXPECT_FALSE(m_dlg->isVisible());
    // With pauses of 300 ms the tries come at about 0, 300, 600, 900 and 1200 ms. A file written
    // at 450 ms is missed by the first two and found by the third. The timer fires only while
    // events are processed, which happens inside WaitFor.
    QTimer::singleShot(450, [&] { cv::imwrite(path, source); });
    ASSERT_TRUE(WaitFor([this] { return m_dlg->IsStarted(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(SameImage(m_dlg->Source(), source));
    EXPECT_EQ(m_dlg->frameGeometry(), QRect(0, 0, 437, 340));
}

// The command line cuts values at '/', so its paths name their folders with '\'.
TEST_F(DialogTest, CommandLinePathWithBackslashesIsOpened) {
    const cv::Mat source = NoiseImage(320, 240, CV_8UC3);
    std::string path = SaveImageFile("shot.png", source);
    // Makes sure the path is absolute and written with '/', so that the replacement below really
    // changes it.
    ASSERT_EQ(path.front(), '/');
    std::replace(path.begin(), path.end(), '/', '\\');
    const std::string offered = (Sandbox() / "offered.jpg").string();
    std::string save = offered;
    std::replace(save.begin(), save.end(), '/', '\\');

    CPixmuteDlg& dlg = Open(path, save);
    EXPECT_TRUE(SameImage(dlg.Source(), source));
    QString initial;
    // Records the name offered and returns an empty optional, meaning that no file was chosen, so
    // this test is about the suggestion alone. That name must come back with '/' although it was
    // passed in with backslashes.
    zelvo::SetSaveFileHook([&initial](const QString& first) {
        initial = first;
        return std::optional<QString>();
    });
    Button(IDC_SAVE)->click();
    EXPECT_EQ(initial.toStdString(), offered);
}

TEST_F(DialogTest, MissingFileGivesTheEmptyWindowAfterFiveTries) {
    const auto started = std::chrono::steady_clock::now();
    CPixmuteDlg& dlg = Open((Sandbox() / "never.png").string());
    const auto waited = std::chrono::steady_clock::now() - started;
    // Five tries have four pauses between them, 4 x 300 = 1200 ms. The lower limit leaves 50 ms
    // for timers that fire early; the upper one is loose because the time also includes building
    // the window.
    EXPECT_GE(waited, std::chrono::milliseconds(1150));  // four pauses of 300 ms
    EXPECT_LT(waited, std::chrono::milliseconds(3000));
    EXPECT_EQ(dlg.frameGeometry(), QRect(0, 0, 800, 600));
    EXPECT_TRUE(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(dlg.Source().empty());
}

// Without an image the three buttons do nothing: no dialog, no printer, no file.
class NoImageTest : public DialogTest, public ::testing::WithParamInterface<const char*> {};

// The parameter is the content of the file, except that "none" stands for opening the dialog
// without a file. Both ways must leave the window visible and its images empty.
TEST_P(NoImageTest, ResetPrintAndSaveDoNothing) {
    const std::string content = GetParam();
    const std::string path =
        content == "none" ? "" : WriteFile("shot.jpg", content).string();  // unreadable
    CPixmuteDlg& dlg = Open(path);
    // The hooks and the factory count their calls, so a button that merely asked something and was
    // then cancelled would be noticed too.
    int asked = 0, printers = 0, boxes = 0;
    zelvo::SetSaveFileHook([&asked](const QString&) {
        ++asked;
        return std::optional<QString>();
    });
    zelvo::SetMessageBoxHook([&boxes](const QString&, const QString&, int) {
        ++boxes;
        return zelvo::IDOK;
    });
    dlg.SetPrinterFactory([&printers] {
        ++printers;
        return std::unique_ptr<QPrinter>();
    });
    for (int id : {IDC_RESET, IDC_PRINT, IDC_SAVE}) Button(id)->click();
    // A drag must be harmless as well, although there are no pixels to map it onto.
    Drag(QPoint(5, 5), {QPoint(60, 60)});
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(printers, 0);
    EXPECT_EQ(boxes, 0);
    EXPECT_TRUE(dlg.Work().empty());
    EXPECT_TRUE(dlg.Shown().empty());
    EXPECT_TRUE(dlg.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Cases, NoImageTest, ::testing::Values("none", "not an image"));

// No image to show: the window says why, where the image would be, and the whole line
// can be read (a long path wraps after its folders).
TEST_F(DialogTest, WholeTextsSayWhyThereIsNoImage) {
    std::filesystem::create_directories(Sandbox() / "a folder.png");
    // Folders of 40 characters, to the longest path the command line takes.
    const std::string deep = (Sandbox() / std::string(40, 'd') / std::string(40, 'e') /
                              std::string(40, 'f') / std::string(40, 'g'))
                                 .string();
    std::filesystem::create_directories(deep);
    // The last path is filled up to 260 characters: with a folder path of 184, the name gets 255 -
    // 184 = 71 letters, and 184 + 1 + 71 + 4 = 260. From 240 on a short name of 8 letters is used,
    // which also keeps the unsigned subtraction from wrapping around.
    const struct {
        const char* name;
        std::string path;
        const char* says;
    } cases[] = {
        {"none given", "", "No image file was named"},
        {"missing", (Sandbox() / "never.png").string(), "never.png was not found."},
        {"not an image", WriteFile("text.png", "plain text").string(),
         "text.png cannot be read: it is not an image"},
        {"folder", (Sandbox() / "a folder.png").string(), "cannot be read: it is a folder."},
        {"long path",
         WriteFile(
             deep + "/" + std::string(deep.size() < 240 ? 255 - deep.size() : 8, 'n') + ".png", "x")
             .string(),
         "cannot be read"},
    };
    for (const auto& c : cases) {
        CPixmuteDlg& dlg = Open(c.path);
        const std::string text = dlg.ProblemText().toStdString();
        EXPECT_NE(text.find(c.says), std::string::npos) << c.name << ": " << text;
        EXPECT_NE(text.find(c.path), std::string::npos) << c.name << ": " << text;
        auto* shown = dlg.findChild<QLabel*>("ImageProblem");
        // An ASSERT, because the pointer is used on the next lines and a missing label would
        // otherwise crash the test.
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->isVisible()) << c.name;
        EXPECT_TRUE(dlg.rect().contains(shown->geometry())) << c.name;
        const QStringList clipped = zelvo::test::ClippedTexts(&dlg);
        EXPECT_TRUE(clipped.isEmpty()) << c.name << ": " << clipped.join('\n').toStdString();
    }
    // With an image there is nothing to say.
    CPixmuteDlg& dlg = OpenImage(NoiseImage(400, 300, CV_8UC3));
    EXPECT_EQ(dlg.ProblemText(), QString());
    // The label is still a child of the window when there is an image; it is only hidden.
    EXPECT_FALSE(dlg.findChild<QLabel*>("ImageProblem")->isVisible());
}

TEST_F(DialogTest, UnreadableFileKeepsTheTemplateSize) {
    // The file exists and begins like a JPEG, but cannot be decoded. Unlike a missing file, which
    // ends in an 800 x 600 window kept on top, this leaves the template's size and no such flag.
    CPixmuteDlg& dlg = Open(WriteFile("broken.jpg", "\xff\xd8 broken").string());
    // The template size is given in dialog units, which depend on the font, so the pixel size is
    // computed from the dialog's own font and not written as a constant.
    EXPECT_EQ(dlg.size(), zelvo::DialogUnitsToPixels(QSize(459, 307), dlg.font()));
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(dlg.findChild<QLabel*>("1004")->isVisible());
}

TEST_F(DialogTest, SaveOffersTheSuggestedNameAndWritesByExtension) {
    const cv::Mat source = NoiseImage(300, 200, CV_8UC3);
    const std::string suggested = (Sandbox() / "suggested.jpg").string();
    CPixmuteDlg& dlg = OpenImage(source, suggested);
    Drag(QPoint(10, 10), {QPoint(150, 120)});

    std::vector<QString> initial;
    QString answer;
    // The hook reads answer by reference, so assigning it before each click chooses the next file
    // name. The offered names are collected and checked at the end.
    zelvo::SetSaveFileHook([&](const QString& first) {
        initial.push_back(first);
        return answer;
    });
    std::vector<std::pair<QString, int>> boxes;
    zelvo::SetMessageBoxHook([&boxes](const QString& text, const QString&, int flags) {
        boxes.emplace_back(text, flags);
        return zelvo::IDOK;
    });

    answer = QString::fromStdString((Sandbox() / "out.png").string());
    Button(IDC_SAVE)->click();
    EXPECT_EQ(zelvo::test::ReadFile(Sandbox() / "out.png").substr(0, 4), "\x89PNG");
    // PNG is lossless, so the file can be compared exactly with the marked image, blur included.
    EXPECT_TRUE(SameImage(LoadImageFile((Sandbox() / "out.png").string()), dlg.Work()));

    answer = QString::fromStdString((Sandbox() / "plain").string());  // no extension
    Button(IDC_SAVE)->click();
    EXPECT_EQ(zelvo::test::ReadFile(Sandbox() / "plain.jpg").substr(0, 3), "\xff\xd8\xff");
    EXPECT_TRUE(boxes.empty());

    // The folder does not exist, so writing fails. This must give exactly one message box, while
    // the two saves before it gave none.
    answer = QString::fromStdString((Sandbox() / "missing" / "x.jpg").string());
    Button(IDC_SAVE)->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "Failed");
    // The mask keeps only the icon bits of the flags, so the choice of buttons does not affect the
    // check.
    EXPECT_EQ(boxes[0].second & 0xF0, zelvo::MB_ICONERROR);

    ASSERT_EQ(initial.size(), 3u);
    // The suggestion stays the same for all three saves; a name chosen earlier does not replace
    // it.
    for (const QString& first : initial) EXPECT_EQ(first.toStdString(), suggested);
}

// The save dialog asks about replacing the name as typed; when ".jpg" is added to it,
// the file under the longer name is replaced only when the user agrees.
TEST_F(DialogTest, AddedExtensionDoesNotReplaceAFileUnasked) {
    const cv::Mat source = NoiseImage(300, 200, CV_8UC3);
    CPixmuteDlg& dlg = OpenImage(source);
    // Plain text under the longer name, so any overwriting shows in the content. The hook below
    // returns "report", which becomes "report.jpg" once the extension is added.
    const auto existing = WriteFile("report.jpg", "kept");
    zelvo::SetSaveFileHook(
        [this](const QString&) { return QString::fromStdString((Sandbox() / "report").string()); });
    std::vector<std::pair<QString, int>> boxes;
    int answer = zelvo::IDNO;
    zelvo::SetMessageBoxHook([&](const QString& text, const QString&, int flags) {
        boxes.emplace_back(text, flags);
        return answer;
    });

    Button(IDC_SAVE)->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].first.startsWith("report.jpg already exists."))
        << boxes[0].first.toStdString();
    // The low four bits hold the button set: the question has to offer Yes and No.
    EXPECT_EQ(boxes[0].second & 0xF, zelvo::MB_YESNO);
    EXPECT_EQ(zelvo::test::ReadFile(existing), "kept");
    // Answering No must not fall back to writing under the name without its extension.
    EXPECT_FALSE(std::filesystem::exists(Sandbox() / "report"));

    answer = zelvo::IDYES;
    Button(IDC_SAVE)->click();
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(zelvo::test::ReadFile(existing).substr(0, 3), "\xff\xd8\xff");
    // JPEG is lossy, so only the dimensions are compared, not the pixels.
    EXPECT_EQ(LoadImageFile(existing.string()).size(), dlg.Work().size());
}

TEST_F(DialogTest, PrintUsesThePrinterWithTheDocumentName) {
    const cv::Mat source = NoiseImage(720, 288, CV_8UC3);
    CPixmuteDlg& dlg = OpenImage(source, "C:\\cases\\frame.jpg");
    const auto pdf = Sandbox() / "printed.pdf";
    int printers = 0;
    dlg.SetPrinterFactory([&] {
        ++printers;
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(pdf.string()));
        // HighResolution picks a resolution of its own. Setting 96 dpi afterwards makes the row
        // counts below predictable.
        printer->setResolution(96);
        printer->setPageSize(QPageSize(QPageSize::A4));
        return printer;
    });
    Button(IDC_PRINT)->click();
    ASSERT_EQ(printers, 1);
    const std::string bytes = zelvo::test::ReadFile(pdf);
    // 576 rows at 96 dpi, sent as bands of at most 256 rows.
    EXPECT_NE(bytes.find("/Width 720"), std::string::npos);
    EXPECT_NE(bytes.find("/Height 256"), std::string::npos);
    // 576 = 256 + 256 + 64, so the last band has 64 rows.
    EXPECT_NE(bytes.find("/Height 64"), std::string::npos);
    // The factory asked for A4 without an orientation, which is portrait and 595 points wide. A
    // width of 842 shows that the dialog turned the page for this wide image.
    EXPECT_NE(bytes.find("/MediaBox [0 0 842"), std::string::npos);  // A4 landscape
    // The job is named after the suggested file; the PDF keeps the name as UTF-16.
    const auto utf16 = [](const std::string& ascii) {
        std::string out;
        // Puts a zero byte before each character, as big-endian UTF-16 does for ASCII: "fr"
        // becomes 00 66 00 72. The braces build a two-character string, so the zero byte is kept
        // and does not end it.
        for (char c : ascii) out += std::string{'\0', c};
        return out;
    };
    EXPECT_NE(bytes.find(utf16("frame.jpg")), std::string::npos);
    // Only the last part of the suggested path may appear, even though its folders are separated
    // by backslashes.
    EXPECT_EQ(bytes.find(utf16("cases")), std::string::npos);

    // Without a printer the user is told, and nothing is written.
    std::vector<QString> boxes;
    zelvo::SetMessageBoxHook([&boxes](const QString& text, const QString&, int) {
        boxes.push_back(text);
        return zelvo::IDOK;
    });
    dlg.SetPrinterFactory([] { return std::unique_ptr<QPrinter>(); });
    // The first job's file has to go, or the check that nothing was written would find it.
    std::filesystem::remove(pdf);
    Button(IDC_PRINT)->click();
    zelvo::SetMessageBoxHook(nullptr);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].contains("printer")) << boxes[0].toStdString();
}

}  // namespace
}  // namespace zelvo::pixmute::test
