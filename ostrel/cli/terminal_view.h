#pragma once
// The engine's view for ostrel-backup: drives one headless backup run (connect, search,
// transfer of the ticked files) once for every day of the span and every channel asked
// for, one after the other, answers the questions from the options, prints each file's
// outcome, keeps the manifest and the progress bar, and decides the exit status.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <ctime>
#include <map>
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
#include "transfer_queue.h"

namespace ostrel {
class COstrelEngine;
}

namespace ostrel::cli {

class CTerminalView final : public QObject, public NullEngineView {
    Q_OBJECT
  public:
    explicit CTerminalView(const CliOptions& options, QObject* parent = nullptr);

    // The command line of the run's first step (the options' span and channels applied
    // to the client command line); "" after a usage error, which is then printed.
    std::string FirstCommandLine();
    // Starts the session of the engine's parsed command line; the run ends with
    // QCoreApplication::exit(status).
    void Run(COstrelEngine* engine);

    void ApplyControlStates(const ControlStates& states) override;
    int ShowMessage(int messageId, const std::string& text, const std::string& caption,
                    int flags) override;
    void ShowTransferList(const std::vector<TransferListItem>& items) override;
    void SetControlText(int controlId, const std::string& text) override;
    void SetProgress(int64_t position, int64_t range) override;
    void SearchFinished() override;
    bool FileInfoArrived(int64_t size) override;
    // SIGINT or SIGTERM: a running file is stopped with its ".tmp" file kept.
    void Interrupt();
    void FileEnded(FileOutcome outcome, const std::string& pathOrName) override;

  private:
    enum class Phase { Starting, Searching, Transferring, Finished };
    // Where a ticked file came from, for its manifest entry.
    struct Recorded {
        std::time_t start = 0;
        std::time_t end = 0;
    };

    bool CheckChannels();
    void StartTransfer();
    void NextStep();
    void Finish(int status);
    void OnNoProgress();
    void Alive();
    void SearchAlive();
    void DrawProgress(bool force);
    void ClearProgressLine();
    void Error(const std::string& text);
    std::string DvrFolder() const;
    // Why the running file was canceled: the last message, or what the folder says.
    std::string CancelReason() const;
    const _tagFtp_Param* CurrentRow() const;
    CManifest* Manifest();
    void RecordFile(const std::string& path, int64_t size, const std::string& sha256,
                    bool copiedNow);
    void SaveManifest(bool final, int status);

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

    std::vector<_tagFtp_Param> m_jobRows;  // rows of the current step's job
    std::map<int, Recorded> m_stepFiles;   // by file index, of the current step
    size_t m_nEnded = 0;  // files of the step's job that ended; the job runs them in row order
    bool m_anyCanceled = false;
    bool m_bDeclined = false;  // --dry-run declined the running file
    bool m_anyTicked = false;
    int m_nFailStatus = EXIT_NO_DVR;  // the status of a session that ends before a transfer
    std::string m_lastMessage;        // the last message text, the reason of a cancel

    // Totals of the run.
    int m_nFilesDone = 0;
    int64_t m_nBytesCopied = 0;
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
    int64_t m_nFileSize = 0;  // of the running file
    int64_t m_position = 0;
    int64_t m_writtenPosition = 0;  // furthest block position of the running file
    // Rate over the last seconds: bytes and time of the sample it counts from.
    QElapsedTimer m_rateClock;
    int64_t m_rateBytes = 0;
    int64_t m_rateFrom = 0;
    double m_rate = 0;  // bytes per second
};

}  // namespace ostrel::cli
