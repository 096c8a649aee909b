// Connecting, logging in and ending a session against the simulated DVR.

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "lang_texts.h"
#include "zelvo/message_box_codes.h"

namespace zelvo::ostrel::test {
namespace {

using zelvo::test::WaitFor;

// The span covers one whole day, 00:00:00 to 23:59:59 on 5 January 2026, on channel 0. The
// cancelled second start below uses another day and channel so that the two can be told apart.
constexpr char kDayCommand[] =
    "/id:3/product:DVR/sdate:20260105000000/edate:20260105235959/ch:0/evid:00";

class ConnectionTest : public EngineTest {};

// The failure falls between the two links: the data link comes up, then the control link is
// refused, and both the connected and the logged-in flag must be back at 0.
TEST_F(ConnectionTest, ClosedControlPortEndsInControlConnectionError) {
    StartDvr({"--fault", "close-control"});
    MakeEngine(kDayCommand, m_dvr->Port());
    m_engine->OpenSession(m_engine->Params().Address(), m_engine->Params().Port(),
                          m_engine->Params().Channel());
    ASSERT_TRUE(WaitFor([&] { return m_view.SawMessage(QuestionKind::ControlConnectionError); },
                        std::chrono::seconds(20)));
    // No second wait follows, so the engine must already be idle when the wait above returns with
    // the message recorded.
    EXPECT_EQ(m_engine->UiState(), STATE_IDLE);
    EXPECT_EQ(m_view.LastState(), STATE_IDLE);
    EXPECT_EQ(EngineProbe::m_bConnected(*m_engine), 0);
    EXPECT_EQ(EngineProbe::m_bLoggedIn(*m_engine), 0);
    EXPECT_TRUE(m_view.SawState(STATE_CONNECTED));  // the data link did connect
}

TEST_F(ConnectionTest, RefusedDataPortShowsConnectionFailedThenReconnects) {
    MakeEngine(kDayCommand, zelvo::test::FreeLoopbackPort());
    // A value is planted here so that the empty check below shows the engine cleared the name,
    // rather than that it was never set.
    m_view.m_connected = "stale";
    m_engine->OpenSession(m_engine->Params().Address(), m_engine->Params().Port(),
                          m_engine->Params().Channel());
    ASSERT_TRUE(WaitFor([&] { return m_view.SawMessage(QuestionKind::ConnectionFailed); }));
    EXPECT_EQ(m_view.LastState(), STATE_IDLE);
    EXPECT_TRUE(m_view.m_connected.empty());
    EXPECT_FALSE(m_view.SawState(STATE_CONNECTED));

    // The Connect command of the server tree tries again, with the port set meanwhile.
    StartDvr({});
    // Params still holds the refused port that MakeEngine loaded. The Port() check below therefore
    // shows that the reconnect picked up the port written here.
    WriteFile("app/config/RemoteBackup.ini",
              "[PORT]\n" + std::to_string(kServerId) + "=" + std::to_string(m_dvr->Port()) + "\n");
    // WM_RECONNECT is posted with both parameters 0, so the server to connect to has to come from
    // the view's selection.
    m_view.m_selectedServer = kServerName;
    m_engine->Window()->Post(WM_RECONNECT, 0, 0);
    // The refused attempt ended no search, so the count is exactly 1 once the reconnect has
    // worked.
    ASSERT_TRUE(WaitFor([&] { return m_view.m_searches == 1; }));
    EXPECT_EQ(m_engine->Params().Port(), m_dvr->Port());
    EXPECT_EQ(m_view.m_connected, kServerName);
    EXPECT_EQ(m_view.LastState(), STATE_FILES_LOADED);
}

// One simulated login: `kind` is passed to the simulator's --kind, and the other fields are what
// the engine must hold afterwards, with `modes` the number of search mode texts for that kind.
struct KindCase {
    const char* kind;
    int dvrKind;
    int wideMasks;
    size_t modes;
};

class LoginKindTest : public EngineTest, public ::testing::WithParamInterface<KindCase> {};

// For dvrKind 0 the command line says DVR, and for dvrKind 1 it says VADA, so an engine that
// trusted the command line would fail the DvrKind() check in all three cases.
TEST_P(LoginKindTest, LoginReplyDecidesKindModesAndLayout) {
    const KindCase c = GetParam();
    StartDvr({"--kind", c.kind});
    // The command line names the other product: the login reply wins.
    MakeEngine(c.dvrKind == 0 ? kDayCommand
                              : "/id:3/product:VADA/sdate:20260105000000/edate:20260105235959/"
                                "ch:0/evid:00",
               m_dvr->Port());
    ASSERT_TRUE(ConnectAndSearch());
    EXPECT_EQ(m_engine->Params().DvrKind(), c.dvrKind);
    EXPECT_EQ(EngineProbe::m_bWideMasks(*m_engine), c.wideMasks);
    EXPECT_EQ(m_view.m_modeKind, c.dvrKind);
    EXPECT_EQ(SearchModeTexts(m_view.m_modeKind, {}).size(), c.modes);
    EXPECT_EQ(EngineProbe::m_nChannelCount(*m_engine), 4);
    // The day list was read in the layout of the kind: three days, all marked.
    EXPECT_EQ(EngineProbe::m_listDays(*m_engine).size(), 3u);
    EXPECT_EQ(m_view.LastState(), STATE_FILES_LOADED);
    EXPECT_EQ(m_view.m_connected, kServerName);
}

// The two vada cases share kind 0 and 3 modes and differ only in the mask width, which shows that
// the width is taken from the login and not derived from the kind.
INSTANTIATE_TEST_SUITE_P(Kinds, LoginKindTest,
                         ::testing::Values(KindCase{"vada-wide", 0, 1, 3},
                                           KindCase{"vada-narrow", 0, 0, 3},
                                           KindCase{"dvr", 1, 0, 6}));

// Closing the window or a second start during a transfer asks first; Cancel keeps it all.
TEST_F(ConnectionTest, CancelledQuestionKeepsTheRunningTransfer) {
    // The transfer has to outlast both questions and then still advance by more than 3 positions,
    // so the file must not be so small that it ends earlier.
    StartDvr({"--file-size", "4M"});
    MakeEngine(kDayCommand, m_dvr->Port());
    m_engine->Params().SetFtSpeed(5);
    ASSERT_TRUE(ConnectAndSearch());
    m_engine->OnTransfer();
    ASSERT_TRUE(WaitFor([&] { return m_view.m_progress > 3; }));

    // Ask uses up one queued answer per question, so the close attempt and the second start each
    // get their own Cancel.
    m_view.Answer(QuestionKind::KeepPartialOnStop, Answer::Cancel);
    EXPECT_FALSE(m_engine->OnCloseButton());
    m_view.Answer(QuestionKind::KeepPartialOnStop, Answer::Cancel);
    const std::string other =
        "/id:3/product:DVR/sdate:20260106000000/edate:20260106235959/ch:1/evid:00";
    // The byte count includes the terminating zero, hence size() + 1. The structure only points at
    // `other`, which stays alive until the end of the test.
    zelvo::COPYDATASTRUCT data{0, static_cast<uint32_t>(other.size() + 1), other.c_str()};
    m_engine->Window()->Send(zelvo::WM_COPYDATA, 0, reinterpret_cast<zelvo::LPARAM>(&data));

    EXPECT_EQ(m_engine->UiState(), STATE_TRANSFERRING);
    EXPECT_EQ(EngineProbe::m_bConnected(*m_engine), 1);
    EXPECT_EQ(m_engine->Params().Channel(), 0);
    // An unchanged state alone could hide a stalled transfer, so the position must also move on
    // from here, and the simulator must have logged no stop.
    const int64_t before = m_view.m_progress;
    EXPECT_TRUE(WaitFor([&] { return m_view.m_progress > before + 3; }));
    EXPECT_EQ(m_dvr->LogLinesWith("TRANSFER stop").size(), 0u);
}

// With no transfer running, the close button returns true straight away. The speed is changed only
// in memory before that, so finding 7 in the options file shows that closing wrote it.
TEST_F(ConnectionTest, CloseButtonSavesTheOptions) {
    StartDvr({});
    MakeEngine(kDayCommand, m_dvr->Port());
    ASSERT_TRUE(ConnectAndSearch());
    m_engine->Params().SetFtSpeed(7);
    EXPECT_TRUE(m_engine->OnCloseButton());
    EXPECT_EQ(m_view.LastState(), STATE_IDLE);
    EXPECT_NE(zelvo::test::ReadFile(m_engine->Params().OptionsFilePath()).find("FT Speed=7"),
              std::string::npos);
    // The simulator logs on its own schedule, so the line is waited for instead of being looked up
    // once.
    EXPECT_TRUE(m_dvr->WaitForLogLine("data closed"));
}

}  // namespace
}  // namespace zelvo::ostrel::test
