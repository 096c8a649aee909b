// The window: show and NTP rules, fields and schedule at start, Apply, Escape and
// Enter, the timer tick, and the messages that other processes post.

#include "main_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <atomic>

#include "sync_fixture.h"
#include "timeserver_process.h"
#include "window_messages.h"
#include "zelvo/test/sandbox.h"
#include "zelvo/test/text_fit.h"

namespace zelvo::kronvel {
namespace {

using namespace std::chrono_literals;
using zelvo::test::NothingHappensFor;
using zelvo::test::WaitFor;

// Counts connections made to it and never answers.
class SilentServer final {
  public:
    explicit SilentServer(const vantel::binding::VantelApi& api) : m_api(api) {
        for (int attempt = 0; attempt < 5 && !m_handle; ++attempt) {
            m_port = zelvo::test::FreeLoopbackPort();
            SERVER_INIT_PARAMS params{};
            params.port = static_cast<uint16_t>(m_port);
            params.eventProc = [](void* context, int, int event, const void*, uint32_t) {
                if (event == VANTEL_EVENT_CONNECTED) {
                    ++static_cast<SilentServer*>(context)->m_connects;
                }
            };
            params.context = this;
            m_handle = api.VantelServerInit(&params);
        }
    }
    ~SilentServer() {
        if (m_handle) m_api.VantelServerTerm(m_handle);
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }
    int Connects() const { return m_connects; }

  private:
    const vantel::binding::VantelApi& m_api;
    VANTEL_HANDLE m_handle = 0;
    int m_port = 0;
    // Atomic, so the callback may count on another thread than the one that reads.
    std::atomic<int> m_connects{0};
};

class DialogTest : public testing::SyncFixture {
  protected:
    void TearDown() override {
        m_dialog.reset();  // before the library it uses is stopped
        SyncFixture::TearDown();
    }

    // The file has to be written before OnInitDialog reads it, and the previous dialog is
    // destroyed before its successor is built, so two never exist at once. Hiding may follow only
    // once the event loop runs, which is why tests wait before they check visibility.
    CMainDlg& Start(const std::string& ini, const std::string& strShow = "") {
        WriteFile("Kronvel.ini", ini);
        m_dialog.reset();
        m_dialog = std::make_unique<CMainDlg>(Api(), m_clock, nullptr, strShow);
        m_dialog->OnInitDialog();
        m_dialog->show();
        return *m_dialog;
    }

    // Finds a child by type and object name; the result is null when either does not match.
    template <typename T>
    T* Control(int id) {
        return m_dialog->findChild<T*>(ControlName(id));
    }
    std::string Text(int id) { return Control<QLineEdit>(id)->text().toStdString(); }
    std::string Status() { return Control<QLabel>(IDC_STATUS)->text().toStdString(); }

    // Runs the event loop for a moment, for what must *not* happen.
    static void Settle() { NothingHappensFor(150ms); }

    FakeClock m_clock{SystemFileTimeNow()};

