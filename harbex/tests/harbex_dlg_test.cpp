// The export dialog against a recording stand-in of the library: controls, texts and
// the job's state machine driven by notifications.

#include "harbex_dlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <atomic>
#include <deque>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "elided_combo.h"
#include "fake_drives.h"
#include "fake_kesh.h"
#include "harbex_ids.h"
#include "zelvo/message_box.h"
#include "zelvo/message_endpoint.h"
#include "zelvo/test/sandbox.h"
#include "zelvo/test/text_fit.h"

namespace zelvo::harbex {
namespace {

using zelvo::test::WaitFor;
// The dialog's "MB" and "GB" are these binary units: 10 * kGiB is shown as 10.00 GB.
constexpr uint64_t kMiB = 1ull << 20;
constexpr uint64_t kGiB = 1024 * kMiB;

// One message box as the hook saw it. The percent text is copied at that moment, because the label
// may have changed by the time the test looks.
struct ShownBox {
    QString text;
    QString caption;
    int flags;
    QString percentAtThatTime;
};

// Runs a real dialog against the fake library, fake drives and a hooked message box. A test
// adjusts the members, calls Open, reports the connection with NotifyConnect and then works the
// controls. Whatever the dialog reads while opening has to be set before Open.
class HarbexDlgTest : public zelvo::test::SandboxedTest {
  protected:
    void SetUp() override {
        SandboxedTest::SetUp();
        // Local time must equal UTC, because the tests compare the pickers and names such as
        // 20150127090500 with fixed hours. The tzset call makes the C library read the changed TZ.
        m_tz.emplace("TZ", "UTC");
        ::tzset();
        InstallFakeKesh(m_kesh);
        // 2015-01-27 09:05:00 to 10:00:00 UTC.
        m_params = ParseCommandLine(
            "/ip=127.0.0.1 /port=9000 /tch=16 /user=admin "
            "/passwd=s3cret /st=1422349500 /et=1422352800");
        m_drives.Add("/media/usb", kDriveRemovable, {10 * kGiB, 100 * kGiB});
        // Replaces the modal box. The box is recorded before m_whileShown runs, so a box opened
        // from in there comes later in m_boxes, but it takes its answer from the queue first. An
        // empty queue answers IDOK.
        zelvo::SetMessageBoxHook([this](const QString& text, const QString& caption, int flags) {
            // m_dialog is still null while the first dialog is being constructed, and a box may
            // come up then.
            const QLabel* percent =
                m_dialog ? FindControl<QLabel>(m_dialog.get(), IDC_PERCENT) : nullptr;
            m_boxes.push_back({text, caption, flags, percent ? percent->text() : QString()});
            if (m_whileShown) m_whileShown(text);
            if (m_answers.empty()) return zelvo::IDOK;
            const int answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        });
    }
    void TearDown() override {
        // The dialog goes first, while the hook and the time zone are still in place. The hook
        // holds this fixture's pointer, so it must be removed before the fixture is gone.
        m_dialog.reset();
        zelvo::SetMessageBoxHook({});
        m_tz.reset();
        ::tzset();
        SandboxedTest::TearDown();
    }

    // The new dialog is built before the assignment destroys the previous one. In a loop, the old
    // dialog's closing calls therefore land in the same fake state as the new dialog's first ones.
    CHarbexDlg& Open(ExportKind kind = ExportKind::Avi) {
        m_dialog = std::make_unique<CHarbexDlg>(m_kesh, m_params, m_texts, m_drives, kind);
        m_dialog->show();
        return *m_dialog;
    }
    // Sends a notification as the library's thread does and lets the window handle it.
    void Notify(int type, int value) {
        // Needs an open dialog, since the callback is null until set_cb has stored one. Each
        // notification is paired with one pumped message, so the test can check the result as soon
        // as this returns.
        FakeKesh().Notify(type, value);
        zelvo::PumpOneMessage();
    }
    template <typename T>
    T* Control(int id) const {
        return FindControl<T>(m_dialog.get(), id);
    }
    QString Status() const { return Control<QLabel>(IDC_STATUS)->text(); }
    // The status line's whole text: its tooltip holds it when the line shows it elided.
    std::string WholeStatus() const {
        const QString whole = Control<QLabel>(IDC_STATUS)->toolTip();
        return (whole.isEmpty() ? Status() : whole).toStdString();
    }
    void Tick(std::initializer_list<int> channels) {
        // Channels count from 1 and the control ids from IDC_CHANNEL_FIRST, so channel 3 is
        // IDC_CHANNEL_FIRST + 2. Boxes already ticked stay ticked.
        for (int n : channels) Control<QCheckBox>(IDC_CHANNEL_FIRST + n - 1)->setChecked(true);
    }
    void Click(int id) { QTest::mouseClick(Control<QPushButton>(id), Qt::LeftButton); }

