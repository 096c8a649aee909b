#pragma once
// What the engine tests share: a view that records what the engine shows and answers
// its questions from a script, a sandbox with a seeded store and settings, and a
// simulated DVR on loopback.

#include <gtest/gtest.h>

#include <QStringList>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "dvrsim_process.h"
#include "engine_probe.h"
#include "engine_view.h"
#include "ostrel_engine.h"
#include "zelvo/test/sandbox.h"

namespace zelvo::ostrel::test {

inline constexpr int kServerId = 3;
inline constexpr char kServerName[] = "Lab DVR";
inline constexpr char kDvrPassword[] = "s3cret-pw";

class RecordingView final : public IEngineView {
  public:
    // Answers for the next questions of `kind`, in order; without one a question is
    // answered Ok (a notice), Yes (TakeFile) or Cancel.
    void Answer(QuestionKind kind, ostrel::Answer answer) { m_answers[kind].push_back(answer); }

    void OnEvent(const EngineEvent& event) override;
    ostrel::Answer Ask(const Question& question) override;
    void ShowTransferList(const std::vector<TransferListRow>& rows) override {
        m_lists.push_back(rows);
    }
    // An update changes the list last shown, as it does in the window.
    void UpdateTransferItem(int index, const TransferListRow& row) override {
        ++m_itemUpdates;
        if (!m_lists.empty() && index >= 0 && static_cast<size_t>(index) < m_lists.back().size())
            m_lists.back()[static_cast<size_t>(index)] = row;
        else
            ++m_badUpdates;
    }
    std::vector<int> SelectedTransferItems() const override { return m_selected; }
    void MarkServerConnected(const std::string& name) override { m_connected = name; }
    void MarkAllServersDisconnected() override { m_connected.clear(); }
    std::string SelectedServerName() const override { return m_selectedServer; }
    void FillSearchModes(int kind, int selected) override {
        m_modeKind = kind;
        m_modeSelected = selected;
    }
    void FocusCalendar() override {}
    void SetChannelTreeBusy(bool busy) override { m_busy = busy; }

    bool SawMessage(QuestionKind kind) const;
    int LastState() const { return m_states.empty() ? 0 : m_states.back().state; }
    bool SawState(int state) const;
    // The events of one type, in order.
    template <class E>
    std::vector<E> EventsOf() const {
        std::vector<E> found;
        for (const EngineEvent& event : m_events) {
            if (const E* e = std::get_if<E>(&event)) found.push_back(*e);
        }
        return found;
    }

    std::map<QuestionKind, std::deque<ostrel::Answer>> m_answers;
    // Runs while a question of that kind is open, before it is answered (a modal box runs
    // the message loop meanwhile).
    std::map<QuestionKind, std::function<void()>> m_whileOpen;
    std::vector<Question> m_messages;
    std::vector<EngineEvent> m_events;
    std::vector<ControlStates> m_states;  // of StateChanged and ControlsChanged
    std::vector<std::vector<TransferListRow>> m_lists;
    int m_itemUpdates = 0;
    int m_badUpdates = 0;  // updates of an item the list does not have
    std::vector<int> m_selected;
    Progress m_lastProgress;
    int64_t m_progress = 0;  // the position of the last Progress
    int64_t m_progressRange = 0;
    std::string m_connected;
    std::string m_selectedServer;
    int m_modeKind = -1;
    int m_modeSelected = -1;
    bool m_busy = false;
    int m_searches = 0;  // SearchEnded events
    std::vector<FileEnded> m_ended;
};

// A recording of the folder that dvrsim --recordings serves.
struct Recording {
    std::string day;  // YYYY-MM-DD
    int channel;
    unsigned modeMask;
    std::string start;  // HH_MM_SS
    int duration;
    size_t size;
};

class EngineTest : public zelvo::test::SandboxedTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts dvrsim with `arguments` (the password comes from the environment).
    void StartDvr(const QStringList& arguments);
    // Writes recordings under Sandbox()/recordings and returns the dvrsim arguments
    // that serve them.
    QStringList ServeRecordings(const std::vector<Recording>& recordings);
    // Content of a recording file: deterministic bytes of its size.
    static std::string RecordingBytes(const Recording& recording);

    // The store record of the DVR and the settings with its port, then an engine that
    // has read them and the command line, as the dialog does before it connects.
    void MakeEngine(const std::string& commandLine, int port);
    // Connects (OpenSession) and waits until the automatic search of the start day
    // finished.
    bool ConnectAndSearch();
    // TRANSFER and wait until the job ended (state 105, 106 or 100).
    bool TransferAll(std::chrono::milliseconds timeout = std::chrono::seconds(20));

    std::filesystem::path BackupFolder() const { return Sandbox() / "backup" / kServerName; }
    std::vector<std::string> DvrLog(std::string_view fragment) const {
        return m_dvr->LogLinesWith(fragment);
    }
    // The bytes that a transfer of the file yields, from dvrsim --dump.
    std::string DumpedFile(const QStringList& dvrArguments, const std::string& day, int channel,
                           int index) const;

    RecordingView m_view;
    std::unique_ptr<zelvo::dvrsim::testing::DvrsimProcess> m_dvr;
    std::unique_ptr<COstrelEngine> m_engine;
    std::unique_ptr<zelvo::test::ScopedEnv> m_appDir;
    std::unique_ptr<zelvo::test::ScopedEnv> m_password;
};

// The block numbers of dvrsim's BLOCK_REQUEST log lines (DvrLog("BLOCK_REQUEST")), in order.
inline std::vector<int> RequestedBlocks(const std::vector<std::string>& lines) {
    std::vector<int> blocks;
    for (const std::string& line : lines) {
        const auto at = line.find("block=");
        if (at != std::string::npos) blocks.push_back(std::atoi(line.c_str() + at + 6));
    }
    return blocks;
}

}  // namespace zelvo::ostrel::test
