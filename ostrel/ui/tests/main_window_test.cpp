// The main window without a DVR: texts from the language files, the search modes, the
// About command, Enter and Escape, and the program's refusal to start without
// parameters.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <future>
#include <optional>
#include <vector>

#include "about_dlg.h"
#include "modal_helper.h"
#include "option_dlg.h"
#include "ostrel_app.h"
#include "ostrel_dlg.h"
#include "ostrel_ids.h"
#include "port_dlg.h"
#include "zelvo/message_box.h"
#include "zelvo/message_endpoint.h"
#include "zelvo/profile.h"
#include "zelvo/test/sandbox.h"
#include "zelvo/test/text_fit.h"

namespace zelvo::ostrel {
namespace {

using namespace std::chrono_literals;
using zelvo::test::WaitFor;

// Runs the main window in a sandbox without a recorder, so what it shows comes from its defaults,
// the files a test writes and calls on the window or its engine. SetUp points the program folder
// into the sandbox and replaces message boxes with a recording hook; a test then writes its files
// and calls Open, which builds, initialises and shows the window. Modal dialogs are answered by an
// action queued before the click that opens them. ProgramTest runs the built program as a process,
// and the last test checks the choice of time zone without a window.
class MainWindowTest : public zelvo::test::SandboxedTest {
  protected:
    void SetUp() override {
        SandboxedTest::SetUp();
        // Set before the window is built, since its config, Language and Backup folders are looked
        // for under this one.
        m_appDir =
            std::make_unique<zelvo::test::ScopedEnv>("ZELVO_APP_DIR", (Sandbox() / "app").string());
        std::filesystem::create_directories(Sandbox() / "app");
        // Returning IDOK at once keeps a box from blocking the test. The record has the form
        // caption|text, which the tests compare.
        zelvo::SetMessageBoxHook([this](const QString& text, const QString& caption, int) {
            m_boxes.push_back((caption + "|" + text).toStdString());
            return zelvo::IDOK;
        });
    }
    void TearDown() override {
        zelvo::SetMessageBoxHook({});
        m_dialog.reset();
        m_appDir.reset();
        SandboxedTest::TearDown();
    }
    // The default line names record 1, which the store does not hold, and an all-zero span, so the
    // window stays idle. The returned reference holds until the next Open or TearDown.
    COstrelDlg& Open(const std::string& commandLine =
                         "/id:1/product:DVR/sdate:00000000000000"
                         "/edate:00000000000000/ch:0/evid:00") {
        // Without the reset, make_unique would build the new window before the assignment
        // destroyed the old one.
        m_dialog.reset();  // one main window at a time, as in the program
        m_dialog = std::make_unique<COstrelDlg>(commandLine);
        m_dialog->OnInitDialog();
        m_dialog->show();
        return *m_dialog;
    }
    template <typename W>
    W* Control(int id) {
        return m_dialog->findChild<W*>(ControlName(id));
    }
    std::filesystem::path AppFile(const std::string& relative) {
        return Sandbox() / "app" / relative;
    }