    std::optional<zelvo::test::ScopedEnv> m_tz;
    KeshLibrary m_kesh;
    HarbexParams m_params;
    ExportTexts m_texts;
    FakeDrives m_drives;
    std::unique_ptr<CHarbexDlg> m_dialog;
    std::vector<ShownBox> m_boxes;
    std::deque<int> m_answers;
    // Runs while a box is open, as the window's events would run in its modal loop.
    std::function<void(const QString& text)> m_whileShown;
};

// Checks the dialog right after Open, when its values can come only from the command line and the
// drives, and again once the connection is reported and the inputs come on.
TEST_F(HarbexDlgTest, InitialisesControlsAndLogsIn) {
    CHarbexDlg& dlg = Open();
    for (int n = 1; n <= 32; ++n) {
        // With tch at 16, boxes 17 to 32 exist but are hidden.
        EXPECT_EQ(Control<QCheckBox>(IDC_CHANNEL_FIRST + n - 1)->isHidden(), n > 16) << n;
    }
    EXPECT_EQ(Control<QDateEdit>(IDC_DAY_PICKER)->date(), QDate(2015, 1, 27));
    EXPECT_EQ(Control<QTimeEdit>(IDC_START_TIME)->time(), QTime(9, 5, 0));
    EXPECT_EQ(Control<QTimeEdit>(IDC_END_TIME)->time(), QTime(10, 0, 0));
    EXPECT_EQ(Control<QLabel>(IDC_FREE_SPACE)->text(), "(Free: 10.00 GB / Total: 100.00 GB)");
    EXPECT_EQ(Control<QLineEdit>(IDC_SELECTED_SIZE)->text(), " 0 MB");
    EXPECT_EQ(dlg.TargetFolder(), "/media/usb/");
    EXPECT_EQ(dlg.windowTitle(), "File Export");
    // The kind is fixed by the constructor argument: Avi is row 1, and the disabled list does not
    // let the user change it.
    EXPECT_EQ(Control<QComboBox>(IDC_KIND_LIST)->currentIndex(), 1);
    EXPECT_FALSE(Control<QComboBox>(IDC_KIND_LIST)->isEnabled());
    EXPECT_EQ(Control<QPushButton>(IDOK_BUTTON)->text(), "OK");
    EXPECT_TRUE(Control<QPushButton>(IDC_BACKUP)->isDefault());
    EXPECT_EQ(FakeKesh().password, "s3cret");
    EXPECT_EQ(Status(), "RemoteBackup login.");
    // Logging in: inputs off, button 1 on.
    EXPECT_FALSE(Control<QPushButton>(IDC_BACKUP)->isEnabled());
    EXPECT_FALSE(Control<QCheckBox>(IDC_CHANNEL_FIRST)->isEnabled());
    EXPECT_TRUE(Control<QPushButton>(IDOK_BUTTON)->isEnabled());

    Notify(NotifyConnect, 0);
    EXPECT_EQ(Status(), "DVR connected.");
    EXPECT_TRUE(Control<QPushButton>(IDC_BACKUP)->isEnabled());
    EXPECT_TRUE(Control<QCheckBox>(IDC_CHANNEL_FIRST + 15)->isEnabled());
    EXPECT_TRUE(m_boxes.empty());
}

// Looks for clipped texts and unnamed controls under the widest content: all 32 channel boxes and
// a second drive with a long name.
TEST_F(HarbexDlgTest, WholeTextsWithAllChannelsAndALongDrive) {
    m_params.tch = 32;
    m_drives.Add("/media/someone/a-rather-long-volume-label", kDriveRemovable,
                 {1023 * kGiB + 1000 * kMiB, 1023 * kGiB + 1013 * kMiB});
    CHarbexDlg& dlg = Open();
    // The longest free-space text of each form, as the drives give them.
    const uint64_t spaces[][2] = {{1023 * kGiB + 1013 * kMiB, 1023 * kGiB + 1013 * kMiB},
                                  {1023 * kMiB, 1023 * kGiB + 1013 * kMiB},
                                  {1023ull * 1024 * kGiB, 1023ull * 1024 * kGiB}};
    // 1013 MiB is 0.989 GiB, so the largest GiB value comes to 1023.99 and stays just below the
    // next unit. The pairs cover GiB with GiB, MiB with GiB, and 1023 TiB with 1023 TiB.
    for (const auto& [freeBytes, totalBytes] : spaces) {
        // The key must carry the trailing slash to replace the entry that Add made; ShowFreeSpace
        // then reads the new numbers.
        m_drives.SetSpace("/media/usb/", {freeBytes, totalBytes});
        dlg.ShowFreeSpace("/media/usb/");
        const QStringList clipped = zelvo::test::ClippedTexts(&dlg);
        EXPECT_TRUE(clipped.isEmpty()) << clipped.join('\n').toStdString();
    }
    const QStringList unnamed = zelvo::test::UnnamedControls(&dlg);
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join('\n').toStdString();
    // The drive list keeps its width whatever its entries.
    const QComboBox* drives = FindControl<QComboBox>(&dlg, IDC_DRIVE_LIST);
    const QLabel* freeSpace = FindControl<QLabel>(&dlg, IDC_FREE_SPACE);
    EXPECT_LE(drives->geometry().right(), freeSpace->geometry().left());
    // The pointer was kept as const, but changing the row needs a mutable one, and ShownText
    // belongs to the derived class. The static_cast holds only while the dialog uses a
    // CElidedComboBox for IDC_DRIVE_LIST.
    auto* elided = const_cast<CElidedComboBox*>(static_cast<const CElidedComboBox*>(drives));
    const int width = elided->width();
    // Row 1 is the long-named drive, added after the one from SetUp.
    elided->setCurrentIndex(1);
    EXPECT_EQ(elided->width(), width);
    // U+2026 is the ellipsis: the name is shortened instead of the list growing.
    EXPECT_TRUE(elided->ShownText().contains(QChar(0x2026))) << elided->ShownText().toStdString();
}

// The refusal comes here as a return value during Open, not as a notification. A refused login
// must keep the dialog from trying to connect at all, while a refused connect has been tried once.
TEST_F(HarbexDlgTest, RefusedLoginOrConnectStaysLoggingIn) {
    for (const bool loginRefused : {true, false}) {
        // Clears the call counts and the result of the round before. The new result has to be set
        // between this and Open, because opening already logs in.
        InstallFakeKesh(m_kesh);
        (loginRefused ? FakeKesh().loginResult : FakeKesh().connectResult) = -5;
        Open();
        EXPECT_EQ(Status(),
                  loginRefused ? "RemoteBackup login failed." : "RemoteBackup Connect failed.");
        EXPECT_FALSE(Control<QPushButton>(IDC_BACKUP)->isEnabled());
        EXPECT_EQ(FakeKesh().Count("connect"), loginRefused ? 0 : 1);
    }
}

TEST_F(HarbexDlgTest, SelectAllTicksTheFirstTchBoxes) {
    Open();
    Notify(NotifyConnect, 0);
    Click(IDC_SELECT_ALL);
    // Runs over the hidden boxes as well: a ticked box 17 to 32 would be a selection the user
    // cannot see.
    for (int n = 1; n <= 32; ++n) {
        EXPECT_EQ(Control<QCheckBox>(IDC_CHANNEL_FIRST + n - 1)->isChecked(), n <= 16) << n;
    }
    EXPECT_EQ(Control<QPushButton>(IDC_SELECT_ALL)->text(), "Unselect All");
    Click(IDC_SELECT_ALL);
    EXPECT_FALSE(Control<QCheckBox>(IDC_CHANNEL_FIRST)->isChecked());
    EXPECT_EQ(Control<QPushButton>(IDC_SELECT_ALL)->text(), "Select All");
}

// DateIndex counts through all records, while the list rows count only those of the chosen day.
// January 27 has records 1, 2 and 3, so row 1 is record 2 and row 2 is record 3.
TEST_F(HarbexDlgTest, DateEntriesOfTheChosenDay) {
    m_params.dateIndex = 2;
    CHarbexDlg& dlg = Open();
    FakeKesh().records = {
        {{2015, 1, 26}}, {{2015, 1, 27}}, {{2015, 1, 27}}, {{2015, 1, 27}}, {{2015, 1, 28}}};
    Notify(NotifyConnect, 0);
    Notify(NotifyDateList, 5);
    auto* entries = Control<QComboBox>(IDC_DATE_ENTRIES);
    ASSERT_FALSE(entries->isHidden());
    ASSERT_EQ(entries->count(), 3);
    EXPECT_EQ(entries->itemText(2), "3");
    EXPECT_EQ(entries->currentIndex(), 1);  // dateIndex 2 on the first fill
    EXPECT_EQ(dlg.DateIndex(), 2);

    auto* day = Control<QDateEdit>(IDC_DAY_PICKER);
    day->setDate(QDate(2015, 1, 28));  // one recording: list hidden
    EXPECT_TRUE(entries->isHidden());
    // January 28 has a single recording, record 4, so there is nothing to choose from.
    EXPECT_EQ(dlg.DateIndex(), 4);
    day->setDate(QDate(2015, 1, 27));  // back again: refilled, first item
    EXPECT_FALSE(entries->isHidden());
    EXPECT_EQ(entries->currentIndex(), 0);
    EXPECT_EQ(dlg.DateIndex(), 1);
    entries->setCurrentIndex(2);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // has to emit it.
    emit entries->activated(2);
    EXPECT_EQ(dlg.DateIndex(), 3);
}

// The day from the command line, January 27, falls between the two recorded days. Both buttons
// must say so and stop before they reach the library.
TEST_F(HarbexDlgTest, DayWithoutRecordingsSaysSo) {
    Open();
    FakeKesh().records = {{{2015, 1, 26}}, {{2015, 1, 28}}};
    Notify(NotifyConnect, 0);
    Notify(NotifyDateList, 2);
    Tick({1});
    for (const int button : {IDC_ESTIMATION, IDC_BACKUP}) {
        // Overwritten in each round, so that the second button cannot pass on the message the
        // first one left.
        Control<QLabel>(IDC_STATUS)->setText("Ready");
        Click(button);
        EXPECT_EQ(Status(), "No recordings on this day.") << button;
    }
    EXPECT_EQ(FakeKesh().Count("esti"), 0);
    EXPECT_EQ(FakeKesh().Count("start"), 0);
}

// Takes the estimation from its refusals to a full run. A missing channel or an empty span stops
// it before any library call, whereas an end before the start still goes to the library.
TEST_F(HarbexDlgTest, EstimationNeedsChannelsAndASpan) {
    CHarbexDlg& dlg = Open();
    Notify(NotifyConnect, 0);
    Click(IDC_ESTIMATION);  // no channel ticked
    EXPECT_EQ(FakeKesh().Count("esti"), 0);
    Tick({1, 3});
    auto* end = Control<QTimeEdit>(IDC_END_TIME);
    end->setTime(QTime(9, 5, 0));  // equal to the start
    Click(IDC_ESTIMATION);
    EXPECT_EQ(FakeKesh().Count("esti"), 0);
    EXPECT_EQ(FakeKesh().Count("set_cam"), 0);

    end->setTime(QTime(8, 0, 0));  // before the start: passed on unchanged
    Click(IDC_ESTIMATION);
    EXPECT_EQ(FakeKesh().Count("esti"), 1);
    // Channel n is bit n - 1, so channels 1 and 3 give bits 0 and 2.
    EXPECT_EQ(FakeKesh().channels, 0b101u);
    // Times go to the library as seconds since midnight: 09:05 is 32700 and 08:00 is 28800.
    EXPECT_EQ(FakeKesh().from, 9 * 3600 + 5 * 60);
    EXPECT_EQ(FakeKesh().to, 8 * 3600);
    EXPECT_FALSE(Control<QPushButton>(IDC_ESTIMATION)->isEnabled());

    Notify(NotifyEstimateBegin, 2);
    EXPECT_EQ(Status(), "Start Estimation !");
    Notify(NotifyEstimateSize, 3);
    EXPECT_EQ(Control<QLineEdit>(IDC_SELECTED_SIZE)->text(), "3 MB");
    // The final size is read from the library's range and replaces the running 3 MB: 1536 MiB /
    // 1024 is 1.50 GB. It must be set before the end is notified.
    FakeKesh().range = 1536.0 * kMiB;
    Notify(NotifyEstimateEnd, 0);
    EXPECT_EQ(Control<QLineEdit>(IDC_SELECTED_SIZE)->text(), " 1.50 GB");
    EXPECT_EQ(dlg.EstimatedSize(), 1536 * kMiB);
    EXPECT_TRUE(Control<QPushButton>(IDC_ESTIMATION)->isEnabled());
    // 1.50 GB is well below the 10 GiB free on the drive, so no capacity warning appears.
    EXPECT_TRUE(m_boxes.empty());
}

// DateIndex keeps its last value when the picked day has no recording. A valid index is therefore
// no proof that the day can be exported, and both buttons must still refuse.
TEST_F(HarbexDlgTest, DayWithoutRecordingsExportsNothing) {
    CHarbexDlg& dlg = Open();
    FakeKesh().records = {{{2015, 1, 26}}, {{2015, 1, 27}}};
    Notify(NotifyConnect, 0);
    Notify(NotifyDateList, 2);
    Tick({1});
    Control<QDateEdit>(IDC_DAY_PICKER)->setDate(QDate(2015, 1, 28));
    EXPECT_EQ(dlg.DateIndex(), 1);  // kept from the day before
    Click(IDC_ESTIMATION);
    Click(IDC_BACKUP);
    EXPECT_EQ(FakeKesh().Count("esti"), 0);
    EXPECT_EQ(FakeKesh().Count("start"), 0);
    Control<QDateEdit>(IDC_DAY_PICKER)->setDate(QDate(2015, 1, 26));
    Click(IDC_ESTIMATION);
    EXPECT_EQ(FakeKesh().Count("esti"), 1);
    // January 26 is record 0, and choosing it makes the estimation possible again.
    EXPECT_EQ(FakeKesh().fromIndex, 0);
}

// The estimate must be strictly smaller than the free space. 10 GiB less one byte passes without a
// box, and exactly 10 GiB brings up the error.
TEST_F(HarbexDlgTest, EstimateEqualToFreeSpaceDoesNotFit) {
    const uint64_t freeBytes = 10 * kGiB;
    for (const auto& [size, fits] : {std::pair{freeBytes - 1, true}, std::pair{freeBytes, false}}) {
        Open();
        m_boxes.clear();
        Notify(NotifyConnect, 0);
        // Both sizes are far below 2^53, so the double holds them exactly and the one-byte
        // difference survives.
        FakeKesh().range = static_cast<double>(size);
        Notify(NotifyEstimateEnd, 0);
        ASSERT_EQ(m_boxes.size(), fits ? 0u : 1u) << size;
        if (!fits) {
            EXPECT_EQ(m_boxes[0].caption, "File Export");
            EXPECT_EQ(m_boxes[0].flags, zelvo::MB_OK | zelvo::MB_ICONERROR);
            EXPECT_TRUE(m_boxes[0].text.startsWith("Not enough disk capacity."));
        }
        // One byte less still rounds to 10.00, so the text is the same in both rounds and only the
        // box tells them apart.
        EXPECT_EQ(Control<QLineEdit>(IDC_SELECTED_SIZE)->text(), " 10.00 GB");
    }
}

// Both kinds go through the same notifications and differ in the target: Avi gets a folder with a
// trailing slash, Package a single .exe file. Each is named after the start time, 2015-01-27
// 09:05:00.
TEST_F(HarbexDlgTest, ExportRunsToCompletionWithFullPercent) {
    for (const ExportKind kind : {ExportKind::Avi, ExportKind::Package}) {
        m_boxes.clear();
        CHarbexDlg& dlg = Open(kind);
        Notify(NotifyConnect, 0);
        Tick({2});
        Click(IDC_BACKUP);
        EXPECT_EQ(FakeKesh().name, kind == ExportKind::Avi ? "/media/usb/20150127090500/"
                                                           : "/media/usb/20150127090500.exe");
        EXPECT_TRUE(dlg.IsSaving());
        EXPECT_EQ(Status(), "Disk Writting...");
        Notify(NotifyBackupBegin, 4);
        EXPECT_EQ(Control<QPushButton>(IDOK_BUTTON)->text(), "Cancel");
        // At the fourth of four units the label stands at 75, three units out of four. The full
        // 100 comes only with the end notification.
        for (int unit = 1; unit <= 4; ++unit) Notify(NotifyBackupProgress, unit);
        EXPECT_EQ(Control<QLabel>(IDC_PERCENT)->text(), "( 75 / 100 )");
        Notify(NotifyBackupEnd, 0);
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].text, "Backup Complete !!!");
        EXPECT_EQ(m_boxes[0].flags, zelvo::MB_OK | zelvo::MB_ICONINFORMATION);
        // The label must reach 100 before the modal box opens, or the user would see 75 beside the
        // completion message.
        EXPECT_EQ(m_boxes[0].percentAtThatTime, "( 100 / 100 )");
        EXPECT_EQ(Status(), "Backup Complete !!!");
        EXPECT_FALSE(dlg.IsSaving());
        EXPECT_EQ(Control<QPushButton>(IDOK_BUTTON)->text(), "OK");
        EXPECT_TRUE(Control<QPushButton>(IDC_BACKUP)->isEnabled());
    }
}