  private:
    std::unique_ptr<CMainDlg> m_dialog;
};

// Either the argument "true" or SHOW=1 keeps the window visible. The argument is compared exactly,
// so "TRUE" does not count, and a missing key acts like SHOW=0.
TEST_F(DialogTest, ShowRuleDecidesWhetherTheWindowStaysVisible) {
    const struct {
        const char* strShow;
        const char* showKey;
        bool visible;
    } cases[] = {
        {"", "SHOW=0", false}, {"", "", false},      {"true", "SHOW=0", true},
        {"TRUE", "", false},   {"", "SHOW=1", true},
    };
    for (const auto& c : cases) {
        CMainDlg& dialog = Start(std::string("[CLIENT]\n") + c.showKey + "\n", c.strShow);
        Settle();
        EXPECT_EQ(dialog.isVisible(), c.visible) << c.strShow << " " << c.showKey;
    }
}

TEST_F(DialogTest, NtpModeGreysTheButtonsAndMakesNoConnection) {
    SilentServer server(Api());
    CMainDlg& dialog = Start("[CLIENT]\nNTP=1\nSHOW=1\nSERVER=" + server.Address() + "\n");
    Settle();
    EXPECT_FALSE(Control<QPushButton>(IDC_UPDATE)->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(IDC_APPLY)->isEnabled());
    for (int id : {IDC_ADDRESS, IDC_HOURS, IDC_RANGE_MIN, IDC_RANGE_MAX}) {
        EXPECT_EQ(Text(id), "") << id;
    }
    EXPECT_EQ(Status(), "");
    EXPECT_FALSE(dialog.Service().Schedule().Armed());
    EXPECT_EQ(dialog.Service().Sync().m_hClient, 0u);
    EXPECT_EQ(server.Connects(), 0);
    EXPECT_TRUE(dialog.isVisible());  // the show rule still applies
}

TEST_F(DialogTest, StartFillsTheFieldsArmsTheScheduleAndSynchronises) {
    testing::TimeServerProcess server("10");
    ASSERT_TRUE(server.Started());
    const int64_t before = m_clock.Now();
    CMainDlg& dialog = Start("[CLIENT]\nSERVER=" + server.Address() + "\nTIMER=2\n");
    EXPECT_EQ(Text(IDC_ADDRESS), server.Address());
    EXPECT_EQ(Text(IDC_HOURS), "2");
    EXPECT_EQ(Text(IDC_RANGE_MIN), "3");
    EXPECT_EQ(Text(IDC_RANGE_MAX), "3600");
    EXPECT_EQ(dialog.Service().Schedule().Plan().periodMs, 2 * 3'600'000);
    ASSERT_TRUE(WaitFor([&] { return !Status().empty(); }));
    EXPECT_EQ(Status(), kTextSyncSuccess);
    EXPECT_NEAR(static_cast<double>(m_clock.Now() - before) / kFileTimePerSecond, 10.0, 0.5);
}

TEST_F(DialogTest, EmptyAddressArmsTheScheduleButDoesNotSynchronise) {
    CMainDlg& dialog = Start("[CLIENT]\nSHOW=1\n");
    EXPECT_EQ(Text(IDC_HOURS), "24");
    EXPECT_TRUE(dialog.Service().Schedule().Armed());
    Settle();
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(m_clock.SetCount(), 0);
}

TEST_F(DialogTest, ApplyUpdateAndTheTickWhichReloadsTheFieldsBeforeSynchronising) {
    testing::TimeServerProcess server("10");
    ASSERT_TRUE(server.Started());
    CMainDlg& dialog = Start("[CLIENT]\nSHOW=1\nTIMER=1\n");
    ASSERT_TRUE(dialog.Service().Schedule().Armed());
    Control<QLineEdit>(IDC_HOURS)->setText("0");
    QTest::mouseClick(Control<QPushButton>(IDC_APPLY), Qt::LeftButton);
    EXPECT_FALSE(dialog.Service().Schedule().Armed());
    EXPECT_NE(zelvo::test::ReadFile(Sandbox() / "Kronvel.ini").find("TIMER=0"), std::string::npos);

    // Without a schedule, Update still synchronises, with the address in the field.
    Control<QLineEdit>(IDC_ADDRESS)->setText(QString::fromStdString(server.Address()));
    QTest::mouseClick(Control<QPushButton>(IDC_UPDATE), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !Status().empty(); }));
    EXPECT_EQ(Status(), kTextSyncSuccess);
    dialog.SetStatusText("");

    // A tick first puts the file's values back into the fields, then synchronises.
    WriteFile("Kronvel.ini", "[CLIENT]\nSHOW=1\nTIMER=0\nSERVER=" + server.Address() + "\n");
    Control<QLineEdit>(IDC_HOURS)->setText("1");
    QTest::mouseClick(Control<QPushButton>(IDC_APPLY), Qt::LeftButton);
    ASSERT_TRUE(dialog.Service().Schedule().Armed());
    Control<QLineEdit>(IDC_ADDRESS)->setText("typed.but.not.applied");
    dialog.Window().Send(zelvo::WM_TIMER, SYNC_TIMER_ID, 0);
    EXPECT_EQ(Text(IDC_ADDRESS), server.Address());
    ASSERT_TRUE(WaitFor([&] { return !Status().empty(); }));
    // The clock is in step since Update, so this one leaves it alone, and says so.
    EXPECT_EQ(Status(), kTextInStep);
    EXPECT_FALSE(dialog.Service().RetryArmed());
    EXPECT_EQ(m_clock.SetCount(), 1);
    // Ticks of other timers are not ours.
    dialog.SetStatusText("");
    dialog.Window().Send(zelvo::WM_TIMER, 2, 0);
    Settle();
    EXPECT_EQ(Status(), "");
}

TEST_F(DialogTest, WholeTextsAndNamesOfTheClockWindow) {
    CMainDlg& dialog = Start("[CLIENT]\nSHOW=1\n");
    // The status is one line above the buttons, and the longest texts it shows fit it.
    auto* status = Control<QLabel>(IDC_STATUS);
    EXPECT_FALSE(status->wordWrap());
    EXPECT_LE(status->geometry().bottom(), Control<QPushButton>(IDC_APPLY)->y());
    EXPECT_LE(status->height(), 2 * status->fontMetrics().height());
    for (const std::string& text :
         {std::string(kTextConnectFailed), std::string(kTextInStep),
          *RangeRefusal(2147483647, 2147483646), *RangeRefusal(2147483647, 0, "Kronvel.ini")}) {
        dialog.SetStatusText(text);
        const QStringList clipped = zelvo::test::ClippedTexts(&dialog);
        EXPECT_TRUE(clipped.isEmpty()) << clipped.join('\n').toStdString();
    }
    const QStringList unnamed = zelvo::test::UnnamedControls(&dialog);
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join('\n').toStdString();
    EXPECT_EQ(Control<QLineEdit>(IDC_ADDRESS)->accessibleName(), "Server Address");
}