    std::unique_ptr<zelvo::test::ScopedEnv> m_appDir;
    std::unique_ptr<COstrelDlg> m_dialog;
    // Grows over the whole test; a second Open does not clear it.
    std::vector<std::string> m_boxes;
};

// Every window of the program shows its whole texts and names every control, in
// English and in Korean (also run at scale 2).
TEST_F(MainWindowTest, WholeTextsAndNamesInEveryWindow) {
    for (const bool korean : {false, true}) {
        if (korean) {
            WriteFile("app/Config/zelvo.ini", "[LANGUAGE]\nUSE=ko\n");
            WriteFile("app/Language/ko/RBresource.ini",
                      "[Zelvo 2.1 Remote Backup]\n1007=전송(&T)\n1008=중지(&S)\n1010=옵션(&O)\n"
                      "1018=닫기(&C)\n1022=검색 모드 :\n1023=진행 :\n");
        }
        COstrelDlg& main = Open();
        // The three dialogs are locals of this turn with the main window as parent. They are
        // destroyed before the next Open replaces it; the other way round, Qt would delete them as
        // children although they live on the stack.
        COptionDlg option(&main);
        option.OnInitDialog();
        option.show();
        CPortDlg port(&main);
        port.OnInitDialog();
        port.show();
        CAboutDlg about(&main);
        about.show();
        for (const QWidget* window :
             std::initializer_list<const QWidget*>{&main, &option, &port, &about}) {
            const QStringList clipped = zelvo::test::ClippedTexts(window);
            EXPECT_TRUE(clipped.isEmpty())
                << window->windowTitle().toStdString() << ": " << clipped.join('\n').toStdString();
            const QStringList unnamed = zelvo::test::UnnamedControls(window);
            EXPECT_TRUE(unnamed.isEmpty())
                << window->windowTitle().toStdString() << ": " << unnamed.join('\n').toStdString();
        }
        // Named after the label beside it, and after its own text, without '&' or ':'.
        const auto caption = [](QString text) { return text.remove('&').remove(':').trimmed(); };
        EXPECT_EQ(Control<QComboBox>(IDC_SEARCH_MODE)->accessibleName(),
                  caption(Control<QLabel>(IDC_SEARCH_MODE_LABEL)->text()));
        EXPECT_EQ(Control<QPushButton>(IDC_TRANSFER)->accessibleName(),
                  caption(Control<QPushButton>(IDC_TRANSFER)->text()));
        EXPECT_EQ(Control<QProgressBar>(IDC_PROGRESS)->accessibleName(),
                  caption(Control<QLabel>(IDC_PROGRESS_LABEL)->text()));
        if (korean) {
            // A literal, because the comparisons above would also hold if the Korean file were
            // ignored and both sides stayed English.
            EXPECT_EQ(Control<QPushButton>(IDC_TRANSFER)->accessibleName(),
                      QString::fromUtf8("전송(T)"));
        }
    }
}

TEST_F(MainWindowTest, KoreanLanguageFileGivesTheTextsOfTheWindow) {
    WriteFile("app/Config/zelvo.ini", "[LANGUAGE]\nUSE=ko\n");
    // Three cases in one file: keys with a text, 1008 present without one, and keys left out. An
    // empty value is taken as it stands; a missing key falls back to the default text.
    WriteFile("app/Language/ko/RBresource.ini",
              "[Zelvo 2.1 Remote Backup]\n1007=전송(&T)\n1008=\n1018=닫기(&C)\n1022=검색 모드\n"
              "[SEARCH MODE]\n117=연속\n118=동작\n");
    COstrelDlg& dialog = Open();
    EXPECT_EQ(Control<QPushButton>(IDC_TRANSFER)->text(), QString::fromUtf8("전송(&T)"));
    EXPECT_EQ(Control<QPushButton>(IDC_STOP)->text(), QString());  // present but empty
    EXPECT_EQ(Control<QPushButton>(IDC_CLOSE)->text(), QString::fromUtf8("닫기(&C)"));
    EXPECT_EQ(Control<QPushButton>(IDC_OPTION)->text(), QString("&Option"));  // default
    EXPECT_EQ(Control<QLabel>(IDC_SEARCH_MODE_LABEL)->text(), QString::fromUtf8("검색 모드"));
    EXPECT_EQ(Control<QLabel>(IDC_PROGRESS_LABEL)->text(), QString("Progress :"));
    auto* modes = Control<QComboBox>(IDC_SEARCH_MODE);
    ASSERT_EQ(modes->count(), 6);
    EXPECT_EQ(modes->itemText(0), QString::fromUtf8("연속"));
    EXPECT_EQ(modes->itemText(2), QString("Sensor"));
    EXPECT_EQ(dialog.LangFile().filename(), "RBresource.ini");
    // The record 1 is not in the store.
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_EQ(m_boxes.front(), "Ostrel|don't Get pServerInfo");
}

TEST_F(MainWindowTest, SearchModesFollowTheKindAndTheSelection) {
    COstrelDlg& dialog = Open();
    auto* modes = Control<QComboBox>(IDC_SEARCH_MODE);
    struct Case {
        int kind, mode, count, selected;
    };
    // Kind 1 offers six modes and kind 0 three. Mode 4 has no entry in the short list, so nothing
    // is selected (-1). Going from one kind to the other and back shows that a fill replaces the
    // entries; the last row leaves the long list for the check after the loop.
    const Case cases[] = {{1, 5, 6, 5}, {0, 2, 3, 2}, {0, 4, 3, -1}, {1, 0, 6, 0}};
    for (const Case& c : cases) {
        dialog.FillSearchModes(c.kind, c.mode);
        EXPECT_EQ(modes->count(), c.count);
        EXPECT_EQ(modes->currentIndex(), c.selected);
    }
    EXPECT_EQ(modes->itemText(5), QString("Emergency"));
}

TEST_F(MainWindowTest, IdleStateLeavesOnlyTheServerTreeAndOption) {
    Open();
    EXPECT_EQ(m_dialog->Engine().UiState(), STATE_IDLE);
    struct Case {
        int id;
        bool enabled;
    };
    const Case cases[] = {{IDC_SERVER_TREE, true},   {IDC_OPTION, true},      {IDC_CLOSE, true},
                          {IDC_TRANSFER, false},     {IDC_STOP, false},       {IDC_CALENDAR, false},
                          {IDC_CHANNEL_TREE, false}, {IDC_SEARCH_MODE, false}};
    for (const Case& c : cases) {
        QWidget* widget = Control<QWidget>(c.id);
        ASSERT_NE(widget, nullptr) << c.id;
        EXPECT_EQ(widget->isEnabled(), c.enabled) << c.id;
    }
}

TEST_F(MainWindowTest, EnterClosesAndSavesEscapeEndsAtOnce) {
    const auto options = AppFile("config/RemoteBackup.ini");
    {
        Open();
        m_dialog->Engine().Params().SetFtSpeed(77);
        QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
        EXPECT_EQ(m_dialog->result(), QDialog::Rejected);
        EXPECT_FALSE(m_dialog->isVisible());
        // The default -1 comes back because the key is missing. Escape has to be tried first: the
        // Enter round writes the key, and this check could not hold after it.
        EXPECT_EQ(zelvo::ProfileReadInt(options, "OPTION", "FT Speed", -1), -1);
    }
    {
        Open();
        m_dialog->Engine().Params().SetFtSpeed(88);
        QTest::keyClick(m_dialog.get(), Qt::Key_Return);
        EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
        EXPECT_EQ(zelvo::ProfileReadInt(options, "OPTION", "FT Speed", -1), 88);
    }
}

TEST_F(MainWindowTest, OptionCancelKeepsBothValuesOkTakesThem) {
    Open();
    auto& engine = m_dialog->Engine();
    engine.Params().SetFtSpeed(600);
    engine.Params().SetBackupPath("/srv/old");
    zelvo::SetFolderHook([](const QString&) { return std::optional<QString>("/srv/new"); });
    // Cancel runs first, while the values are still the old ones. Both rounds pick the new folder,
    // so Cancel must drop a choice already made in the dialog.
    for (const int button : {IDC_CANCEL, IDC_OK}) {
        // Queued before the click, which does not return until the dialog has closed. The main
        // window is passed so that the helper does not take it for the dialog.
        test::WhenModal(
            [button](QWidget* option) {
                option->findChild<QPushButton*>(ControlName(IDC_OPTION_CHANGE))->click();
                option->findChild<QPushButton*>(ControlName(button))->click();
            },
            m_dialog.get());
        QTest::mouseClick(Control<QPushButton>(IDC_OPTION), Qt::LeftButton);
        if (button == IDC_CANCEL) {
            EXPECT_EQ(engine.Params().FtSpeed(), 600);
            EXPECT_EQ(engine.Params().BackupPath(), "/srv/old");
        } else {
            // 600 is shown at position 101, and OK turns that position back into 501 - 101 = 400,
            // though the slider was not moved.
            EXPECT_EQ(engine.Params().FtSpeed(), 400);  // position 101 kept
            EXPECT_EQ(engine.Params().BackupPath(), "/srv/new");
        }
    }
    zelvo::SetFolderHook({});
}

TEST_F(MainWindowTest, OptionOkKeepsTheBytesOfAnUnchangedFolder) {
    Open();
    auto& engine = m_dialog->Engine();
    // The lone byte 0xE9 would not survive a trip through QString as UTF-8. OK must therefore
    // leave the stored path untouched unless a folder was picked, instead of writing back the text
    // it shows.
    const std::string latin1 = "/srv/caf\xe9";  // written by another tool, not UTF-8
    struct Case {
        const char* name;
        std::optional<QString> chosen;  // folder picked with Change, if any
        std::string path;               // the backup folder after OK
    };
    const Case cases[] = {
        {"OK for the speed only", std::nullopt, latin1},
        {"another folder chosen", QString("/srv/new"), "/srv/new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.Params().SetBackupPath(latin1);
        engine.Params().SetFtSpeed(100);
        zelvo::SetFolderHook([&c](const QString&) { return c.chosen; });
        test::WhenModal(
            [&c](QWidget* option) {
                if (c.chosen)
                    option->findChild<QPushButton*>(ControlName(IDC_OPTION_CHANGE))->click();
                // Moving the slider gives OK a new speed to store: 501 - 450 = 51.
                option->findChild<QSlider*>(ControlName(IDC_SPEED_SLIDER))->setValue(450);
                option->findChild<QPushButton*>(ControlName(IDC_OK))->click();
            },
            m_dialog.get());
        QTest::mouseClick(Control<QPushButton>(IDC_OPTION), Qt::LeftButton);
        zelvo::SetFolderHook({});
        EXPECT_EQ(engine.Params().FtSpeed(), 51);
        EXPECT_EQ(engine.Params().BackupPath(), c.path);
    }
}

TEST_F(MainWindowTest, ProgressBarFollowsFilesOfAnySize) {
    COstrelDlg& dialog = Open();
    auto* bar = Control<QProgressBar>(IDC_PROGRESS);
    ASSERT_NE(bar, nullptr);
    // This is 6442450941, three times the largest int. Halving it once gives 3221225470, still too
    // large; a quarter, 1610612735, fits, so the expected figures divide both range and position
    // by 4.
    const int64_t huge = 3LL * INT_MAX;  // blocks of a file far beyond what an int counts
    struct Case {
        const char* name;
        int64_t position, range;
        int maximum, value;
    };
    // An empty range becomes 0 to 1 because Qt shows a busy bar when both ends are 0. A position
    // past the end has to be cut to the end first, as QProgressBar ignores a value outside its
    // range.
    const Case cases[] = {
        {"no file yet: an empty bar", 0, 0, 1, 0},
        {"small file", 3, 10, 10, 3},
        {"more blocks than 16 bits hold", 70000, 100000, 100000, 70000},
        {"position past the end stops at the end", 12, 10, 10, 10},
        {"huge file, half done", huge / 2, huge, static_cast<int>(huge / 4),
         static_cast<int>(huge / 2 / 4)},
        {"huge file, done", huge, huge, static_cast<int>(huge / 4), static_cast<int>(huge / 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialog.SetProgress(c.position, c.range);
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), c.maximum);
        EXPECT_EQ(bar->value(), c.value);
    }
}

TEST_F(MainWindowTest, BackupFolderIsMadeOneLevelOnly) {
    Open();
    const auto made = Sandbox() / "one";
    const auto deep = Sandbox() / "missing" / "two";
    m_dialog->EnsureBackupFolder(made.string());
    m_dialog->EnsureBackupFolder(deep.string());
    EXPECT_TRUE(std::filesystem::is_directory(made));
    EXPECT_FALSE(std::filesystem::exists(deep));
    // The default backup folder of the set-up exists.
    EXPECT_TRUE(std::filesystem::is_directory(Sandbox() / "app" / "Backup"));
}

TEST_F(MainWindowTest, AboutComesFromTheContextMenu) {
    Open();
    // Returns without waiting for a choice, so the action can be looked up by its object name and
    // triggered from here.
    QMenu* menu = m_dialog->ShowContextMenu(m_dialog->mapToGlobal(QPoint(5, 5)));
    ASSERT_NE(menu, nullptr);
    QAction* about = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->objectName() == ControlName(IDM_ABOUTBOX)) about = action;
    }
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text(), QString("&About Ostrel..."));
    QString caption;
    QString texts;
    // The texts are copied before OK is clicked, since trigger returns when the box is already
    // closed. The labels are joined, so it does not matter which one holds the version.
    test::WhenModal(
        [&](QWidget* box) {
            caption = box->windowTitle();
            for (QLabel* label : box->findChildren<QLabel*>()) texts += label->text();
            box->findChild<QPushButton*>(ControlName(IDC_OK))->click();
        },
        m_dialog.get());
    about->trigger();
    EXPECT_EQ(caption, QString("About Ostrel"));
    EXPECT_TRUE(texts.contains("Ostrel Version 1.0.1"));
    EXPECT_FALSE(m_dialog->windowIcon().isNull());
}

