// Harbex's export dialog with the real libKesh.so against the DVR simulator.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <deque>
#include <filesystem>

#include "dvrsim_process.h"
#include "fake_drives.h"
#include "harbex_dlg.h"
#include "harbex_ids.h"
#include "harbex_setup_dlg.h"
#include "zelvo/message_box.h"
#include "zelvo/test/sandbox.h"

namespace zelvo::harbex {
namespace {

namespace fs = std::filesystem;
using zelvo::test::WaitFor;

class HarbexEndToEnd : public zelvo::test::SandboxedTest {
  protected:
    void SetUp() override {
        SandboxedTest::SetUp();
        // The backup folder is named after the start time, so the zone is pinned to UTC to give
        // the fixed name 20260105000000. The C library caches the zone, hence the tzset call after
        // the change.
        m_tz.emplace("TZ", "UTC");
        ::tzset();
        ASSERT_TRUE(m_kesh.Load()) << m_kesh.Missing();
        m_kesh.kesh_init();
        zelvo::SetMessageBoxHook([this](const QString& text, const QString&, int) {
            m_boxes.push_back(text);
            if (m_answers.empty()) return zelvo::IDOK;
            const int answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        });
        m_usb = Sandbox() / "usb";
        fs::create_directories(m_usb);
    }
    void TearDown() override {
        // The dialog goes before kesh_exit, because it works through m_kesh. The simulator is
        // still running at this point, so open connections can be closed against a live peer.
        // TearDown also runs after a failed assertion in SetUp, so IsLoaded keeps kesh_exit from
        // being called on a library that did not load.
        m_dialog.reset();
        if (m_kesh.IsLoaded()) m_kesh.kesh_exit();
        zelvo::SetMessageBoxHook({});
        m_tz.reset();
        ::tzset();
        SandboxedTest::TearDown();
    }

    // Starts the simulator and the dialog for the whole first day; waits for the login.
    void Start(const QStringList& simArguments, uint64_t freeBytes = 1ull << 40,
               ExportKind kind = ExportKind::Avi) {
        m_sim = std::make_unique<dvrsim::testing::DvrsimProcess>(simArguments);
        ASSERT_TRUE(m_sim->IsListening()) << m_sim->ErrorText();
        m_drives.Add(m_usb.string(), kDriveRemovable, {freeBytes, 2 * freeBytes});
        // 2026-01-05 00:00:00 to 23:59:59 UTC.
        m_params = ParseCommandLine("/ip=127.0.0.1 /port=" + std::to_string(m_sim->Port()) +
                                    " /tch=4 /user=admin /st=1767571200");
        CompleteDefaultSpan(m_params, 0);
        m_dialog = std::make_unique<CHarbexDlg>(m_kesh, m_params, m_texts, m_drives, kind);
        m_dialog->show();
        ASSERT_TRUE(WaitFor([&] { return Status() == "DVR connected."; }))
            << Status().toStdString();
        ASSERT_TRUE(WaitFor([&] { return !m_dialog->DateRecords().empty(); }));
        Control<QCheckBox>(IDC_CHANNEL_FIRST)->setChecked(true);
    }
    template <typename T>
    T* Control(int id) const {
        return FindControl<T>(m_dialog.get(), id);
    }
    QString Status() const { return Control<QLabel>(IDC_STATUS)->text(); }
    void Click(int id) { QTest::mouseClick(Control<QPushButton>(id), Qt::LeftButton); }

