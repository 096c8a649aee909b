#pragma once
// The engine's view for ostrel-backup: drives one headless backup run (connect, search,
// transfer of the ticked files) once for every day of the span and every channel asked
// for, one after the other, from the engine's events alone. It answers the questions
// from the options, prints each file's outcome, keeps the manifest and the progress bar,
// and decides the exit status from the cause that ended the run.

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli_options.h"
#include "exit_status.h"
#include "manifest.h"
#include "null_engine_view.h"
#include "run_output.h"
#include "run_plan.h"
#include "stderr_line.h"

namespace zelvo::ostrel {
class COstrelEngine;
}

namespace zelvo::ostrel::cli {

class CTerminalView final : public QObject, public NullEngineView {
    Q_OBJECT
  public:
    explicit CTerminalView(const CliOptions& options, QObject* parent = nullptr);

    // The command line of the run's first step (the options' span and channels applied
    // to the client command line).
    std::string FirstCommandLine();
    // Starts the session of the engine's parsed command line; the run ends with
    // QCoreApplication::exit(status).
    void Run(COstrelEngine* engine);

    void OnEvent(const EngineEvent& event) override;
    Answer Ask(const Question& question) override;
    // SIGHUP, SIGINT, SIGPIPE or SIGTERM: a running file is stopped with its ".tmp" file
    // kept, the manifest saved with the run marked interrupted, and the run ends with
    // ExitForSignal(signal).
    void Interrupt(int signal);

  private:
    enum class Phase { Starting, Searching, Transferring, Finished };

    void OnStateChanged(const StateChanged& changed);
    void OnSessionStarted(const SessionStarted& started);
    void OnSessionEnded(const SessionEnded& ended);
    void OnSearchEnded(const SearchEnded& ended);
    void OnJobStarted(const JobStarted& started);
    void OnJobEnded(const JobEnded& ended);
    void OnFileRequested(const FileRequested& file);
    void OnFileStarted(const FileStarted& file);
    void OnProgress(const Progress& progress);
    void OnFileEnded(const FileEnded& ended);
    Answer TakeFile(const Question& question);
    Answer ResumePartial(const Question& question);

    bool CheckChannels();
    void StartTransfer();
    void NextStep();
    // Stops a running file for a reason of our own (a timeout, a signal), keeping its
    // ".tmp" file, and ends the run.
    void StopFor(const std::string& why, int statusBeforeTransfer);
    // Ends the run with `status`; `cause` is what decided it (None for a run that ended as
    // planned), named on one line unless a file's line named it already.
    void Finish(int status, const EndCause& cause = {});
    void OnNoProgress();
    void Alive();
    void SearchAlive();
    void DrawProgress(bool force);
    void ClearProgressLine();
    void Error(const std::string& text) { Say(Priority::Error, text); }
    void Say(Priority priority, const std::string& text);
    std::string DvrFolder() const;
    // The cause with the reason of a stop of our own filled in.
    EndCause Completed(EndCause cause) const;
    const JobFile* JobFileOf(int row) const;
    CManifest* Manifest();
    void RecordFile(const FileEnded& ended, const std::string& sha256, bool copiedNow);
    void SaveManifest(bool final, int status);
    QJsonObject SummaryObject(int status, const EndCause& cause) const;
    void WriteMetrics(const QJsonObject& summary);

    CliOptions m_options;
    CRunOutput m_output;
    COstrelEngine* m_engine = nullptr;
    Phase m_phase = Phase::Starting;

    // The steps: every day piece of the span, and on each every channel.
    CommandLineValues m_values;
    std::vector<DayPiece> m_pieces;
    std::vector<int> m_channels;  // numbered from 1
    bool m_bChannelsChecked = false;
    std::size_t m_nStep = 0;
    bool m_bSwitching = false;  // our own hand-over of the next step closes the session

    // The session and the current step's job.
    int m_nChannelCount = 0;
    bool m_bDataConnected = false;  // the data link of the session connected
    bool m_bTransferStarted = false;
    std::vector<JobFile> m_jobFiles;
    std::vector<bool> m_jobFileEnded;
    size_t m_nEnded = 0;  // files of the step's job that ended
    bool m_anyCanceled = false;
    bool m_bDeclined = false;  // --dry-run declined the running file
    bool m_anyTicked = false;
    std::string m_stopReason;  // why we stopped the transfer ourselves
    int m_nSignal = 0;         // the signal that interrupted the run
    EndCause m_runCause;       // the first cause that made the run fail

    // Totals of the run.
    int m_nFilesDone = 0;
    int m_nCompleted = 0;
    int m_nExisted = 0;
    int m_nCanceled = 0;
    int64_t m_nBytesDone = 0;  // of files that ended, copied or existed
    int m_nDryFiles = 0;
    int64_t m_nDryBytes = 0;
    bool m_bManifestFailed = false;
    std::unique_ptr<CManifest> m_manifest;
    std::string m_runId;
    std::time_t m_runStarted = 0;
    QElapsedTimer m_runClock;

    QTimer m_watchdog;
    bool m_drawBar = false;
    bool m_barShown = false;
    QElapsedTimer m_sinceDraw;
    std::string m_fileText;
    int64_t m_nFileSize = 0;     // of the running file
    int64_t m_position = -1;     // its bytes on disk; -1 until its first figure
    int64_t m_writtenBytes = 0;  // the most of them seen
    // Rate over the last seconds: bytes and time of the sample it counts from.
    QElapsedTimer m_rateClock;
    int64_t m_rateBytes = 0;
    int64_t m_rateFrom = 0;
    double m_rate = 0;  // bytes per second
};

}  // namespace zelvo::ostrel::cli