TEST_F(MainWindowTest, OtherProgramsMayHandOverACommandLineAndNothingElse) {
    Open();
    const auto window = zelvo::FindEndpoint(kMainWindowCaption);
    ASSERT_TRUE(window.has_value());
    // The engine's own messages carry pointers; from outside they are refused.
    auto send = [&](uint32_t msg, zelvo::LPARAM lParam, std::string payload) {
        // The window answers on this thread, so a blocking send from here would hold up its own
        // reply until the 1000 ms ran out. The send runs on another thread while WaitFor lets this
        // one serve messages.
        auto reply = std::async(std::launch::async, [&] {
            return zelvo::EndpointSend(*window, msg, 0, lParam, payload, 1000);
        });
        WaitFor([&] { return reply.wait_for(0s) == std::future_status::ready; });
        return reply.get();
    };
    // Open has already recorded a box for the missing record 1, so later counts are compared with
    // this figure, not with zero.
    const int boxes = static_cast<int>(m_boxes.size());
    EXPECT_FALSE(send(WM_BLOCK_DONE, -1, "").has_value());
    EXPECT_FALSE(send(WM_DVR_FRAME, 0x1234, "").has_value());
    EXPECT_EQ(static_cast<int>(m_boxes.size()), boxes);
    // The hand-over itself is served: an unknown record shows nothing and keeps the
    // session's DVR.
    const auto handed = send(zelvo::WM_COPYDATA, 0,
                             std::string("/id:9/product:DVR/sdate:0000") +
                                 "0000000000/edate:00000000000000/ch:2/"
                                 "evid:01" +
                                 std::string(1, '\0'));
    ASSERT_TRUE(handed.has_value());
    // The id 9 is taken over but channel 2 is not: Channel stays 0. A start with an unknown record
    // shows a box; a hand-over adds none.
    EXPECT_EQ(m_dialog->Engine().Params().ServerId(), 9);
    EXPECT_EQ(m_dialog->Engine().Params().Channel(), 0);
    EXPECT_EQ(static_cast<int>(m_boxes.size()), boxes);
}

