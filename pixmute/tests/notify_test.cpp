// The notifications reach the search program's window in another process: the findora
// stand-in runs beside the test and prints what it receives.

#include <QProcess>
#include <QStringList>

#include "dialog_fixture.h"
#include "image_notify.h"
#include "pixmute_app.h"
#include "pixmute_ids.h"
#include "zelvo/message_endpoint.h"
#include "zelvo/single_instance.h"

namespace zelvo::pixmute::test {
namespace {

using zelvo::test::BinDir;
using zelvo::test::WaitFor;

constexpr uint32_t kSentinel = zelvo::WM_USER + 1;

class NotifyTest : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        QObject::connect(&m_findora, &QProcess::readyReadStandardOutput,
                         [this] { m_output += m_findora.readAllStandardOutput(); });
        m_findora.start(QString::fromStdString((BinDir() / "findora").string()), {});
        ASSERT_TRUE(m_findora.waitForStarted(5000));
        ASSERT_TRUE(WaitFor([] { return zelvo::FindEndpoint("Findora", "#32770").has_value(); }));
    }

    void TearDown() override {
        m_findora.kill();
        m_findora.waitForFinished(5000);
        DialogTest::TearDown();
    }

    // Everything findora printed up to now: a last message of our own is waited for,
    // so every notification posted before it has been printed too.
    QStringList Received() {
        const auto window = zelvo::FindEndpoint("Findora", "#32770");
        EXPECT_TRUE(window && zelvo::EndpointPost(*window, kSentinel, ++m_sentinels, 0));
        const QString last = QString("msg=%1 wParam=%2 lParam=0").arg(kSentinel).arg(m_sentinels);
        EXPECT_TRUE(WaitFor([&] { return m_output.contains(last.toUtf8()); }));
        QStringList lines;
        for (const QString& line : QString::fromUtf8(m_output).split('\n', Qt::SkipEmptyParts)) {
            if (!line.startsWith(QString("msg=%1 ").arg(kSentinel))) lines << line;
        }
        return lines;
    }

    static QString Notify(zelvo::WPARAM what) {
        return QString("msg=1244 wParam=%1 lParam=0").arg(what);
    }

    QProcess m_findora;
    QByteArray m_output;
    int m_sentinels = 0;
};

TEST_F(NotifyTest, EverySaveAttemptIsAnnouncedButNotACancel) {
    OpenImage(NoiseImage(200, 150, CV_8UC3));
    std::optional<QString> answer;
    zelvo::SetSaveFileHook([&answer](const QString&) { return answer; });
    zelvo::SetMessageBoxHook([](const QString&, const QString&, int) { return zelvo::IDOK; });

    answer = std::nullopt;  // cancelled
    Button(IDC_SAVE)->click();
    EXPECT_EQ(Received(), QStringList());

    answer = QString::fromStdString((Sandbox() / "missing" / "a.jpg").string());  // fails
    Button(IDC_SAVE)->click();
    answer = QString::fromStdString((Sandbox() / "a.png").string());
    Button(IDC_SAVE)->click();
    EXPECT_EQ(Received(), QStringList({Notify(IMAGE_NOTIFY_SAVED), Notify(IMAGE_NOTIFY_SAVED)}));
    EXPECT_EQ(WM_IMAGE_NOTIFY, 0x4DCu);
}

TEST_F(NotifyTest, ClosingAnnouncesExactlyOnce) {
    const auto close = [this](int how) {
        switch (how) {
            case 0:
                Button(IDC_CLOSE)->click();
                break;
            case 1:
                QTest::keyClick(m_dlg.get(), Qt::Key_Escape);
                break;
            default:
                m_dlg->close();  // the close box
                break;
        }
    };
    for (int how = 0; how < 3; ++how) {
        m_output.clear();
        // With and without an image.
        if (how == 1) {
            Open("");
        } else {
            OpenImage(NoiseImage(120, 90, CV_8UC3));
        }
        close(how);
        EXPECT_FALSE(m_dlg->isVisible());
        m_dlg.reset();  // destroying the closed window adds nothing
        EXPECT_EQ(Received(), QStringList({Notify(IMAGE_NOTIFY_CLOSED)})) << how;
    }
}

