/*
 * Drives the real engine against a simulated DVR process inside a sandbox folder, with a recording
 * view in place of the window. SetUp points the environment at the sandbox; a test then starts the
 * simulator, passes its port to MakeEngine, and calls ConnectAndSearch before TransferAll. The
 * engine reports back through OnEvent and Ask, which store what they receive in the view. The
 * waiting helpers poll those stored values, taking a count before they start an action so that
 * older entries do not satisfy the wait.
 */
#include "engine_fixture.h"

#include <QProcess>
#include <algorithm>
#include <fstream>

namespace zelvo::ostrel::test {

// StateChanged and ControlsChanged both feed m_states, so the state checks see the two in order of
// arrival. An event of a type not handled below is kept in m_events only.
void RecordingView::OnEvent(const EngineEvent& event) {
    m_events.push_back(event);
    if (const auto* changed = std::get_if<StateChanged>(&event)) {
        m_states.push_back(changed->usable);
    } else if (const auto* controls = std::get_if<ControlsChanged>(&event)) {
        m_states.push_back(controls->usable);
    } else if (const auto* progress = std::get_if<Progress>(&event)) {
        m_lastProgress = *progress;
        m_progress = progress->position;
        m_progressRange = progress->range;
    } else if (std::holds_alternative<SearchEnded>(event)) {
        ++m_searches;
    } else if (const auto* ended = std::get_if<FileEnded>(&event)) {
        m_ended.push_back(*ended);
    }
}

// The question is recorded first, then the hook for its kind runs as if the box were still open,
// and only then is the answer chosen. A hook can therefore still influence which answer is given.
ostrel::Answer RecordingView::Ask(const Question& question) {
    m_messages.push_back(question);
    if (const auto open = m_whileOpen.find(question.kind); open != m_whileOpen.end()) {
        open->second();
    }
    // Indexing creates an empty queue for a kind that no test prepared, which then falls through
    // to the defaults below.
    auto& queue = m_answers[question.kind];
    if (!queue.empty()) {
        const ostrel::Answer answer = queue.front();
        queue.pop_front();
        return answer;
    }
    // Without a queued answer, the questions about partial files get Cancel, so an unexpected stop
    // question leaves a running transfer alone.
    switch (question.kind) {
        case QuestionKind::ResumePartial:
        case QuestionKind::KeepPartialOnStop:
            return ostrel::Answer::Cancel;
        case QuestionKind::TakeFile:
            return ostrel::Answer::Yes;
        default:
            return ostrel::Answer::Ok;
    }
}

bool RecordingView::SawMessage(QuestionKind kind) const {
    return std::any_of(m_messages.begin(), m_messages.end(),
                       [kind](const Question& m) { return m.kind == kind; });
}

bool RecordingView::SawState(int state) const {
    return std::any_of(m_states.begin(), m_states.end(),
                       [state](const ControlStates& s) { return s.state == state; });
}

// The base class comes first because the paths below need its sandbox. The variables must be set
// before any child process starts, since children inherit the environment at that moment.
void EngineTest::SetUp() {
    SandboxedTest::SetUp();
    m_appDir =
        std::make_unique<zelvo::test::ScopedEnv>("ZELVO_APP_DIR", (Sandbox() / "app").string());
    m_password = std::make_unique<zelvo::test::ScopedEnv>("DVRSIM_PASSWORD", kDvrPassword);
    std::filesystem::create_directories(Sandbox() / "app");
}

// The engine goes before the simulator, so its session is closed while the other end still exists.
// The environment and then the sandbox follow, in reverse order of SetUp.
void EngineTest::TearDown() {
    m_engine.reset();
    m_dvr.reset();
    m_password.reset();
    m_appDir.reset();
    SandboxedTest::TearDown();
}

// A failed ASSERT leaves only this helper, not the test that called it.
void EngineTest::StartDvr(const QStringList& arguments) {
    m_dvr = std::make_unique<zelvo::dvrsim::testing::DvrsimProcess>(arguments);
    ASSERT_TRUE(m_dvr->IsListening()) << m_dvr->ErrorText();
}

// The content is repeatable: the seed is channel * 7919 + duration, so channel 1 with duration 60
// starts from 7979 and its first byte is 0x0f. Day and start time are not part of the seed, so
// recordings that agree in channel and duration share their bytes up to the shorter size.
std::string EngineTest::RecordingBytes(const Recording& recording) {
    std::string bytes(recording.size, '\0');
    uint32_t state = static_cast<uint32_t>(recording.channel * 7919 + recording.duration);
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after very few
        // steps; the lowest byte has a period of at most 256.
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

// Must run before StartDvr, which takes the returned arguments.
QStringList EngineTest::ServeRecordings(const std::vector<Recording>& recordings) {
    const auto root = Sandbox() / "recordings";
    for (const Recording& r : recordings) {
        char channel[32];
        // The channel is decimal and the mask hexadecimal: channel 2 with mask 10 gives "02-0a".
        std::snprintf(channel, sizeof channel, "%02d-%02x", r.channel, r.modeMask);
        WriteFile(std::filesystem::path("recordings") / r.day / channel /
                      (r.start + "-" + std::to_string(r.duration) + ".avi"),
                  RecordingBytes(r));
    }
    return {"--recordings", QString::fromStdString(root.string())};
}

void EngineTest::MakeEngine(const std::string& commandLine, int port) {
    QProcess add;
    add.start(QString::fromStdString((zelvo::test::BinDir() / "zelvo-servers").string()),
              {"add", QString::number(kServerId), kServerName, "127.0.0.1", "admin"});
    ASSERT_TRUE(add.waitForStarted());
    // The password goes in through standard input, and closing the channel afterwards gives the
    // tool an end of input.
    add.write((std::string(kDvrPassword) + "\n").c_str());
    add.closeWriteChannel();
    ASSERT_TRUE(add.waitForFinished());
    ASSERT_EQ(add.exitCode(), 0) << add.readAllStandardError().toStdString();

    // Written before LoadOptions so that the backup path and port are in place when the engine
    // reads its settings.
    WriteFile("app/config/RemoteBackup.ini",
              "[OPTION]\nBackup Path=" + (Sandbox() / "backup").string() + "\n[PORT]\n" +
                  std::to_string(kServerId) + "=" + std::to_string(port) + "\n");
    m_engine = std::make_unique<COstrelEngine>(&m_view);
    m_engine->Params().LoadOptions();
    ASSERT_TRUE(m_engine->Params().OpenStore());
    m_engine->Params().LoadServers();
    // Parsed last, once options, store and servers are loaded; OpenSession is later given its
    // address, port and channel from Params().
    ASSERT_TRUE(m_engine->Params().ParseCommandLine(commandLine));
    m_engine->SetUiState(STATE_IDLE);
}

bool EngineTest::ConnectAndSearch() {
    // Taken before the session opens, so that a second call waits for a new search instead of
    // accepting an earlier one.
    const int searches = m_view.m_searches;
    m_engine->OpenSession(m_engine->Params().Address(), m_engine->Params().Port(),
                          m_engine->Params().Channel());
    if (zelvo::test::WaitFor([&] { return m_view.m_searches > searches; })) return true;
    // What the engine showed and what the DVR saw, for the failure message.
    for (const auto& m : m_view.m_messages)
        std::fprintf(stderr, "question %d: %s\n", static_cast<int>(m.kind), m.path.c_str());
    // There is no simulator when a test runs against a port where nothing listens.
    if (m_dvr) {
        for (const auto& line : m_dvr->LogLines()) std::fprintf(stderr, "dvr: %s\n", line.c_str());
    }
    return false;
}

bool EngineTest::TransferAll(std::chrono::milliseconds timeout) {
    // The search before a transfer already left STATE_FILES_LOADED in the list, which would end
    // the wait at once. With 5 states recorded, the scan starts at index 5.
    const size_t before = m_view.m_states.size();
    m_engine->OnTransfer();
    return zelvo::test::WaitFor(
        [&] {
            for (size_t i = before; i < m_view.m_states.size(); ++i) {
                const int s = m_view.m_states[i].state;
                // These states mean that the transfer is over, not that it succeeded; the outcome
                // of each file is in m_ended.
                if (s == STATE_TRANSFER_ENDED || s == STATE_QUEUE_EMPTY || s == STATE_IDLE ||
                    s == STATE_FILES_LOADED) {
                    return true;
                }
            }
            return false;
        },
        timeout);
}

// Gets the expected bytes from a separate simulator run with the same arguments plus --dump. A
// failed run gives an empty string, which looks the same as an empty file.
std::string EngineTest::DumpedFile(const QStringList& dvrArguments, const std::string& day,
                                   int channel, int index) const {
    QStringList arguments = dvrArguments;
    arguments << "--dump" << QString::fromStdString(day) << QString::number(channel)
              << QString::number(index);
    const auto run = zelvo::dvrsim::testing::RunDvrsim(arguments);
    return run.exitCode == 0 ? run.out.toStdString() : std::string();
}

}  // namespace zelvo::ostrel::test