TEST_F(DialogTest, AFailureIsTriedAgainAndASuccessEndsTheSeries) {
    // Nothing listens on this port: the connection fails at once.
    const int closed = zelvo::test::FreeLoopbackPort();
    CMainDlg& dialog =
        Start("[CLIENT]\nSHOW=1\nTIMER=1\nSERVER=127.0.0.1:" + std::to_string(closed) + "\n");
    ASSERT_TRUE(WaitFor([&] { return dialog.Service().RetryArmed(); }));
    EXPECT_EQ(Status(), kTextConnectFailed);
    EXPECT_EQ(dialog.Service().Retries().Failures(), 1);

    // The retry tick synchronises again; its failure doubles the next wait.
    dialog.SetStatusText("");
    dialog.Window().Send(zelvo::WM_TIMER, 2, 0);
    ASSERT_TRUE(WaitFor([&] { return dialog.Service().Retries().Failures() == 2; }));
    EXPECT_TRUE(dialog.Service().RetryArmed());

    // A server that answers ends the series.
    testing::TimeServerProcess server("10");
    ASSERT_TRUE(server.Started());
    Control<QLineEdit>(IDC_ADDRESS)->setText(QString::fromStdString(server.Address()));
    dialog.Window().Send(zelvo::WM_TIMER, 2, 0);
    ASSERT_TRUE(WaitFor([&] { return Status() == kTextSyncSuccess; })) << Status();
    EXPECT_FALSE(dialog.Service().RetryArmed());
    EXPECT_EQ(dialog.Service().Retries().Failures(), 0);
}

TEST_F(DialogTest, MinAboveMaxIsRefusedInTheWindow) {
    CMainDlg& dialog = Start("[CLIENT]\nSHOW=1\nMIN=3\nMAX=3600\n");
    // 5000 is above the MAX of 3600, so SaveSettings stores neither bound and puts the range in
    // force back into the fields.
    Control<QLineEdit>(IDC_RANGE_MIN)->setText("5000");
    QTest::mouseClick(Control<QPushButton>(IDC_APPLY), Qt::LeftButton);
    EXPECT_NE(Status().find("5000"), std::string::npos) << Status();
    EXPECT_EQ(Text(IDC_RANGE_MIN), "3");
    EXPECT_EQ(g_nRangeMin.load(), 3);
    // The refusal has to come before anything is written, or the next load would meet the bad
    // pair.
    EXPECT_EQ(zelvo::test::ReadFile(Sandbox() / "Kronvel.ini").find("MIN=5000"), std::string::npos);
    (void)dialog;
}

TEST_F(DialogTest, AClientThatCannotStartHidesTheWindowWithEmptyFieldsAndNoSchedule) {
    // Asked to stay visible both ways: the hiding comes from the failed start alone.
    WriteFile("Kronvel.ini", "[CLIENT]\nSHOW=1\nTIMER=1\nSERVER=127.0.0.1:1\n");
    vantel::binding::VantelApi refusing = Api();
    refusing.VantelClientInit = [](const CLIENT_INIT_PARAMS*) -> VANTEL_HANDLE { return 0; };
    CMainDlg dialog(refusing, m_clock, nullptr, "true");
    dialog.OnInitDialog();
    dialog.show();
    EXPECT_TRUE(WaitFor([&] { return !dialog.isVisible(); }));
    for (int id : {IDC_ADDRESS, IDC_HOURS, IDC_RANGE_MIN, IDC_RANGE_MAX}) {
        EXPECT_EQ(dialog.findChild<QLineEdit*>(ControlName(id))->text(), "") << id;
    }
    EXPECT_FALSE(dialog.Service().Schedule().Armed());
    EXPECT_EQ(dialog.Service().Sync().m_hClient, 0u);
    EXPECT_EQ(dialog.findChild<QLabel*>(ControlName(IDC_STATUS))->text(), "");
}

