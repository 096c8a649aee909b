// Every way a file, a search or a session ends, against the simulated DVR (or a peer that
// is not one): the engine's event names the cause, and ostrel-backup gives it its exit
// status, its line and the same cause object in --json.

#include "end_cause.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <filesystem>
#include <sstream>

#include "banner_peer.h"
#include "cli_fixture.h"

namespace zelvo::ostrel::test {
namespace {

using namespace std::chrono_literals;

constexpr char kOneFile[] = "2026_01_05-09_00_00-01.avi";

// What is on disk before a run.
enum class Before {
    Nothing,
    KeptPart,   // a ".tmp" of one whole block
    TmpFolder,  // a folder where the ".tmp" would go
    SameSize,   // the ".avi" with the DVR's size
    OtherSize,  // another file under the ".avi"'s name
};

// Which event of the engine carries the cause.
enum class Carrier { Session, Search, File };

struct CauseRow {
    const char* name;
    QStringList dvr;  // dvrsim's arguments; "none": nothing listens; "banner": not a DVR
    Carrier carrier;
    EndKind kind;
    Link link;
    int portOffset;    // of the cause's port from P; -1: the cause names no host
    int error;         // its errno; -1: any (a peer's close may come with one, or not)
    int exit;          // ostrel-backup's status
    std::string line;  // part of its output; {P} is the cause's port, {avi} the target
    QStringList options = {};
    Before before = Before::Nothing;
    size_t fileSize = 40000;
    bool stop = false;  // the transfer is stopped once a file has started
};

std::string Expand(std::string text, int port, const std::string& avi) {
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"{P}", std::to_string(port)}, {"{avi}", avi}}) {
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key)) {
            text.replace(at, key.size(), value);
        }
    }
    return text;
}

std::vector<QJsonObject> JsonLines(const std::string& out) {
    std::vector<QJsonObject> objects;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        objects.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
    }
    return objects;
}

class EndCauseTest : public CliTest, public ::testing::WithParamInterface<CauseRow> {
  protected:
    // The DVR of the row, listening (or not) on a port of its own; its control port.
    int StartRowDvr(const CauseRow& row) {
        m_dvr.reset();
        m_peer.reset();
        if (row.dvr == QStringList{"none"}) return zelvo::test::FreeLoopbackPort();
        if (row.dvr == QStringList{"banner"}) {
            m_peer = std::make_unique<BannerPeer>();
            EXPECT_NE(m_peer->Port(), 0);
            return m_peer->Port();
        }
        const Recording file{"2026-01-05", 1, 0x01, "09_00_00", 600, row.fileSize};
        StartDvr(ServeRecordings({file}) + row.dvr);
        return m_dvr ? m_dvr->Port() : 0;
    }
    fs::path Avi() const { return BackupFolder() / kOneFile; }
    void Prepare(const CauseRow& row) {
        fs::remove_all(Sandbox() / "backup");
        fs::create_directories(BackupFolder());
        const std::string tmp = Avi().string() + ".tmp";
        switch (row.before) {
            case Before::Nothing:
                break;
            case Before::KeptPart:
                WriteFile(fs::relative(tmp, Sandbox()), std::string(16384, 'k'));
                break;
            case Before::TmpFolder:
                fs::create_directories(tmp);
                break;
            case Before::SameSize:
                WriteFile(fs::relative(Avi(), Sandbox()), std::string(row.fileSize, 's'));
                break;
            case Before::OtherSize:
                WriteFile(fs::relative(Avi(), Sandbox()), std::string(10, 'o'));
                break;
        }
    }

