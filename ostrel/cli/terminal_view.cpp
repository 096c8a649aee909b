#include "terminal_view.h"

#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>

#include "ostrel_engine.h"
#include "zelvo/message_box_codes.h"
#include "zelvo/text_convert.h"

namespace ostrel::cli {
CTerminalView::CTerminalView(const CliOptions& options, QObject* parent)
    : QObject(parent), m_options(options) {
    m_drawBar = !options.quiet && ::isatty(STDERR_FILENO) == 1;
    m_watchdog.setSingleShot(true);
    m_watchdog.setInterval(options.timeoutSeconds * 1000);
    connect(&m_watchdog, &QTimer::timeout, this, &CTerminalView::OnNoProgress);
}

void CTerminalView::Run(COstrelEngine* engine) {
    m_engine = engine;
    m_engine->SetUiState(STATE_IDLE);
    m_phase = Phase::Searching;
    Alive();
    m_engine->OpenSession(m_engine->Address(), m_engine->Port(), m_engine->Channel());
}

void CTerminalView::Alive() {
    if (m_phase != Phase::Finished) m_watchdog.start();
}

void CTerminalView::SearchAlive() {
    // While files are sent, only bytes that reach a file count (SetProgress): a DVR that
    // keeps the engine busy without sending a usable block must not hold off the timeout.
    if (m_phase != Phase::Transferring) Alive();
}

void CTerminalView::ApplyControlStates(const ControlStates& states) {
    SearchAlive();
    switch (m_phase) {
        case Phase::Searching:
            // Back to idle before a transfer: no connection, no login, or a lost link.
            if (states.state == STATE_IDLE) Finish(EXIT_NO_DVR);
            break;
        case Phase::Transferring:
            if (states.state == STATE_IDLE || states.state == STATE_TRANSFER_ENDED ||
                states.state == STATE_QUEUE_EMPTY) {
                Finish(m_anyCanceled || states.state == STATE_IDLE ? EXIT_NOT_ALL_DONE
                                                                   : EXIT_ALL_DONE);
            }
            break;
        default:
            break;
    }
}

int CTerminalView::ShowMessage(int messageId, const std::string& text, const std::string&,
                               int flags) {
    ClearProgressLine();
    std::fprintf(stderr, "%s\n", zelvo::ReplaceControlCharacters(text, '?').c_str());
    std::fflush(stderr);
    if (messageId == MSG_UNCOMPLETED_FILE.key) return m_options.resumeAnswer;
    // Only a stop of our own asks 107: keep the ".tmp" file for a later run.
    if (messageId == MSG_TRANSFER_NOT_COMPLETED.key) return zelvo::IDYES;
    return (flags & 0xF) == zelvo::MB_OK ? zelvo::IDOK : zelvo::IDCANCEL;
}

void CTerminalView::ShowTransferList(const std::vector<TransferListItem>&) {
    SearchAlive();
}

void CTerminalView::SetControlText(int controlId, const std::string& text) {
    if (controlId == IDC_FILE_TEXT) {
        m_fileText = text;
        m_startPosition = -1;
        m_writtenPosition = 0;
        m_sinceFileStart.start();
    } else if (controlId == IDC_COUNTER_TEXT) {
        m_counterText = text;
    }
}

void CTerminalView::SetProgress(int64_t position, int64_t range) {
    if (position > m_writtenPosition) {
        m_writtenPosition = position;
        Alive();
    }
    m_position = position;
    m_range = range;
    if (m_startPosition < 0 && position > 0) {
        m_startPosition = position;  // a resumed file starts part-way
        m_sinceFileStart.start();
    }
    DrawProgress(false);
}

void CTerminalView::SearchFinished() {
    Alive();
    if (m_phase != Phase::Searching) return;
    bool ticked = false;
    for (const int32_t flag : m_engine->FileChecked()) ticked = ticked || flag == 1;
    if (!ticked) {
        std::fprintf(stderr, "ostrel-backup: the span holds no recording\n");
        Finish(EXIT_NO_DVR);
        return;
    }
    // Not from inside the engine's handler: the transfer starts from the event loop.
    QTimer::singleShot(0, this, &CTerminalView::StartTransfer);
}

void CTerminalView::StartTransfer() {
    if (m_phase != Phase::Searching) return;
    m_phase = Phase::Transferring;
    Alive();
    m_engine->OnTransfer();
    m_jobRows = m_engine->Rows();
}

void CTerminalView::FileEnded(FileOutcome outcome, const std::string& pathOrName) {
    Alive();
    ClearProgressLine();
    const char* word = outcome == FileOutcome::Completed ? "completed"
                       : outcome == FileOutcome::Existed ? "existed"
                                                         : "canceled";
    if (outcome == FileOutcome::Canceled) m_anyCanceled = true;
    std::printf("%s %s\n", word, zelvo::ReplaceControlCharacters(pathOrName, '?').c_str());
    std::fflush(stdout);
    ++m_nEnded;
}

void CTerminalView::OnNoProgress() {
    if (m_phase == Phase::Finished) return;
    ClearProgressLine();
    std::fprintf(stderr, "ostrel-backup: no progress for %d seconds, giving up\n",
                 m_options.timeoutSeconds);
    if (m_phase == Phase::Transferring) {
        m_engine->OnStop();  // keeps the ".tmp" file for a later run
        Finish(EXIT_NOT_ALL_DONE);
    } else {
        Finish(EXIT_NO_DVR);
    }
}

void CTerminalView::Interrupt() {
    if (m_phase == Phase::Finished) return;
    ClearProgressLine();
    std::fprintf(stderr, "ostrel-backup: interrupted\n");
    if (m_phase == Phase::Transferring && m_engine->UiState() == STATE_TRANSFERRING) {
        m_engine->OnStop();  // keeps the ".tmp" file for a later run
    }
    Finish(EXIT_NOT_ALL_DONE);
}

void CTerminalView::Finish(int status) {
    if (m_phase == Phase::Finished) return;
    const bool transferring = m_phase == Phase::Transferring;
    m_phase = Phase::Finished;
    m_watchdog.stop();
    ClearProgressLine();
    if (transferring) {
        for (size_t i = m_nEnded; i < m_jobRows.size(); ++i) {
            std::printf(
                "canceled %s\n",
                zelvo::ReplaceControlCharacters(m_engine->JobFileName(m_jobRows[i]), '?').c_str());
            status = EXIT_NOT_ALL_DONE;
        }
        std::fflush(stdout);
    }
    QCoreApplication::exit(status);
}

void CTerminalView::DrawProgress(bool force) {
    if (!m_drawBar || m_phase != Phase::Transferring) return;
    if (!force && m_sinceDraw.isValid() && m_sinceDraw.elapsed() < 100) return;
    m_sinceDraw.start();
    constexpr int kWidth = 30;
    const double fraction =
        m_range > 0 ? std::min(1.0, static_cast<double>(m_position) / static_cast<double>(m_range))
                    : 0.0;
    const int filled = static_cast<int>(fraction * kWidth);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kWidth - filled), '-');
    double rate = 0;
    const qint64 ms = m_sinceFileStart.isValid() ? m_sinceFileStart.elapsed() : 0;
    if (ms > 0 && m_startPosition >= 0) {
        rate = static_cast<double>(m_position - m_startPosition) * kDefaultBlockSize / 1024.0 /
               (static_cast<double>(ms) / 1000.0);
    }
    std::fprintf(stderr, "\r%s [%s] %s %.0f KB/s\x1b[K",
                 zelvo::ReplaceControlCharacters(m_fileText, '?').c_str(), bar.c_str(),
                 m_counterText.c_str(), rate);
    std::fflush(stderr);
    m_barShown = true;
}

void CTerminalView::ClearProgressLine() {
    if (!m_barShown) return;
    std::fprintf(stderr, "\r\x1b[K");
    std::fflush(stderr);
    m_barShown = false;
}

}  // namespace ostrel::cli
