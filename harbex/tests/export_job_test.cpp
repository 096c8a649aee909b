// The export job without a window (headless): a view that records what it is told,
// the library's recording stand-in, and the real libKesh.so against the DVR simulator.

#include "export_job.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "dvrsim_process.h"
#include "fake_drives.h"
#include "fake_kesh.h"
#include "zelvo/message_box_codes.h"
#include "zelvo/test/sandbox.h"

namespace zelvo::harbex {
namespace {

namespace fs = std::filesystem;
using zelvo::test::WaitFor;

// The window as the job sees it: controls are values, boxes are answered from a queue.
class RecordingView final : public ExportView {
  public:
    ExportInputs inputs;
    QString status;
    QString sizeText;
    QString buttonOne;
    bool enabled = true;
    bool ended = false;
    std::vector<DateEntryItem> dateEntries;
    int pick = -1;
    std::vector<QString> boxes;
    std::deque<int> answers;

    ExportInputs Inputs() const override { return inputs; }
    void SetStatus(const QString& text) override { status = text; }
    void SetPercent(const QString&) override {}
    void SetProgressRange(int) override {}
    void SetProgress(int) override {}
    void SetSizeText(const QString& text) override { sizeText = text; }
    void SetFreeSpaceText(const QString&) override {}
    void SetButtonOne(const QString& caption) override { buttonOne = caption; }
    void EnableControls(bool on) override { enabled = on; }
    void ShowDateEntries(const std::vector<DateEntryItem>& items, int picked) override {
        dateEntries = items;
        pick = picked;
    }
    int ShowMessageBox(const QString& text, int) override {
        boxes.push_back(text);
        if (answers.empty()) return zelvo::IDOK;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void EndDialog() override { ended = true; }
};

KeshDateRecord Record(int year, int month, int day) {
    return KeshDateRecord{{year, month, day, 1, 1, 0, 0}};
}

class ExportJobTest : public zelvo::test::SandboxedTest {
  protected:
    void SetUp() override {
        SandboxedTest::SetUp();
        InstallFakeKesh(m_kesh);
        m_params = ParseCommandLine("/ip=127.0.0.1 /port=9000 /tch=4 /user=admin /dateIndex=2");
        m_drives.Add("/media/usb", kDriveRemovable, {10ull << 30, 100ull << 30});
        m_view.inputs = {0b1, QDate(2015, 1, 27), QTime(9, 5, 0), QTime(10, 0, 0)};
    }
    ExportJob& Open(ExportKind kind = ExportKind::Avi) {
        m_job = std::make_unique<ExportJob>(m_kesh, m_params, m_texts, m_drives, kind, m_view);
        m_job->BuildDriveList();
        m_job->SetSpan(QDate(2015, 1, 27), QTime(9, 5, 0), QTime(10, 0, 0));
        m_job->Open();
        return *m_job;
    }
    // A notification from the library's side, handled as the window's thread would.
    static void Notify(int type, int value) {
        FakeKesh().Notify(type, value);
        zelvo::PumpOneMessage();
    }
    // Connected, with one recording on the span's day, and an export running.
    void StartExport() {
        FakeKesh().records = {Record(2015, 1, 27)};
        Notify(NotifyConnect, 0);
        Notify(NotifyDateList, 1);
        m_job->OnBackup();
        ASSERT_TRUE(m_job->IsSaving());
        Notify(NotifyBackupBegin, 200);
    }

