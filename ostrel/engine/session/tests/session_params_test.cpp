// Command lines, server lookups and the settings file of the session parameters.

#include "session_params.h"

#include <filesystem>
#include <optional>

#include "params_fixture.h"
#include "zelvo/profile.h"

namespace zelvo::ostrel::test {
namespace {

constexpr char kLine[] =
    "/id:12/product:VADA/sdate:20140707093000/edate:20140707103000/ch:1/evid:00";

class SessionParamsTest : public ParamsTest {
  protected:
    void SetUp() override {
        ParamsTest::SetUp();
        PutServer(3, "Lobby", "10.0.0.3");
        PutServer(12, "Gate", "gate.local");
        params.SetAppDir(AppDir());
        ASSERT_TRUE(params.OpenStore());
        params.LoadServers();
    }
    void TearDown() override {
        params.CloseStore();
        ParamsTest::TearDown();
    }

    RecordingParams params;
};

TEST_F(SessionParamsTest, FullCommandLine) {
    WriteFile("app/config/RemoteBackup.ini", "[PORT]\n12=7100\n");
    ASSERT_TRUE(params.ParseCommandLine(kLine));
    EXPECT_EQ(params.ServerId(), 12);
    EXPECT_EQ(params.ServerName(), "Gate");
    EXPECT_EQ(params.Address(), "gate.local");
    EXPECT_EQ(params.Port(), 7100);
    EXPECT_EQ(params.DvrKind(), dvr::DVR_KIND_VADA);
    EXPECT_EQ(params.TimeStart(), 1404718200);  // 09:30 CEST is 07:30 UTC
    EXPECT_EQ(params.TimeEnd(), 1404721800);
    EXPECT_EQ(params.Channel(), 1);
    EXPECT_EQ(params.SearchMode(), 0);
    EXPECT_TRUE(params.messages.empty());
    ASSERT_EQ(params.refills.size(), 1u);
    EXPECT_EQ(params.refills[0].first, dvr::DVR_KIND_VADA);
}

struct LineCase {
    const char* line;
    int kind;
    time_t start;
    time_t end;
    int channel;
    int mode;
};

class CommandLineTable : public SessionParamsTest,
                         public ::testing::WithParamInterface<LineCase> {};

TEST_P(CommandLineTable, ReadsEachValue) {
    const LineCase& c = GetParam();
    EngineProbe::m_timeStart(params) = 99;
    EngineProbe::m_timeEnd(params) = 99;
    ASSERT_TRUE(params.ParseCommandText(c.line));
    EXPECT_EQ(params.DvrKind(), c.kind);
    EXPECT_EQ(params.TimeStart(), c.start);
    EXPECT_EQ(params.TimeEnd(), c.end);
    EXPECT_EQ(params.Channel(), c.channel);
    EXPECT_EQ(params.SearchMode(), c.mode);
    ASSERT_EQ(params.refills.size(), 1u);
    EXPECT_EQ(params.refills[0].first, c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTable,
    ::testing::Values(
        // Only the exact product VADA is the VADA kind.
        LineCase{"/id:3/product:DVR/sdate:20140707093000/edate:20140707103000/ch:1/evid:01",
                 dvr::DVR_KIND_DVR, 1404718200, 1404721800, 1, 1},
        LineCase{"/id:3/product:vada/sdate:20140707093000/edate:20140707103000/ch:1/evid:01",
                 dvr::DVR_KIND_DVR, 1404718200, 1404721800, 1, 1},
        // Trailing blanks of a value do not count.
        LineCase{"/id:3/product:VADA  /sdate:20140707093000 /edate:20140707103000/ch:2 /evid:2 ",
                 dvr::DVR_KIND_VADA, 1404718200, 1404721800, 2, 2},
        // Fourteen zeros: no span, but channel and mode are still read.
        LineCase{"/id:3/product:DVR/sdate:00000000000000/edate:00000000000000/ch:2/evid:03",
                 dvr::DVR_KIND_DVR, 0, 0, 2, 3},
        // Channel index 3 is channel number 4; mode 05 is Emergency.
        LineCase{"/id:3/product:DVR/sdate:00000000000000/edate:00000000000000/ch:3/evid:05",
                 dvr::DVR_KIND_DVR, 0, 0, 3, 5},
        // evid takes exactly two characters.
        LineCase{"/id:3/product:DVR/sdate:00000000000000/edate:00000000000000/ch:0/evid:0417",
                 dvr::DVR_KIND_DVR, 0, 0, 0, 4},
        // Values the engine could not index with are brought into range.
        LineCase{"/id:3/product:DVR/sdate:00000000000000/edate:00000000000000/ch:-2/evid:99",
                 dvr::DVR_KIND_DVR, 0, 0, 0, 0},
        LineCase{"/id:3/product:DVR/sdate:00000000000000/edate:00000000000000/ch:31/evid:00",
                 dvr::DVR_KIND_DVR, 0, 0, 31, 0},
        LineCase{"/id:3/product:DVR/sdate:00000000000000/edate:00000000000000/ch:32/evid:00",
                 dvr::DVR_KIND_DVR, 0, 0, 0, 0},
        LineCase{"/id:3/product:DVR/sdate:00000000000000/edate:00000000000000/ch:2147483647/"
                 "evid:00",
                 dvr::DVR_KIND_DVR, 0, 0, 0, 0},
        // Winter time: 1 January 2015 00:00 CET is 23:00 UTC the day before.
        LineCase{"/id:3/product:DVR/sdate:20150101000000/edate:20150101000059/ch:0/evid:00",
                 dvr::DVR_KIND_DVR, 1420066800, 1420066859, 0, 0}));

TEST_F(SessionParamsTest, PortComesFromTheRecordsKeyOrDefaults) {
    ASSERT_TRUE(params.ParseCommandText(kLine));
    EXPECT_EQ(params.Port(), kDefaultDvrPort);                              // no settings file
    WriteFile("app/Config/remotebackup.INI", "[port]\n3=5000\n12=6900\n");  // case-blind
    ASSERT_TRUE(params.ParseCommandText(kLine));
    EXPECT_EQ(params.Port(), 6900);
    WriteFile("app/Config/remotebackup.INI", "[PORT]\n3=5000\n");
    ASSERT_TRUE(params.ParseCommandText(kLine));
    EXPECT_EQ(params.Port(), 6800);
}

TEST_F(SessionParamsTest, UnknownRecordShowsTheBoxOnlyForTheProgramsOwnLine) {
    ASSERT_TRUE(params.ParseCommandText(kLine));
    const std::string unknown =
        "/id:44/product:DVR/sdate:20150101000000/edate:20150101010000/ch:5/evid:02";

    EXPECT_FALSE(params.ParseCommandText(unknown));
    EXPECT_TRUE(params.messages.empty());
    EXPECT_FALSE(params.ParseCommandLine(unknown));
    ASSERT_EQ(params.messages.size(), 1u);
    EXPECT_EQ(params.messages[0].kind, QuestionKind::NoServerInfo);
    EXPECT_EQ(params.messages[0].serverId, 44);

    // Parsing stopped at the lookup: everything but the id is as before.
    EXPECT_EQ(params.ServerId(), 44);
    EXPECT_EQ(params.ServerName(), "Gate");
    EXPECT_EQ(params.DvrKind(), dvr::DVR_KIND_VADA);
    EXPECT_EQ(params.TimeStart(), 1404718200);
    EXPECT_EQ(params.Channel(), 1);
    EXPECT_EQ(params.refills.size(), 1u);
}

TEST_F(SessionParamsTest, MalformedLinesChangeNothing) {
    const char* lines[] = {
        "",
        "/id:3",
        "/product:VADA/id:3/sdate:0/edate:0/ch:1/evid:00",  // out of order
        "/id:3/product:VADA/sdate:0/edate:0/evid:00/ch:1",
        "/id:3/product:VADA/sdate:0/edate:0/ch:1/evid:",  // empty but present: read as 0
        "garbage /id:3/product:VADA/sdate:2/edate:1/ch:1/evid:0",
    };
    int taken = 0;
    for (const char* line : lines) {
        RecordingParams fresh;
        fresh.SetAppDir(params.AppDir());
        ASSERT_TRUE(fresh.OpenStore());
        if (fresh.ParseCommandLine(line)) {
            ++taken;
            EXPECT_EQ(fresh.ServerName(), "Lobby") << line;
        } else {
            EXPECT_EQ(fresh.ServerName(), "") << line;
            EXPECT_EQ(fresh.DvrKind(), dvr::DVR_KIND_DVR) << line;
            EXPECT_TRUE(fresh.refills.empty()) << line;
        }
        EXPECT_TRUE(fresh.messages.empty()) << line;
    }
    EXPECT_EQ(taken, 2);  // the two lines that have every key in order
}

TEST_F(SessionParamsTest, FindServerModes) {
    ASSERT_EQ(params.Servers().size(), 2u);
    EXPECT_EQ(params.Servers().front()->nId, 3);
    ASSERT_NE(params.FindServer(12, "", kFindById), nullptr);
    EXPECT_STREQ(params.FindServer(0, "Lobby", kFindByName)->szAddress, "10.0.0.3");
    EXPECT_EQ(params.FindServer(3, "Lobby", 2), nullptr);
    EXPECT_EQ(params.FindServer(0, "lobby", kFindByName), nullptr);
}

TEST_F(SessionParamsTest, SelectServerKeepsThePreviousDvrWhenTheNameIsUnknown) {
    WriteFile("app/config/RemoteBackup.ini", "[PORT]\n3=7003\n");
    params.selectedText = "Lobby";
    ASSERT_TRUE(params.SelectServer(kFindByName));
    EXPECT_EQ(params.ServerName(), "Lobby");
    EXPECT_EQ(params.Address(), "10.0.0.3");
    EXPECT_EQ(params.Port(), 7003);

    for (const char* name : {"Nowhere", "DVR", ""}) {
        params.selectedText = name;
        EXPECT_FALSE(params.SelectServer(kFindByName)) << name;
        EXPECT_EQ(params.ServerName(), "Lobby") << name;
        EXPECT_EQ(params.Address(), "10.0.0.3") << name;
    }
}

TEST_F(SessionParamsTest, APortThatCannotBeOneIsNamedAndKeepsThePreviousDvr) {
    const std::string file = (Sandbox() / "app/config/RemoteBackup.ini").string();
    WriteFile("app/config/RemoteBackup.ini", "[PORT]\n3=7003\n");
    ASSERT_TRUE(params.ParseCommandText(
        "/id:3/product:DVR/sdate:00000000000000/edate:00000000000000/ch:0/evid:00"));
    struct Case {
        const char* value;
        std::optional<int> port;
    };
    const Case cases[] = {
        {"1", 1},
        {"65533", 65533},
        {" 6810 ", 6810},
        {"0", std::nullopt},
        {"-1", std::nullopt},
        {"65534", std::nullopt},
        {"65536", std::nullopt},
        {"abc", std::nullopt},
        {"7000x", std::nullopt},
        {"", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        WriteFile("app/config/RemoteBackup.ini",
                  std::string("[PORT]\n3=7003\n12=") + c.value + "\n");
        params.messages.clear();
        EXPECT_EQ(params.ParseCommandText(kLine), c.port.has_value());
        params.selectedText = "Gate";
        EXPECT_EQ(params.SelectServer(kFindByName), c.port.has_value());
        if (c.port) {
            EXPECT_EQ(params.Port(), *c.port);
            EXPECT_EQ(params.ServerName(), "Gate");
            EXPECT_TRUE(params.messages.empty());
            // Back to the first DVR for the next case.
            ASSERT_TRUE(params.ParseCommandText(
                "/id:3/product:DVR/sdate:00000000000000/edate:00000000000000/ch:0/evid:00"));
            continue;
        }
        EXPECT_EQ(params.ServerName(), "Lobby");
        EXPECT_EQ(params.Address(), "10.0.0.3");
        EXPECT_EQ(params.Port(), 7003);
        ASSERT_EQ(params.messages.size(), 2u);
        EXPECT_EQ(params.messages[0].kind, QuestionKind::BadSetting);
        EXPECT_TRUE(params.messages[0].fatal);
        EXPECT_EQ(params.messages[0].detail, file + ", section [PORT], key \"12\": \"" +
                                                 std::string(c.value).substr(0, 11) +
                                                 "\" is not a number from 1 to 65533");
        EXPECT_EQ(params.messages[1].detail, params.messages[0].detail);
    }
}

TEST_F(SessionParamsTest, AFtSpeedThatIsNoNumberKeepsTheDefaultPace) {
    const std::pair<const char*, int> cases[] = {
        {"0", 0}, {"40", 40}, {"65535", 65535}, {"abc", 1}, {"70000", 1}, {"-5", 1}, {"2x", 1}};
    for (const auto& [value, pace] : cases) {
        SCOPED_TRACE(value);
        WriteFile("app/config/RemoteBackup.ini", std::string("[OPTION]\nFT Speed=") + value + "\n");
        params.messages.clear();
        params.LoadOptions();
        EXPECT_EQ(params.FtSpeed(), pace);
        EXPECT_EQ(params.messages.size(), pace == 1 ? 1u : 0u);
        if (!params.messages.empty()) {
            EXPECT_NE(params.messages[0].detail.find("section [OPTION], key \"FT Speed\""),
                      std::string::npos)
                << params.messages[0].detail;
            EXPECT_FALSE(params.messages[0].fatal);
        }
    }
}

// One block in flight unless the settings ask for more in so many words.
TEST_F(SessionParamsTest, ARequestWindowIsOneUnlessAWholeNumberFromOneTo64) {
    struct Case {
        const char* line;
        int window;
        bool notice;
    };
    for (const Case c :
         {Case{"", 1, false}, Case{"Request Window=8\n", 8, false},
          Case{"Request Window=64\n", 64, false}, Case{"Request Window=0\n", 1, true},
          Case{"Request Window=65\n", 1, true}, Case{"Request Window=many\n", 1, true}}) {
        SCOPED_TRACE(c.line);
        WriteFile("app/config/RemoteBackup.ini", std::string("[OPTION]\n") + c.line);
        params.messages.clear();
        params.LoadOptions();
        EXPECT_EQ(params.RequestWindow(), c.window);
        ASSERT_EQ(params.messages.size(), c.notice ? 1u : 0u);
        if (c.notice) {
            EXPECT_NE(params.messages[0].detail.find("key \"Request Window\""), std::string::npos);
        }
    }
}

TEST_F(SessionParamsTest, OptionsDefaultsRoundTripAndLimits) {
    params.LoadOptions();
    EXPECT_EQ(params.FtSpeed(), 1);
    EXPECT_EQ(params.BackupPath(), params.AppDir() + "Backup");

    WriteFile("app/config/RemoteBackup.ini", "; kept\n[PORT]\n12=7100\n");
    params.SetFtSpeed(40);
    params.SetBackupPath("/srv/backups/ä");
    ASSERT_TRUE(params.SaveOptions());
    RecordingParams again;
    again.SetAppDir(params.AppDir());
    again.LoadOptions();
    EXPECT_EQ(again.FtSpeed(), 40);
    EXPECT_EQ(again.BackupPath(), "/srv/backups/ä");
    EXPECT_EQ(again.PortOf(12), 7100);
    EXPECT_NE(zelvo::test::ReadFile(again.OptionsFilePath()).find("; kept"), std::string::npos);

    // The path is read into a 512-character buffer.
    WriteFile("app/config/RemoteBackup.ini",
              "[OPTION]\nBackup Path=/" + std::string(600, 'x') + "\n");
    again.LoadOptions();
    EXPECT_EQ(again.BackupPath(), "/" + std::string(510, 'x'));
}

TEST_F(SessionParamsTest, BlockTimeoutIsReadAndKeptInRange) {
    const std::pair<const char*, int> cases[] = {
        {"", kDefaultBlockTimeout},
        {"Block Timeout=30\n", 30},
        {"block timeout=12\n", 12},
        {"Block Timeout=0\n", kDefaultBlockTimeout},
        {"Block Timeout=-3\n", kDefaultBlockTimeout},
        {"Block Timeout=soon\n", kDefaultBlockTimeout},
        {"Block Timeout=999999\n", kMaxBlockTimeout},
    };
    for (const auto& [line, seconds] : cases) {
        WriteFile("app/config/RemoteBackup.ini", std::string("[OPTION]\n") + line);
        params.LoadOptions();
        EXPECT_EQ(params.BlockTimeout(), seconds) << line;
    }
    // The Option dialog has no field for it: Close leaves the line as the user wrote it.
    WriteFile("app/config/RemoteBackup.ini", "[OPTION]\nBlock Timeout=45\n");
    params.LoadOptions();
    ASSERT_TRUE(params.SaveOptions());
    EXPECT_EQ(zelvo::ProfileReadInt(params.OptionsFilePath(), "OPTION", "Block Timeout", 0), 45);
}

TEST_F(SessionParamsTest, SaveOptionsCreatesTheConfigFolder) {
    params.SetFtSpeed(7);
    params.SetBackupPath("/tmp/b");
    ASSERT_TRUE(params.SaveOptions());
    EXPECT_EQ(
        zelvo::ProfileReadInt(Sandbox() / "app/config/RemoteBackup.ini", "OPTION", "FT Speed", 0),
        7);
}

TEST(SafeFolderName, MakesOneSafeComponent) {
    const std::pair<std::string, std::string> cases[] = {
        {"Lobby", "Lobby"},
        {"Gate Nord 2", "Gate Nord 2"},
        {"Kamera Süd", "Kamera Süd"},
        {".hidden", ".hidden"},
        {"a..b", "a..b"},
        {"", "_"},
        {".", "_"},
        {"..", "__"},
        {"../../etc", ".._.._etc"},
        {"/etc/passwd", "_etc_passwd"},
        {"a/b", "a_b"},
        {std::string("tab\there\nnl\x7f\0", 13), "tab_here_nl__"},  // NUL too
        // C1 controls (U+0085 NEL, U+009B CSI) become one '_' each; U+00A0 stays.
        {"a\u0085b\u009B2Jc\u00A0d", "a_b_2Jc\u00A0d"},
        {std::string(300, 'n'), std::string(255, 'n')},
        {std::string(254, 'n') + "ä", std::string(254, 'n')},  // no half character
    };
    for (const auto& [name, safe] : cases) {
        EXPECT_EQ(SafeFolderName(name), safe) << name;
        const std::filesystem::path joined =
            std::filesystem::path("/backup") / SafeFolderName(name);
        EXPECT_EQ(joined.parent_path(), "/backup") << name;
    }
}

TEST(JoinCommandArguments, JoinsAfterTheProgramName) {
    const char* argv[] = {"Ostrel", "/id:3/product:VADA", "/sdate:0"};
    EXPECT_EQ(JoinCommandArguments(3, argv), "/id:3/product:VADA /sdate:0");
    EXPECT_EQ(JoinCommandArguments(1, argv), "");
}

}  // namespace
}  // namespace zelvo::ostrel::test