class ProgramTest : public zelvo::test::SandboxedTest {};

TEST_F(ProgramTest, WithoutParametersOnlyTheDebugLine) {
    QProcess ostrel;
    ostrel.start(QString::fromStdString((zelvo::test::BinDir() / "Ostrel").string()), {});
    ASSERT_TRUE(ostrel.waitForFinished(10000));
    EXPECT_EQ(ostrel.exitCode(), 0);
    EXPECT_EQ(ostrel.readAllStandardError(),
              QByteArray("*******   Program has not any argument!   *******\n"));
    EXPECT_TRUE(ostrel.readAllStandardOutput().isEmpty());

    // --help and --version are answered without a display: no platform plugin is named
    // and none can be reached.
    QProcessEnvironment console = QProcessEnvironment::systemEnvironment();
    // With one of these left in place, the run could pass even though the program had set up its
    // window system first.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) console.remove(name);
    ostrel.setProcessEnvironment(console);
    const std::pair<const char*, const char*> answers[] = {{"--help", "Usage: Ostrel /id:"},
                                                           {"--version", "Ostrel 1."}};
    for (const auto& [option, start] : answers) {
        ostrel.start(QString::fromStdString((zelvo::test::BinDir() / "Ostrel").string()), {option});
        ASSERT_TRUE(ostrel.waitForFinished(10000));
        // Qt aborts a program that finds no platform plugin, which would show here as a crash and
        // not as an exit code.
        EXPECT_EQ(ostrel.exitStatus(), QProcess::NormalExit) << option;
        EXPECT_EQ(ostrel.exitCode(), 0) << option;
        EXPECT_TRUE(ostrel.readAllStandardOutput().startsWith(start)) << option;
    }
}