    // Runs the engine as ostrel-backup would and returns the cause of the row's event.
    EndCause EngineCause(const CauseRow& row, int port) {
        m_view = RecordingView{};
        const bool declines = row.options.contains("cancel");
        m_view.Answer(QuestionKind::ResumePartial, declines ? Answer::Cancel : Answer::Yes);
        m_view.Answer(QuestionKind::KeepPartialOnStop, Answer::Yes);
        MakeEngine(kSpan, port);
        if (!m_engine) return {};
        if (row.stop)
            m_engine->Params().SetFtSpeed(65535);  // the stop comes before the first block
        m_engine->OpenSession(m_engine->Params().Address(), m_engine->Params().Port(),
                              m_engine->Params().Channel());
        const auto ended = [this] {
            return !m_view.EventsOf<SessionEnded>().empty() ||
                   !m_view.EventsOf<SearchEnded>().empty();
        };
        EXPECT_TRUE(zelvo::test::WaitFor(ended, 40s));
        const auto searches = m_view.EventsOf<SearchEnded>();
        if (!searches.empty() && !searches[0].cause.Failed() && searches[0].filesTicked > 0) {
            m_engine->OnTransfer();
            if (row.stop) {
                EXPECT_TRUE(zelvo::test::WaitFor(
                    [this] { return !m_view.EventsOf<FileStarted>().empty(); }, 20s));
                m_engine->OnStop();
            }
            EXPECT_TRUE(zelvo::test::WaitFor(
                [this] {
                    return !m_view.EventsOf<JobEnded>().empty() ||
                           !m_view.EventsOf<SessionEnded>().empty();
                },
                40s));
        }
        EndCause cause;
        switch (row.carrier) {
            case Carrier::Session:
                if (const auto e = m_view.EventsOf<SessionEnded>(); !e.empty()) cause = e[0].cause;
                break;
            case Carrier::Search:
                if (!searches.empty()) cause = searches[0].cause;
                break;
            case Carrier::File:
                for (const FileEnded& file : m_view.EventsOf<FileEnded>()) {
                    if (file.cause.kind != EndKind::None) {
                        cause = file.cause;
                        break;
                    }
                }
                break;
        }
        m_engine.reset();
        return cause;
    }

    std::unique_ptr<BannerPeer> m_peer;
};

TEST_P(EndCauseTest, EventLineStatusAndJsonNameTheCause) {
    const CauseRow& row = GetParam();

    // The engine's event.
    int port = StartRowDvr(row);
    Prepare(row);
    const EndCause cause = EngineCause(row, port);
    EXPECT_EQ(EndKindName(cause.kind), std::string(EndKindName(row.kind)));
    EXPECT_EQ(LinkName(cause.link), std::string(LinkName(row.link)));
    if (row.portOffset >= 0) {
        EXPECT_EQ(cause.host, "127.0.0.1");
        EXPECT_EQ(cause.port, port + row.portOffset);
    }
    if (row.error >= 0) {
        EXPECT_EQ(cause.error, row.error) << std::strerror(cause.error);
    }

    // ostrel-backup, against a fresh DVR (faults hit the first connections only).
    port = StartRowDvr(row);
    Seed(port);
    Prepare(row);
    const QString backup = QString::fromStdString((Sandbox() / "backup").string());
    const BackupRun run =
        Backup(row.options + QStringList{"--json", "--quiet", "--backup-path", backup, kSpan});
    EXPECT_EQ(run.exitCode, row.exit) << run.err;
    const int causePort = port + std::max(row.portOffset, 0);
    EXPECT_NE((run.err + run.out).find(Expand(row.line, causePort, Avi().string())),
              std::string::npos)
        << Expand(row.line, causePort, Avi().string()) << "\n"
        << run.err << run.out;

    // The JSON cause: in the event that carries it, and the same in the summary.
    QJsonObject carried;
    QJsonObject summary;
    for (const QJsonObject& object : JsonLines(run.out)) {
        const QString event = object.value("event").toString();
        if (event == "summary") summary = object.value("cause").toObject();
        const bool carries =
            (row.carrier == Carrier::Session && event == "session-ended") ||
            (row.carrier == Carrier::File && (event == "canceled" || event == "existed"));
        if (carries && carried.isEmpty()) carried = object.value("cause").toObject();
    }
    if (row.carrier == Carrier::Search) carried = summary;
    EXPECT_EQ(carried.value("kind").toString().toStdString(), EndKindName(row.kind)) << run.out;
    EXPECT_EQ(carried.value("link").toString().toStdString(), LinkName(row.link));
    if (row.portOffset >= 0) {
        EXPECT_EQ(carried.value("port").toInt(), causePort);
    }
    if (row.error >= 0) {
        EXPECT_EQ(carried.value("errno").toInt(), row.error);
    }
    EXPECT_FALSE(carried.value("message").toString().isEmpty());
    // A run that failed says why in its summary, with the same object.
    if (row.exit != 0) {
        EXPECT_EQ(summary, carried) << run.out;
    }
}