// No end notification follows a refusal by return value, so the dialog itself has to report the
// error and turn its inputs back on.
TEST_F(HarbexDlgTest, RefusedStartOrEstimationReportsErrorAndStaysReady) {
    for (const int button : {IDC_BACKUP, IDC_ESTIMATION}) {
        InstallFakeKesh(m_kesh);
        Open();
        Notify(NotifyConnect, 0);
        Tick({1});
        // Refused as after a lost link, when no notification follows.
        FakeKesh().startResult = -2;
        FakeKesh().estiResult = -2;
        Click(button);
        EXPECT_EQ(FakeKesh().Count(button == IDC_BACKUP ? "start" : "esti"), 1) << button;
        EXPECT_EQ(Status(), "Backup Error !!!") << button;
        EXPECT_FALSE(m_dialog->IsSaving());
        EXPECT_TRUE(Control<QPushButton>(IDC_BACKUP)->isEnabled()) << button;
        EXPECT_TRUE(Control<QPushButton>(IDC_ESTIMATION)->isEnabled()) << button;
        EXPECT_TRUE(Control<QCheckBox>(IDC_CHANNEL_FIRST)->isEnabled()) << button;
    }
}

// The stop button only asks the library to stop. The question about deleting waits for the end
// notification, where value 1 means cancelled, 0 complete and -1 failed.
TEST_F(HarbexDlgTest, StopAsksAndDeletesOnRequest) {
    // A real file that both rounds share. The round that keeps it has to run first, because the
    // second one deletes it.
    const auto partial = WriteFile("export/CH01.avi.part", "partial");
    for (const bool deleteFile : {false, true}) {
        InstallFakeKesh(m_kesh);
        Open();
        Notify(NotifyConnect, 0);
        Tick({1});
        Click(IDC_BACKUP);
        Notify(NotifyBackupBegin, 2);
        m_boxes.clear();
        // The first answer confirms the stop and the second decides about the file.
        m_answers = {zelvo::IDOK, deleteFile ? zelvo::IDOK : zelvo::IDCANCEL};
        Click(IDOK_BUTTON);
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].text, "Saving...Are you sure to cancel?");
        EXPECT_EQ(FakeKesh().Count("stop"), 1);
        // The file to delete is the one the library names, so the name has to be in place before
        // the end is notified.
        FakeKesh().currentName = partial.string();
        Notify(NotifyBackupEnd, 1);
        ASSERT_EQ(m_boxes.size(), 2u);
        EXPECT_EQ(m_boxes[1].text, "Do you want to delete backup file ?");
        EXPECT_EQ(std::filesystem::exists(partial), !deleteFile);
        EXPECT_EQ(Status(), "Backup Canceled.");
        // The stop request must not carry over to the next export. The window stays open too:
        // during an export this button stops the job and does not close the dialog.
        EXPECT_FALSE(m_dialog->StopRequested());
        EXPECT_FALSE(m_dialog->isHidden());
    }
}