    std::optional<zelvo::test::ScopedEnv> m_tz;
    KeshLibrary m_kesh;
    HarbexParams m_params;
    ExportTexts m_texts;
    FakeDrives m_drives;
    fs::path m_usb;
    std::unique_ptr<dvrsim::testing::DvrsimProcess> m_sim;
    std::unique_ptr<CHarbexDlg> m_dialog;
    std::vector<QString> m_boxes;
    std::deque<int> m_answers;
};

TEST_F(HarbexEndToEnd, EstimatesAndExportsAviFiles) {
    Start({"--days", "2", "--file-size", "1M"});
    EXPECT_EQ(m_dialog->DateRecords().size(), 2u);
    EXPECT_EQ(m_dialog->DateIndex(), 0);
    Click(IDC_ESTIMATION);
    // The estimate stays 0 until the library has answered, so a non-zero value marks its arrival.
    ASSERT_TRUE(WaitFor([&] { return m_dialog->EstimatedSize() != 0; }));
    // Three files of 1 MB make 3 << 20 = 3145728 bytes, which the size field shows as " 3 MB".
    EXPECT_EQ(m_dialog->EstimatedSize(), 3u << 20);
    EXPECT_EQ(Control<QLineEdit>(IDC_SELECTED_SIZE)->text(), " 3 MB");
    EXPECT_TRUE(m_boxes.empty());

    Click(IDC_BACKUP);
    // No box was open before the click, so the first one to appear reports the outcome of the
    // backup.
    ASSERT_TRUE(WaitFor([&] { return !m_boxes.empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(m_boxes[0], "Backup Complete !!!");
    EXPECT_EQ(Status(), "Backup Complete !!!");
    const fs::path folder = m_usb / "20260105000000";
    ASSERT_TRUE(fs::is_directory(folder));
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_EQ(entry.path().extension(), ".avi");
        EXPECT_EQ(fs::file_size(entry.path()), 1u << 20);
        ++files;
    }
    EXPECT_EQ(files, 3);
}

TEST_F(HarbexEndToEnd, EstimateEqualToTheFreeSpaceDoesNotFit) {
    // The free space is set to exactly the 3 MB estimate. The warning expected below fixes the
    // boundary: an estimate fits when it is smaller than the free space, not when it equals it.
    Start({"--days", "1", "--file-size", "1M"}, 3u << 20);
    Click(IDC_ESTIMATION);
    ASSERT_TRUE(WaitFor([&] { return m_dialog->EstimatedSize() != 0; }));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].startsWith("Not enough disk capacity."));
    EXPECT_TRUE(Control<QPushButton>(IDC_BACKUP)->isEnabled());  // only a warning
}

TEST_F(HarbexEndToEnd, StopAsksAndDeletesTheUnfinishedFile) {
    // A single file of 256 MB keeps the backup busy long enough for the stop to arrive while the
    // file is still incomplete.
    Start({"--days", "1", "--files-per-channel", "1", "--file-size", "256M"});
    Click(IDC_BACKUP);
    // The same button closes the dialog when idle and stops a running backup. Its caption changes
    // to "Cancel" once saving has begun, so clicking before that would test the wrong path.
    ASSERT_TRUE(WaitFor([&] { return Control<QPushButton>(IDOK_BUTTON)->text() == "Cancel"; }));
    m_answers = {zelvo::IDOK, zelvo::IDOK};  // stop, then delete
    Click(IDOK_BUTTON);
    ASSERT_TRUE(WaitFor([&] { return Status() == "Backup Canceled."; }, std::chrono::seconds(20)))
        << Status().toStdString();
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[1], "Do you want to delete backup file ?");
    const fs::path folder = m_usb / "20260105000000";
    // Deleting removes the unfinished file but leaves the folder created for it, so the folder
    // must exist and be empty.
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_FALSE(m_dialog->IsSaving());
}

// An earlier package of the day's name survives a new export that the user declines to
// let replace it, and one that is stopped before it holds a whole recording, whatever
// the answer to the delete question.
TEST_F(HarbexEndToEnd, EarlierPackageSurvivesAStoppedExport) {
    const struct {
        const char* name;
        std::deque<int> answers;  // replace?, then stop?, then delete?
        bool starts;
    } cases[] = {
        {"replace declined", {zelvo::IDCANCEL}, false},
        {"stopped, kept", {zelvo::IDOK, zelvo::IDOK, zelvo::IDCANCEL}, true},
        {"stopped, delete answered", {zelvo::IDOK, zelvo::IDOK, zelvo::IDOK}, true},
    };
    const fs::path package = m_usb / "20260105000000.exe";
    const std::string earlier = "#!/bin/sh\n# the earlier export of this day\n";
    Start({"--days", "1", "--files-per-channel", "1", "--file-size", "512M"}, 1ull << 40,
          ExportKind::Package);
    for (const auto& c : cases) {
        WriteFile(package.lexically_relative(Sandbox()), earlier);
        m_boxes.clear();
        m_answers = c.answers;
        Click(IDC_BACKUP);
        ASSERT_FALSE(m_boxes.empty()) << c.name;
        EXPECT_EQ(m_boxes[0], "The backup file already exists.\nDo you want to replace it?");
        if (c.starts) {
            ASSERT_TRUE(WaitFor([&] {
                std::error_code ec;
                return fs::file_size(package.string() + ".part", ec) > 8192 && !ec;
            })) << c.name;
            Click(IDOK_BUTTON);
        }
        ASSERT_TRUE(WaitFor([&] { return Status() == "Backup Canceled."; }))
            << c.name << ": " << Status().toStdString();
        EXPECT_TRUE(m_answers.empty()) << c.name;
        EXPECT_EQ(zelvo::test::ReadFile(package), earlier) << c.name;
        EXPECT_FALSE(fs::exists(package.string() + ".part")) << c.name;
        EXPECT_TRUE(Control<QPushButton>(IDC_BACKUP)->isEnabled()) << c.name;
    }
}

TEST_F(HarbexEndToEnd, ClosingWhileConnectedWaitsForTheDisconnect) {
    Start({"--days", "1"});
    Click(IDOK_BUTTON);
    EXPECT_FALSE(m_dialog->isHidden());  // the library answers from its thread
    ASSERT_TRUE(WaitFor([&] { return m_dialog->isHidden(); }));
    EXPECT_EQ(m_dialog->result(), QDialog::Rejected);
    // The dialog object outlives its closing, so its export handle can still be read here to ask
    // the library about the connection.
    EXPECT_EQ(m_kesh.kesh_connected(m_dialog->ExportHandle()), 0);
    // The log may name either connection. The second wait starts only if the first line did not
    // turn up.
    EXPECT_TRUE(m_sim->WaitForLogLine("ctrl closed") || m_sim->WaitForLogLine("data closed"));
}

TEST_F(HarbexEndToEnd, RemoteSetupShowsTheDvrAndClosesAtItsEnd) {
    m_sim = std::make_unique<dvrsim::testing::DvrsimProcess>(QStringList{"--channels", "8"});
    ASSERT_TRUE(m_sim->IsListening()) << m_sim->ErrorText();
    m_params = ParseCommandLine("/setup=1 /ip=127.0.0.1 /user=admin /port=" +
                                std::to_string(m_sim->Port()));
    const int handle = m_kesh.kesh_setup_new(0);
    CHarbexSetupDlg dialog(m_kesh, m_params, handle);
    m_kesh.kesh_set_cb(handle, &CHarbexSetupDlg::SetupNotify, &dialog);
    dialog.show();
    QLabel* info = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        info = dialog.findChild<QLabel*>("keshSetupInfo");
        return info && info->text().contains("Channels: 8");
    }));
    EXPECT_TRUE(info->text().contains("DVR (login reply 105)"));
    QTest::mouseClick(dialog.findChild<QPushButton*>("keshSetupEnd"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return dialog.isHidden(); }));
    EXPECT_TRUE(m_boxes.empty());  // a normal end shows no message
}

// A set-up that cannot log in shows the library's reason in the window, not an empty one.
TEST_F(HarbexEndToEnd, RemoteSetupThatCannotLogInSaysWhy) {
    m_params = ParseCommandLine("/setup=1 /ip=127.0.0.1 /user=admin /passwd=Secret9x /port=65535");
    const int handle = m_kesh.kesh_setup_new(0);
    CHarbexSetupDlg dialog(m_kesh, m_params, handle);
    m_kesh.kesh_set_cb(handle, &CHarbexSetupDlg::SetupNotify, &dialog);
    dialog.show();
    QLabel* info = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        info = dialog.findChild<QLabel*>("keshSetupInfo");
        return info && info->text().startsWith("Login refused: the DVR port must lie");
    })) << (info ? info->text().toStdString() : "no view");
    EXPECT_FALSE(info->text().contains("Secret9x"));
    EXPECT_FALSE(dialog.isHidden());
}

}  // namespace
}  // namespace zelvo::harbex
