// The manifest held in memory for a run: batched writes, the timer that keeps it a few
// seconds behind at most, another run's writes merged in, a failed deferred write told.

#include "manifest.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <filesystem>

#include "zelvo/test/sandbox.h"

namespace zelvo::ostrel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ManifestRunTest : public zelvo::test::SandboxedTest {
  protected:
    void SetUp() override {
        SandboxedTest::SetUp();
        m_dir = Sandbox() / "dvr";
        fs::create_directories(m_dir);
    }
    // The file names that manifest.json on disk holds now.
    QStringList OnDisk() const {
        cli::CManifest reader(m_dir.string());
        std::string error;
        return reader.Load(&error) ? reader.FileNames() : QStringList{};
    }
    static QJsonObject Entry(const QString& name, char sha = 'a') {
        return {{"file", name}, {"sha256", QString(64, QChar(sha))}};
    }
    fs::path m_dir;
};

TEST_F(ManifestRunTest, WritesComeInBatchesAndAWaitingEntryIsWrittenWithinSeconds) {
    cli::CManifest manifest(m_dir.string());
    std::string error;
    ASSERT_TRUE(manifest.Load(&error));
    manifest.SetRun({{"run", "one"}});
    QElapsedTimer clock;
    clock.start();
    constexpr int kFiles = 200;
    for (int i = 0; i < kFiles; ++i) {
        manifest.PutFile(Entry(QString("f%1.avi").arg(i, 4, 10, QChar('0'))));
        ASSERT_TRUE(manifest.SaveDue(&error)) << error;
    }
    // Not one write per file: one per batch, and one for each interval that passed.
    const int bound = kFiles / cli::kManifestBatchFiles + 1 +
                      static_cast<int>(clock.elapsed() / cli::kManifestMaxDelay.count());
    EXPECT_GE(manifest.Writes(), 1);
    EXPECT_LE(manifest.Writes(), bound);
    // The files of the last batch are written by the timer once they waited long enough.
    ASSERT_TRUE(zelvo::test::WaitFor([&] { return OnDisk().size() == kFiles; },
                                     cli::kManifestMaxDelay + 10s));
    EXPECT_EQ(manifest.Waiting(), 0);
    EXPECT_EQ(zelvo::test::ReadFile(m_dir / cli::SUMS_FILE).size(), kFiles * (64 + 2 + 9 + 1));
}

TEST_F(ManifestRunTest, AnotherRunsWritesMidRunAreMergedNotLost) {
    std::string error;
    cli::CManifest ours(m_dir.string());
    ASSERT_TRUE(ours.Load(&error));
    ours.SetRun({{"run", "ours"}});
    ours.PutFile(Entry("a.avi"));
    ASSERT_TRUE(ours.Save(&error)) << error;

    // Another run into the same folder writes between two of our writes, twice: our
    // next write must see each of its versions.
    for (const char* name : {"b.avi", "c.avi"}) {
        cli::CManifest theirs(m_dir.string());
        ASSERT_TRUE(theirs.Load(&error));
        theirs.SetRun({{"run", "theirs"}});
        theirs.PutFile(Entry(name, 'b'));
        theirs.PutFile(Entry("a.avi", 'b'));  // the same file, hashed by them
        ASSERT_TRUE(theirs.Save(&error)) << error;
        ours.PutFile(Entry(QString(name).replace(".avi", "2.avi")));
        ASSERT_TRUE(ours.Save(&error)) << error;
    }
    EXPECT_EQ(OnDisk(), (QStringList{"a.avi", "b.avi", "b2.avi", "c.avi", "c2.avi"}));
    cli::CManifest reread(m_dir.string());
    ASSERT_TRUE(reread.Load(&error));
    EXPECT_EQ(reread.FileEntry("a.avi").value("sha256").toString(), QString(64, 'a'));
    EXPECT_EQ(reread.FileEntry("b.avi").value("sha256").toString(), QString(64, 'b'));
    QFile file(QString::fromStdString((m_dir / cli::MANIFEST_FILE).string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray runs =
        QJsonDocument::fromJson(file.readAll()).object().value("runs").toArray();
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].toObject().value("run").toString(), "theirs");
    EXPECT_EQ(runs[1].toObject().value("run").toString(), "ours");
}

TEST_F(ManifestRunTest, ADeferredWriteThatFailsIsToldByTheNextCall) {
    std::string error;
    cli::CManifest manifest(m_dir.string());
    ASSERT_TRUE(manifest.Load(&error));
    manifest.PutFile(Entry("a.avi"));
    ASSERT_TRUE(manifest.Save(&error)) << error;
    manifest.PutFile(Entry("b.avi"));
    ASSERT_TRUE(manifest.SaveDue(&error)) << error;  // waits for more files or the timer
    EXPECT_EQ(manifest.Waiting(), 1);
    // The manifest's name is taken by something that cannot be read or replaced.
    fs::remove(m_dir / cli::MANIFEST_FILE);
    fs::create_directory(m_dir / cli::MANIFEST_FILE);
    zelvo::test::WaitFor([] { return false; }, cli::kManifestMaxDelay + 500ms);
    error.clear();
    EXPECT_FALSE(manifest.SaveDue(&error));
    EXPECT_NE(error.find(cli::MANIFEST_FILE), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(m_dir / cli::MANIFEST_FILE));
}

}  // namespace
}  // namespace zelvo::ostrel::test