TEST_F(HarbexDlgTest, FailedDeleteOfAStoppedExportIsReported) {
    // A folder with a file inside stands where the partial file would be, so deleting it fails
    // without any change of permissions.
    const auto folder = WriteFile("export/CH01.avi.part/inside", "x").parent_path();
    // Two ways for the delete to fail, each with a fragment of the text the status line must show:
    // a folder with content, and a name of 5001 characters.
    const struct {
        const char* name;
        std::string currentName;
        const char* said;
    } cases[] = {
        {"a folder that is not empty", folder.string(), "not empty"},
        {"a name cut short", "/" + std::string(5000, 'n'), "too long"},
    };
    for (const auto& c : cases) {
        InstallFakeKesh(m_kesh);
        Open();
        Notify(NotifyConnect, 0);
        Tick({1});
        Click(IDC_BACKUP);
        m_answers = {zelvo::IDOK, zelvo::IDOK};  // stop, then delete
        Click(IDOK_BUTTON);
        FakeKesh().currentName = c.currentName;
        Notify(NotifyBackupEnd, 1);
        const std::string status = WholeStatus();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // check.
        EXPECT_EQ(status.rfind("Backup Canceled. ", 0), 0u) << c.name << ": " << status;
        EXPECT_NE(status.find("was not deleted"), std::string::npos) << c.name << ": " << status;
        EXPECT_NE(status.find(c.said), std::string::npos) << c.name << ": " << status;
        // The failed delete must leave the content of the folder alone.
        EXPECT_TRUE(std::filesystem::exists(folder / "inside")) << c.name;
    }
}