const CauseRow kRows[] = {
    {"nothing listens",
     {"none"},
     Carrier::Session,
     EndKind::ConnectRefused,
     Link::Data,
     2,
     ECONNREFUSED,
     3,
     "cannot connect to 127.0.0.1:{P} (data link): Connection refused"},
    {"control port closed",
     {"--fault", "close-control"},
     Carrier::Session,
     EndKind::ConnectRefused,
     Link::Control,
     0,
     ECONNREFUSED,
     3,
     "cannot connect to 127.0.0.1:{P} (control link): Connection refused"},
    {"login refused",
     {"--password", "not-the-one"},
     Carrier::Session,
     EndKind::LoginRefused,
     Link::Control,
     0,
     0,
     4,
     "127.0.0.1:{P} (control link) did not accept the login of user \"admin\""},
    {"not a DVR",
     {"banner"},
     Carrier::Session,
     EndKind::NotADvr,
     Link::Control,
     0,
     0,
     6,
     "127.0.0.1:{P} (control link) is not a DVR"},
    {"link lost mid-file",
     {"--fault", "drop-data=2"},
     Carrier::File,
     EndKind::LinkLost,
     Link::Data,
     2,
     -1,
     1,
     "the link to 127.0.0.1:{P} (data link) was lost"},
    {"endless day list",
     {"--fault", "endless-day-list"},
     Carrier::Search,
     EndKind::ListRefused,
     Link::Data,
     2,
     0,
     1,
     "127.0.0.1:{P} (data link) sent a broken day list"},
    {"endless file list",
     {"--fault", "endless-file-list"},
     Carrier::Search,
     EndKind::ListRefused,
     Link::Data,
     2,
     0,
     1,
     "127.0.0.1:{P} (data link) sent a broken file list"},
    {"short blocks",
     {"--fault", "short-blocks"},
     Carrier::File,
     EndKind::BlocksWrongLength,
     Link::Data,
     2,
     0,
     1,
     "kept sending blocks of the wrong length (block 1 of {avi}.tmp)"},
    {"empty blocks",
     {"--fault", "empty-blocks"},
     Carrier::File,
     EndKind::BlocksEmpty,
     Link::Data,
     2,
     0,
     1,
     "kept sending empty blocks (block 1 of {avi}.tmp)"},
    {"wrong block numbers",
     {"--fault", "wrong-block-numbers"},
     Carrier::File,
     EndKind::BlocksWrongNumber,
     Link::Data,
     2,
     0,
     1,
     "kept sending blocks with the wrong number (block 1 of {avi}.tmp)",
     {"--timeout", "5"}},
    // 32768 bytes announced as 49152: block 3 never comes.
    {"silent DVR",
     {"--fault", "short-file=16384"},
     Carrier::File,
     EndKind::DvrSilent,
     Link::Data,
     2,
     0,
     1,
     "127.0.0.1:{P} (data link) sent no block (block 3 of {avi}.tmp)",
     {"--timeout", "5"},
     Before::Nothing,
     32768},
    {"cannot write",
     {},
     Carrier::File,
     EndKind::WriteFailed,
     Link::None,
     -1,
     EISDIR,
     1,
     "canceled: cannot write {avi}.tmp: Is a directory",
     {},
     Before::TmpFolder},
    {"another file has the name",
     {},
     Carrier::File,
     EndKind::NameTaken,
     Link::None,
     -1,
     0,
     1,
     "canceled: a different file of that name exists: {avi}",
     {},
     Before::OtherSize},
    {"kept part not resumed",
     {},
     Carrier::File,
     EndKind::Declined,
     Link::None,
     -1,
     0,
     1,
     "canceled: kept file not resumed: {avi}.tmp",
     {"--resume", "cancel"},
     Before::KeptPart},
    {"existed",
     {},
     Carrier::File,
     EndKind::Existed,
     Link::None,
     -1,
     0,
     0,
     "existed\",\"file\":\"{avi}\"",
     {},
     Before::SameSize},
    // At this pace the first block would be asked for after two minutes.
    {"stopped",
     {},
     Carrier::File,
     EndKind::StoppedByUser,
     Link::None,
     -1,
     0,
     1,
     "canceled: no progress for 4 seconds, giving up",
     {"--timeout", "4", "--ft-speed", "65535"},
     Before::Nothing,
     40000,
     true},
};

INSTANTIATE_TEST_SUITE_P(Causes, EndCauseTest, ::testing::ValuesIn(kRows), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
});

}  // namespace
}  // namespace zelvo::ostrel::test
