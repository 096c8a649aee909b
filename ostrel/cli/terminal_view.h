#pragma once
// The engine's view for ostrel-backup: drives one headless backup run (connect, search
// of the start day, transfer of the ticked files), answers the questions from the
// options, prints one line per file and a progress bar, and decides the exit status.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <string>
#include <vector>

#include "cli_options.h"
#include "null_engine_view.h"
#include "transfer_queue.h"

namespace ostrel {
class COstrelEngine;
}

namespace ostrel::cli {

inline constexpr int EXIT_ALL_DONE = 0;
inline constexpr int EXIT_NOT_ALL_DONE = 1;
inline constexpr int EXIT_USAGE = 2;
inline constexpr int EXIT_NO_DVR = 3;

class CTerminalView final : public QObject, public NullEngineView {
    Q_OBJECT
  public:
    explicit CTerminalView(const CliOptions& options, QObject* parent = nullptr);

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
    // SIGINT or SIGTERM: a running file is stopped with its ".tmp" file kept.
    void Interrupt();
    void FileEnded(FileOutcome outcome, const std::string& pathOrName) override;

  private:
    enum class Phase { Starting, Searching, Transferring, Finished };

    void StartTransfer();
    void Finish(int status);
    void OnNoProgress();
    void Alive();
    void SearchAlive();
    void DrawProgress(bool force);
    void ClearProgressLine();

    CliOptions m_options;
    COstrelEngine* m_engine = nullptr;
    Phase m_phase = Phase::Starting;
    std::vector<_tagFtp_Param> m_jobRows;
    size_t m_nEnded = 0;  // files of the job that ended; the job runs them in row order
    bool m_anyCanceled = false;
    QTimer m_watchdog;
    bool m_drawBar = false;
    bool m_barShown = false;
    QElapsedTimer m_sinceDraw;
    QElapsedTimer m_sinceFileStart;
    std::string m_fileText;
    std::string m_counterText;
    int64_t m_position = 0;
    int64_t m_range = 0;
    int64_t m_startPosition = -1;
    int64_t m_writtenPosition = 0;  // furthest block position of the running file
};

}  // namespace ostrel::cli