TEST_F(HarbexDlgTest, RefusedConnectionShowsTheLibrarysReason) {
    InstallFakeKesh(m_kesh);
    Open();
    FakeKesh().reason = "cannot connect to 10.1.2.3:6800: Connection refused";
    Notify(NotifyConnect, -1);
    EXPECT_EQ(WholeStatus(),
              "DVR connect failed. cannot connect to 10.1.2.3:6800: Connection refused");
    // A failure reported by notification turns the inputs on, unlike a login or connect refused
    // during Open, which leaves them off.
    EXPECT_TRUE(Control<QPushButton>(IDC_BACKUP)->isEnabled());
}

// Declining the question must leave no trace: the library gets no stop call, and the end that
// follows counts as a normal completion.
TEST_F(HarbexDlgTest, DeclinedStopLetsTheExportComplete) {
    Open();
    Notify(NotifyConnect, 0);
    Tick({1});
    Click(IDC_BACKUP);
    Notify(NotifyBackupBegin, 1);
    m_answers = {zelvo::IDCANCEL};
    Click(IDOK_BUTTON);
    EXPECT_EQ(FakeKesh().Count("stop"), 0);
    EXPECT_FALSE(m_dialog->StopRequested());
    Notify(NotifyBackupEnd, 0);
    EXPECT_EQ(Status(), "Backup Complete !!!");
}