    KeshLibrary m_kesh;
    HarbexParams m_params;
    ExportTexts m_texts;
    FakeDrives m_drives;
    RecordingView m_view;
    std::unique_ptr<ExportJob> m_job;
};

TEST_F(ExportJobTest, LoginConnectionAndTheRecordsOfTheDay) {
    Open();
    EXPECT_EQ(m_view.status, "RemoteBackup login.");
    EXPECT_FALSE(m_view.enabled);
    EXPECT_EQ(FakeKesh().Count("connect"), 1);
    FakeKesh().records = {Record(2015, 1, 26), Record(2015, 1, 27), Record(2015, 1, 27),
                          Record(2015, 1, 27)};
    Notify(NotifyConnect, 0);
    EXPECT_EQ(m_view.status, "DVR connected.");
    EXPECT_TRUE(m_view.enabled);
    Notify(NotifyDateList, 4);
    ASSERT_EQ(m_view.dateEntries.size(), 3u);
    EXPECT_EQ(m_view.dateEntries[2].text, "3");
    EXPECT_EQ(m_view.pick, 1);  // dateIndex 2
    EXPECT_EQ(m_job->DateIndex(), 2);
}

TEST_F(ExportJobTest, FailedConnectionsSayWhy) {
    const struct {
        const char* name;
        int loginResult, connectResult, notified;
        const char* status;
    } cases[] = {
        {"login refused", -1, 0, 0, "RemoteBackup login failed."},
        {"connect refused", 0, -2, 0, "RemoteBackup Connect failed."},
        {"connection failed", 0, 0, -1, "DVR connect failed. no answer from 127.0.0.1:9000"},
    };
    for (const auto& c : cases) {
        InstallFakeKesh(m_kesh);
        FakeKesh().loginResult = c.loginResult;
        FakeKesh().connectResult = c.connectResult;
        FakeKesh().reason = "no answer from 127.0.0.1:9000";
        Open();
        if (c.notified != 0) Notify(NotifyConnect, c.notified);
        EXPECT_EQ(m_view.status, c.status) << c.name;
        EXPECT_EQ(m_view.enabled, c.notified != 0) << c.name;  // only a failed connect is Ready
    }
}

// After a stop the user is asked whether to delete what the library says is left; what
// could not be deleted, and a stop that could not keep what was whole, are said.
TEST_F(ExportJobTest, StoppedExportLeavesWhatTheUserChose) {
    const fs::path part = Sandbox() / "usb" / "CH01.avi.part";
    const fs::path full = Sandbox() / "full";
    const struct {
        const char* name;
        std::string left;  // kesh_backup_get_name after the stop
        int end;           // value of NotifyBackupEnd
        int answer;        // to the delete question
        const char* status;
        bool partStays;
    } cases[] = {
        {"kept", part.string(), 1, zelvo::IDCANCEL, "Backup Canceled.", true},
        {"deleted", part.string(), 1, zelvo::IDOK, "Backup Canceled.", false},
        {"nothing left", "", 1, zelvo::IDOK, "Backup Canceled.", true},
        {"not deletable", full.string(), 1, zelvo::IDOK, "Backup Canceled. ", true},
        {"stop failed", "", -1, zelvo::IDOK, "Backup Canceled. disk full", true},
    };
    for (const auto& c : cases) {
        InstallFakeKesh(m_kesh);
        WriteFile(part.lexically_relative(Sandbox()), "partial");
        WriteFile("full/inside", "x");
        Open();
        StartExport();
        m_view.answers = {zelvo::IDOK, c.answer};
        m_job->OnButtonOne();
        EXPECT_EQ(FakeKesh().Count("stop"), 1) << c.name;
        FakeKesh().currentName = c.left;
        FakeKesh().reason = "disk full";
        Notify(NotifyBackupEnd, c.end);
        ASSERT_EQ(m_view.boxes.size(), 2u) << c.name;
        EXPECT_EQ(m_view.boxes[1], "Do you want to delete backup file ?");
        EXPECT_TRUE(m_view.status.startsWith(c.status))
            << c.name << ": " << m_view.status.toStdString();
        EXPECT_EQ(m_view.status.contains("was not deleted"), c.left == full.string()) << c.name;
        EXPECT_EQ(fs::exists(part), c.partStays) << c.name;
        EXPECT_TRUE(fs::exists(full / "inside")) << c.name;
        EXPECT_FALSE(m_job->IsSaving()) << c.name;
        EXPECT_FALSE(m_job->StopRequested()) << c.name;
        EXPECT_TRUE(m_view.enabled) << c.name;
        m_view.boxes.clear();
    }
}

TEST_F(ExportJobTest, ReplacingAnEarlierPackageIsAsked) {
    for (const int answer : {zelvo::IDCANCEL, zelvo::IDOK}) {
        InstallFakeKesh(m_kesh);
        FakeKesh().targetExists = true;
        FakeKesh().records = {Record(2015, 1, 27)};
        Open(ExportKind::Package);
        Notify(NotifyConnect, 0);
        Notify(NotifyDateList, 1);
        m_view.boxes.clear();
        m_view.answers = {answer};
        m_job->OnBackup();
        ASSERT_EQ(m_view.boxes.size(), 1u);
        EXPECT_EQ(m_view.boxes[0], "The backup file already exists.\nDo you want to replace it?");
        EXPECT_EQ(FakeKesh().name, "/media/usb/20150127090500.exe");
        EXPECT_EQ(FakeKesh().Count("set_replace"), answer == zelvo::IDOK ? 1 : 0);
        EXPECT_EQ(FakeKesh().Count("start"), answer == zelvo::IDOK ? 2 : 1);
        EXPECT_EQ(m_job->IsSaving(), answer == zelvo::IDOK);
        EXPECT_EQ(m_view.status, answer == zelvo::IDOK ? "Disk Writting..." : "Backup Canceled.");
    }
}

// The job with the real library against the simulator: estimate, then export.
TEST_F(ExportJobTest, ExportsWithTheRealLibrary) {
    zelvo::test::ScopedTimeZone utc("UTC");
    KeshLibrary kesh;
    ASSERT_TRUE(kesh.Load()) << kesh.Missing();
    kesh.kesh_init();
    dvrsim::testing::DvrsimProcess sim({"--days", "1", "--file-size", "1M"});
    ASSERT_TRUE(sim.IsListening()) << sim.ErrorText();
    const fs::path usb = Sandbox() / "usb";
    fs::create_directories(usb);
    FakeDrives drives;
    drives.Add(usb.string(), kDriveRemovable, {1ull << 40, 2ull << 40});
    m_params =
        ParseCommandLine("/ip=127.0.0.1 /tch=4 /user=admin /port=" + std::to_string(sim.Port()));
    m_view.inputs = {0b1, QDate(2026, 1, 5), QTime(0, 0, 0), QTime(23, 59, 59)};
    {
        ExportJob job(kesh, m_params, m_texts, drives, ExportKind::Avi, m_view);
        job.BuildDriveList();
        job.SetSpan(QDate(2026, 1, 5), QTime(0, 0, 0), QTime(23, 59, 59));
        job.Open();
        ASSERT_TRUE(WaitFor([&] { return !job.DateRecords().empty(); }))
            << m_view.status.toStdString();
        EXPECT_EQ(m_view.status, "DVR connected.");
        job.OnEstimation();
        ASSERT_TRUE(WaitFor([&] { return job.EstimatedSize() != 0; }));
        EXPECT_EQ(job.EstimatedSize(), 3u << 20);
        EXPECT_EQ(m_view.sizeText, " 3 MB");
        job.OnBackup();
        ASSERT_TRUE(WaitFor([&] { return !m_view.boxes.empty(); }, std::chrono::seconds(30)));
        EXPECT_EQ(m_view.boxes[0], "Backup Complete !!!");
        EXPECT_EQ(m_view.status, "Backup Complete !!!");
    }
    int files = 0;
    for (const auto& entry : fs::directory_iterator(usb / "20260105000000")) {
        EXPECT_EQ(fs::file_size(entry.path()), 1u << 20) << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 3);
    kesh.kesh_exit();
}

}  // namespace
}  // namespace zelvo::harbex