TEST(TimeZoneTest, AnUnsetZoneNamesTheSystemFileAndASetOneStays) {
    // The offset from UTC of a fixed instant, as the zone in force gives it.
    auto localOf = [](time_t t) {
        // localtime_r need not read TZ again, so tzset makes a changed value take effect.
        tzset();
        std::tm tm{};
        localtime_r(&t, &tm);
        return tm.tm_gmtoff;
    };
    const time_t instant = 1767605400;  // 2026-01-05 09:30:00 UTC
    const long unsetLocal = [&] {
        zelvo::test::ScopedEnv tz("TZ", std::nullopt);
        return localOf(instant);
    }();
    struct Case {
        std::optional<std::string> before;
        std::string after;
    };
    // An empty TZ counts as set and stays empty; just a missing one is filled in.
    const Case cases[] = {
        {std::nullopt, ":/etc/localtime"}, {"Europe/Berlin", "Europe/Berlin"}, {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.value_or("(unset)"));
        zelvo::test::ScopedEnv tz("TZ", c.before);
        UseSystemTimeZoneFile();
        const char* value = std::getenv("TZ");
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(std::string(value), c.after);
        if (!c.before) {
            EXPECT_EQ(localOf(instant), unsetLocal);  // the same zone
        }
    }
    // Reads the zone once more, so later tests do not run with the one cached in the loop.
    tzset();
}

}  // namespace
}  // namespace zelvo::ostrel