TEST_F(NotifyTest, WindowDestroyedWithoutClosingStillAnnounces) {
    Open("");
    m_dlg.reset();
    EXPECT_EQ(Received(), QStringList({Notify(IMAGE_NOTIFY_CLOSED)}));
}

// The real program in its own process: a second start brings the first forward and
// ends; the first closes on WM_CLOSE and announces it.
TEST_F(NotifyTest, SecondStartHandsOverAndTheFirstAnnouncesItsClose) {
    QProcess first;
    // The command line cuts values at '/': its paths name their folders with '\'.
    const QString image =
        QString::fromStdString(SaveImageFile("a.png", NoiseImage(64, 48, CV_8UC3)))
            .replace('/', '\\');
    first.start(QString::fromStdString((BinDir() / "Pixmute").string()), {"/path=" + image});
    ASSERT_TRUE(first.waitForStarted(5000));
    ASSERT_TRUE(WaitFor([] { return zelvo::FindEndpoint("Pixmute").has_value(); }));

    CPixmuteApp second("Pixmute");
    EXPECT_EQ(second.InitInstance("/path=other.png"), 0);
    EXPECT_EQ(second.LastStart(), CPixmuteApp::Start::HandedOver);
    EXPECT_EQ(second.Path(), "");  // the command line is not taken up

    const auto window = zelvo::FindEndpoint("Pixmute");
    ASSERT_TRUE(window);
    // Only a close request is taken from other programs.
    EXPECT_FALSE(zelvo::EndpointPost(*window, zelvo::WM_TIMER, 1, 0));
    ASSERT_TRUE(zelvo::EndpointPost(*window, zelvo::WM_CLOSE, 0, 0));
    ASSERT_TRUE(WaitFor([&first] { return first.state() == QProcess::NotRunning; }));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(Received(), QStringList({Notify(IMAGE_NOTIFY_CLOSED)}));
}

class StartTest : public zelvo::test::SandboxedTest {};

TEST_F(StartTest, SecondStartWithoutAWindowEndsQuietly) {
    zelvo::SingleInstanceLock held;
    ASSERT_EQ(held.Acquire(kInstanceMutexName), zelvo::SingleInstanceLock::Result::Created);
    CPixmuteApp second("Pixmute");
    EXPECT_EQ(second.InitInstance("/path=a.png"), 0);
    EXPECT_EQ(second.LastStart(), CPixmuteApp::Start::OtherNotFound);
}

TEST_F(StartTest, TooLongValueIsRefusedBeforeAnyWindow) {
    {
        CPixmuteApp app("Pixmute");  // holds the instance lock while it lives
        EXPECT_EQ(app.InitInstance("/path=" + std::string(300, 'x')), 2);
        EXPECT_EQ(app.LastStart(), CPixmuteApp::Start::RefusedCommand);
    }

    QProcess program;
    program.start(QString::fromStdString((BinDir() / "Pixmute").string()),
                  {"/save=" + QString(260, 'y')});
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 2);
    EXPECT_TRUE(program.readAllStandardError().contains("longer than 259 characters"));
}

// With no display at all, as in a terminal over ssh: the answer comes before anything
// connects to one.
TEST_F(StartTest, ProgramsExplainThemselvesWithoutADisplay) {
    const struct {
        const char* program;
        const char* option;
        const char* starts;
    } cases[] = {{"Pixmute", "--help", "Usage:"},
                 {"Pixmute", "-h", "Usage:"},
                 {"Pixmute", "--version", "Pixmute 1."},
                 {"findora", "--help", "Usage:"}};
    for (const auto& c : cases) {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            environment.remove(name);
        }
        program.setProcessEnvironment(environment);
        program.start(QString::fromStdString((BinDir() / c.program).string()), {c.option});
        ASSERT_TRUE(program.waitForFinished(10000)) << c.program << " " << c.option;
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << c.program << " " << c.option;
        EXPECT_EQ(program.exitCode(), 0) << c.program << " " << c.option;
        EXPECT_TRUE(program.readAllStandardOutput().startsWith(c.starts))
            << c.program << " " << c.option;
    }
}

}  // namespace
}  // namespace zelvo::pixmute::test