// QDialog by itself answers Escape by rejecting, which emits finished(). Here the window may only
// hide and must go on running, so the count has to stay at 0 until Enter is pressed.
TEST_F(DialogTest, EscapeHidesAndEnterEnds) {
    CMainDlg& dialog = Start("[CLIENT]\n", "true");
    QSignalSpy finished(&dialog, &QDialog::finished);
    Settle();
    ASSERT_TRUE(dialog.isVisible());
    QTest::keyClick(Control<QLineEdit>(IDC_ADDRESS), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(finished.count(), 0);

    // Shown again because the keys are meant for a visible window with the focus in a field.
    dialog.show();
    Control<QLineEdit>(IDC_HOURS)->setFocus();
    QTest::keyClick(Control<QLineEdit>(IDC_HOURS), Qt::Key_Return);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(DialogTest, OtherProcessesShowAndEndTheWindow) {
    CMainDlg& dialog = Start("[CLIENT]\n");
    QSignalSpy finished(&dialog, &QDialog::finished);
    // Without SHOW the window hides itself first, so becoming visible later can only be the
    // message's doing.
    ASSERT_TRUE(WaitFor([&] { return !dialog.isVisible(); }));

    // Runs the zelvo-msg tool as a separate process, which finds the window by its title. True
    // means that the tool ended normally with code 0; what the window did with the message is
    // checked afterwards.
    const auto post = [](const QStringList& message) {
        QProcess tool;
        tool.start(QString::fromStdString((zelvo::test::BinDir() / "zelvo-msg").string()),
                   QStringList{"post", "--title", "Kronvel Client"} + message);
        // The window answers from this thread's event loop, so wait while running it.
        const bool done = WaitFor([&] { return tool.state() == QProcess::NotRunning; });
        return done && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    };
    ASSERT_TRUE(post({"0x467", "5"}));
    EXPECT_TRUE(WaitFor([&] { return dialog.isVisible(); }));

    // Messages of the synchronisation are not taken from outside.
    ASSERT_TRUE(post({"0x469", "1"}));
    ASSERT_TRUE(post({"0x464", "0", "1"}));
    Settle();
    EXPECT_EQ(Status(), "");

    // 0x465 hides the window without ending the dialog; 0x466 then ends it, even while it is
    // hidden.
    ASSERT_TRUE(post({"0x465"}));
    EXPECT_TRUE(WaitFor([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(finished.count(), 0);
    ASSERT_TRUE(post({"0x466"}));
    EXPECT_TRUE(WaitFor([&] { return finished.count() == 1; }));
}

TEST_F(DialogTest, ShowCommandsFromTheWindowThread) {
    CMainDlg& dialog = Start("[CLIENT]\n", "true");
    // The rows run in order on one window, and each starts from the state the last one left: 9 has
    // to bring back a hidden window, and 5 has to undo the minimising by 6. A minimised window
    // still counts as visible in Qt.
    const struct {
        zelvo::WPARAM command;
        bool visible;
        bool minimized;
        bool maximized;
    } cases[] = {{3, true, false, true},
                 {0, false, false, false},
                 {9, true, false, false},
                 {6, true, true, false},
                 {5, true, false, false}};
    for (const auto& c : cases) {
        dialog.Window().Send(WM_CLIENT_SHOW, c.command, 0);
        EXPECT_EQ(dialog.isVisible(), c.visible) << c.command;
        // Minimised and maximised are compared only for a visible window.
        if (c.visible) {
            EXPECT_EQ(dialog.isMinimized(), c.minimized) << c.command;
            EXPECT_EQ(dialog.isMaximized(), c.maximized) << c.command;
        }
    }
}

TEST_F(DialogTest, ControlsFollowTheTemplate) {
    CMainDlg& dialog = Start("[CLIENT]\n", "true");
    EXPECT_EQ(dialog.windowTitle(), "Kronvel Client");
    auto* update = Control<QPushButton>(IDC_UPDATE);
    auto* apply = Control<QPushButton>(IDC_APPLY);
    // Asserted because the pointers are dereferenced below.
    ASSERT_TRUE(update && apply && Control<QLabel>(IDC_STATUS));
    EXPECT_EQ(update->text(), "&Update");
    EXPECT_EQ(apply->text(), "&Apply");
    // A default button would be pressed by Enter, which is meant to end the dialog instead.
    EXPECT_FALSE(update->isDefault() || apply->isDefault());
    // Same row, Apply on the left, Update on the right, both inside the window.
    EXPECT_EQ(update->y(), apply->y());
    // Strictly greater, so the two buttons neither overlap nor touch.
    EXPECT_GT(update->x(), apply->x() + apply->width());
    EXPECT_LE(update->geometry().right(), dialog.width());
    EXPECT_LE(update->geometry().bottom(), dialog.height());
    EXPECT_LT(Control<QLineEdit>(IDC_RANGE_MIN)->geometry().right(),
              Control<QLineEdit>(IDC_RANGE_MAX)->x());
    // The range and hours fields take digits only.
    auto* hours = Control<QLineEdit>(IDC_HOURS);
    // Emptied first, since loading put "24" there and the typed digits would be added to it.
    hours->clear();
    // The letter and the minus sign are dropped as they are typed, so a negative number cannot be
    // entered.
    QTest::keyClicks(hours, "1a-2");
    EXPECT_EQ(hours->text(), "12");
}

}  // namespace
}  // namespace zelvo::kronvel