// The export completes while the stop question is still open. The question then concerns a job
// that is already over, so no stop goes to the library and the finished file stays.
TEST_F(HarbexDlgTest, ExportEndingWhileTheStopQuestionIsOpenIsNotStopped) {
    const auto whole = WriteFile("export/CH01.avi", "whole");
    for (const int answer : {zelvo::IDOK, zelvo::IDCANCEL}) {
        InstallFakeKesh(m_kesh);
        Open();
        Notify(NotifyConnect, 0);
        Tick({1});
        Click(IDC_BACKUP);
        Notify(NotifyBackupBegin, 1);
        m_boxes.clear();
        FakeKesh().currentName = whole.string();
        m_whileShown = [this](const QString& text) {
            // The completion box passes through the same hook. Without this check it would send
            // the notifications again from inside itself.
            if (text != "Saving...Are you sure to cancel?") return;
            // The library finishes before the user answers.
            Notify(NotifyBackupProgress, 1);
            Notify(NotifyBackupEnd, 0);
        };
        m_answers = {answer, zelvo::IDOK};
        Click(IDOK_BUTTON);
        m_whileShown = nullptr;
        EXPECT_EQ(FakeKesh().Count("stop"), 0) << answer;
        // The question and the completion message; a third box would be the offer to delete the
        // file.
        ASSERT_EQ(m_boxes.size(), 2u) << answer;
        EXPECT_EQ(m_boxes[1].text, "Backup Complete !!!");
        EXPECT_EQ(Status(), "Backup Complete !!!");
        EXPECT_TRUE(std::filesystem::exists(whole));
        EXPECT_FALSE(m_dialog->IsSaving());
        EXPECT_FALSE(m_dialog->StopRequested());
    }
}

// The reason from the library is appended to the error text. It is tried once with a reason short
// enough for the line and once with one that is not, in a second export on the same connection.
TEST_F(HarbexDlgTest, FailureShowsErrorAndKeepsTheReason) {
    Open();
    Notify(NotifyConnect, 0);
    Tick({1});
    Click(IDC_BACKUP);
    Notify(NotifyBackupBegin, 3);
    FakeKesh().reason = "the DVR closed the connection";
    Notify(NotifyBackupEnd, -1);
    // The reason stands in the status line itself.
    EXPECT_EQ(Status(), "Backup Error !!! the DVR closed the connection");
    // One too long for the line is elided there and whole in the tooltip.
    Click(IDC_BACKUP);
    Notify(NotifyBackupBegin, 3);
    const std::string longReason =
        "cannot create the folder /media/someone/a-rather-long-volume-label/20150127090500/";
    FakeKesh().reason = longReason;
    Notify(NotifyBackupEnd, -1);
    EXPECT_TRUE(Status().startsWith("Backup Error !!!")) << Status().toStdString();
    // The visible text is cut with an ellipsis, and the tooltip keeps the full reason.
    EXPECT_TRUE(Status().contains(QChar(0x2026)));
    EXPECT_EQ(Control<QLabel>(IDC_STATUS)->toolTip().toStdString(),
              "Backup Error !!! " + longReason);
    const QStringList clipped = zelvo::test::ClippedTexts(m_dialog.get());
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join('\n').toStdString();
    EXPECT_FALSE(m_dialog->IsSaving());
    // A failed export is reported in the status line alone, whereas a completed one also opens a
    // box.
    EXPECT_TRUE(m_boxes.empty());
}

// Closing takes two steps while connected: the click leads to a disconnect call, and the window
// goes away only when the library confirms it with NotifyDisconnect.
TEST_F(HarbexDlgTest, ClosingWhileConnectedWaitsForTheDisconnect) {
    Open();
    Notify(NotifyConnect, 0);
    Click(IDOK_BUTTON);
    // The call need not have been made by the time the click returns, so the test waits for it.
    ASSERT_TRUE(WaitFor([] { return FakeKesh().Count("disconnect") == 1; }));
    EXPECT_FALSE(m_dialog->isHidden());
    Notify(NotifyDisconnect, 0);
    EXPECT_TRUE(m_dialog->isHidden());
    EXPECT_EQ(m_dialog->result(), QDialog::Rejected);
}

TEST_F(HarbexDlgTest, ClosingWhileNotConnectedEndsAtOnce) {
    Open();
    // The dialog asks the library whether it is connected. Without a connection no confirmation
    // would ever come, so it must not wait for one.
    FakeKesh().connected = 0;
    Click(IDOK_BUTTON);
    EXPECT_TRUE(m_dialog->isHidden());
    EXPECT_EQ(FakeKesh().Count("disconnect"), 0);
}

// The same notification as in the closing test, but with no close under way: the window must stay
// open with its inputs off.
TEST_F(HarbexDlgTest, DisconnectWithoutCloseDisablesInputs) {
    Open();
    Notify(NotifyConnect, 0);
    Notify(NotifyDisconnect, 0);
    EXPECT_EQ(Status(), "DVR disconnected.");
    EXPECT_FALSE(Control<QPushButton>(IDC_BACKUP)->isEnabled());
    EXPECT_FALSE(m_dialog->isHidden());
}

TEST_F(HarbexDlgTest, BackupStartMessageUsesTheRecordOfThePickedDay) {
    CHarbexDlg& dlg = Open();
    FakeKesh().records = {{{2015, 1, 26}}, {{2015, 1, 27}}};
    Notify(NotifyConnect, 0);
    // A count far beyond the records (another program may post it) ends at the records.
    dlg.Window().Send(WM_BACKUP_START, 1, zelvo::LPARAM{1} << 40);
    EXPECT_EQ(FakeKesh().Count("start"), 1);
    // Record 1 is January 27, the day picked from the command line.
    EXPECT_EQ(FakeKesh().fromIndex, 1);
    EXPECT_FALSE(dlg.IsSaving());
    dlg.Window().Send(WM_BACKUP_START, 0, 2);
    // With wParam 0 nothing starts, so the count stays at 1.
    EXPECT_EQ(FakeKesh().Count("start"), 1);
}

// The dialog tells its own notifications from messages of other programs. WM_BACKUP_NOTIFY works
// when it comes through the library callback, but gets no answer when it arrives through the
// endpoint.
TEST_F(HarbexDlgTest, OtherProgramsReachOnlyTheDocumentedMessages) {
    Open();
    Notify(NotifyConnect, 0);
    const auto to = zelvo::FindEndpoint("Harbex");
    ASSERT_TRUE(to.has_value());
    const struct {
        uint32_t msg;
        zelvo::WPARAM wParam;
        bool delivered;
    } cases[] = {
        // A forged library notification would end the dialog's connected state.
        {WM_BACKUP_NOTIFY, static_cast<zelvo::WPARAM>(NotifyDisconnect), false},
        {WM_BACKUP_DISCONNECT, 0, true},
    };
    for (const auto& c : cases) {
        std::atomic<bool> done{false};
        std::optional<zelvo::LRESULT> result;
        // Another program's request, answered by this thread's event loop.
        std::thread peer([&] {
            result = zelvo::EndpointSend(*to, c.msg, c.wParam, 0, "", 2000);
            done = true;
        });
        const bool answered = WaitFor([&] { return done.load(); });
        // Joined before the assertion, because ASSERT_TRUE may return early and destroying a
        // joinable std::thread ends the program. The join also makes result ready to read.
        peer.join();
        ASSERT_TRUE(answered) << c.msg;
        EXPECT_EQ(result.has_value(), c.delivered) << c.msg;
    }
    // The accepted disconnect request only reaches the fake, which logs it and sends no
    // NotifyDisconnect, so the dialog still shows itself as connected.
    EXPECT_EQ(Status(), "DVR connected.");
    EXPECT_TRUE(Control<QPushButton>(IDC_BACKUP)->isEnabled());
    EXPECT_EQ(FakeKesh().Count("disconnect"), 1);
}

// The destructor must release the library handle exactly once. The first logged call is the
// creation of that handle, so the dialog does not call kesh_init before it.
TEST_F(HarbexDlgTest, DestroyingDeletesTheHandle) {
    Open();
    m_dialog.reset();
    EXPECT_EQ(FakeKesh().Count("delete"), 1);
    EXPECT_EQ(FakeKesh().calls.front(), "new avi");
}

}  // namespace
}  // namespace zelvo::harbex
