#include "terminal_view.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "connect_error.h"
#include "file_digest.h"
#include "ostrel_engine.h"
#include "zelvo/message_box_codes.h"
#include "zelvo/text_convert.h"

namespace ostrel::cli {
namespace {

QString IsoLocal(std::time_t time) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(time);
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

QString IsoUtcNow() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

std::string FileNameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

int64_t SizeOf(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? -1 : static_cast<int64_t>(size);
}

std::string HashOf(const std::string& path, int64_t size) {
    CFileDigest digest;
    if (size < 0 || !digest.Begin(path, size)) return {};
    return digest.Finish();
}

std::string Megabytes(int64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

std::string Duration(double seconds) {
    const long long s = std::llround(seconds);
    char text[32];
    if (s >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    }
    return text;
}

}  // namespace

CTerminalView::CTerminalView(const CliOptions& options, QObject* parent)
    : QObject(parent), m_options(options), m_output(options.json) {
    m_drawBar = !options.quiet && ::isatty(STDERR_FILENO) == 1;
    m_watchdog.setSingleShot(true);
    m_watchdog.setInterval(options.timeoutSeconds * 1000);
    connect(&m_watchdog, &QTimer::timeout, this, &CTerminalView::OnNoProgress);
    m_runStarted = std::time(nullptr);
    m_runId = QDateTime::currentDateTimeUtc().toString("yyyyMMddTHHmmssZ").toStdString() + "-" +
              std::to_string(::getpid());
    m_runClock.start();
}

std::string CTerminalView::FirstCommandLine() {
    SplitCommandLine(m_options.commandLine, &m_values);
    std::time_t start = 0;
    std::time_t end = 0;
    if (m_options.lastDays >= 0) {
        end = std::time(nullptr);
        start = DaysBack(end, m_options.lastDays);
    } else {
        start = LocalTimeFromStamp(m_values.sdate);
        end = LocalTimeFromStamp(m_values.edate);
    }
    m_pieces = SplitSpanByDay(start, end);
    if (m_pieces.empty()) m_pieces = {{start, end}};  // the search decides, as for one day
    if (m_options.allChannels) {
        m_channels = {1};  // the rest once the login told the channel count
    } else if (!m_options.channels.empty()) {
        m_channels = m_options.channels;
    } else {
        m_channels = {std::atoi(m_values.ch.c_str()) + 1};
    }
    // One day and the command line's own channel: the command line goes as it is.
    if (m_pieces.size() == 1 && m_options.channels.empty() && !m_options.allChannels &&
        m_options.lastDays < 0) {
        return m_options.commandLine;
    }
    return StepCommandLine(m_values, m_pieces.front(), m_channels.front());
}

void CTerminalView::Run(COstrelEngine* engine) {
    m_engine = engine;
    m_engine->SetFileDigest(m_options.manifest && !m_options.dryRun);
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

void CTerminalView::Error(const std::string& text) {
    ClearProgressLine();
    std::fprintf(stderr, "ostrel-backup: %s\n", zelvo::ReplaceControlCharacters(text, '?').c_str());
    std::fflush(stderr);
}

std::string CTerminalView::DvrFolder() const {
    return m_engine->BackupPath() + "/" + SafeFolderName(m_engine->ServerName());
}

const _tagFtp_Param* CTerminalView::CurrentRow() const {
    return m_nEnded < m_jobRows.size() ? &m_jobRows[m_nEnded] : nullptr;
}

bool CTerminalView::CheckChannels() {
    m_bChannelsChecked = true;
    const int count = m_engine->ChannelCount();
    if (m_options.allChannels) {
        m_channels.clear();
        for (int c = 1; c <= count; ++c) m_channels.push_back(c);
        if (!m_channels.empty()) return true;
    }
    for (const int channel : m_channels) {
        if (channel >= 1 && channel <= count) continue;
        Error("channel " + std::to_string(channel) +
              " is not one of the DVR's: " + m_engine->ServerName() + " has " +
              std::to_string(count) + " channel" + (count == 1 ? "" : "s"));
        Finish(EXIT_USAGE);
        return false;
    }
    return true;
}

void CTerminalView::ApplyControlStates(const ControlStates& states) {
    SearchAlive();
    switch (m_phase) {
        case Phase::Searching:
            // Back to idle before a transfer: no connection, no login, or a lost link.
            if (states.state == STATE_IDLE && !m_bSwitching) Finish(m_nFailStatus);
            if (states.state == STATE_DAYS_LOADED && !m_bChannelsChecked) CheckChannels();
            break;
        case Phase::Transferring:
            if (states.state == STATE_IDLE) {
                Finish(EXIT_NOT_ALL_DONE);
            } else if (states.state == STATE_TRANSFER_ENDED || states.state == STATE_QUEUE_EMPTY) {
                // Not from inside the engine's handler: the next step starts from the loop.
                QTimer::singleShot(0, this, &CTerminalView::NextStep);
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
    m_lastMessage = text;
    const std::string& host = m_engine ? m_engine->Address() : std::string();
    const int port = m_engine ? m_engine->Port() : 0;
    if (messageId == MSG_CONNECTION_FAILED.key) {
        Error(ConnectErrorText(host, port + 2, m_engine->DataConnectError()));
        m_nFailStatus = EXIT_NO_DVR;
    } else if (messageId == MSG_ID_PLAIN && text == CONTROL_CONNECTION_ERROR_TEXT && m_engine) {
        if (m_engine->ControlLinkConnected()) {
            const SERVER_RECORD* record =
                m_engine->FindServer(0, m_engine->ServerName(), FIND_BY_NAME);
            Error(host + ":" + std::to_string(port) + " did not accept the login of user \"" +
                  (record ? record->szUser : "") + "\" (no reply within 10 seconds)");
            m_nFailStatus = EXIT_LOGIN_REFUSED;
        } else {
            Error(host + ":" + std::to_string(port) + " (control link) did not connect");
            m_nFailStatus = EXIT_NO_DVR;
        }
    }
    if (messageId == MSG_UNCOMPLETED_FILE.key) return m_options.resumeAnswer;
    // Only a stop of our own asks 107: keep the ".tmp" file for a later run.
    if (messageId == MSG_TRANSFER_NOT_COMPLETED.key) return zelvo::IDYES;
    return (flags & 0xF) == zelvo::MB_OK ? zelvo::IDOK : zelvo::IDCANCEL;
}

void CTerminalView::ShowTransferList(const std::vector<TransferListItem>&) {
    SearchAlive();
}

void CTerminalView::SetControlText(int controlId, const std::string& text) {
    if (controlId == IDC_FILE_TEXT && !text.empty()) {
        m_fileText = text;
        m_lastMessage.clear();
        m_nFileSize = 0;
        m_position = -1;
        m_writtenPosition = 0;
    }
}

void CTerminalView::SetProgress(int64_t position, int64_t range) {
    if (position > m_writtenPosition) {
        m_writtenPosition = position;
        Alive();
    }
    (void)range;
    if (position <= 0) return;
    // The next block's number: the blocks before it are in the file.
    const int64_t bytes = std::min<int64_t>((position - 1) * kDefaultBlockSize, m_nFileSize);
    // The first figure of a file may hold a resumed file's kept part: the rate counts
    // from there, so it never jumps and never goes below zero.
    if (m_position >= 0 && bytes > m_position) m_rateBytes += bytes - m_position;
    m_position = bytes;
    DrawProgress(false);
}

void CTerminalView::SearchFinished() {
    Alive();
    if (m_phase != Phase::Searching) return;
    const int channel = m_engine->Channel() + 1;
    m_stepFiles.clear();
    for (size_t i = 0; i < m_engine->FileKeys().size() && i < m_engine->FileChecked().size(); ++i) {
        if (m_engine->FileChecked()[i] != 1) continue;
        const std::string& key = m_engine->FileKeys()[i];
        const auto hash = key.find('#');
        const auto dash = key.find('-', hash == std::string::npos ? 0 : hash);
        if (hash == std::string::npos || dash == std::string::npos) continue;
        if (std::atoi(key.c_str() + hash + 1) != channel) continue;
        const int index = std::atoi(key.c_str() + dash + 1);
        Recorded recorded;
        if (index >= 0 && static_cast<size_t>(index) < m_engine->ListedFiles().size()) {
            const FileRecord& file = m_engine->ListedFiles()[static_cast<size_t>(index)];
            recorded = {file.start, file.start + static_cast<std::time_t>(file.duration)};
        }
        m_stepFiles[index] = recorded;
    }
    if (m_stepFiles.empty()) {
        QTimer::singleShot(0, this, &CTerminalView::NextStep);
        return;
    }
    if (!m_anyTicked && !m_options.dryRun) {
        const std::string folder = DvrFolder();
        if (!EnsureFolder(folder) || ::access(folder.c_str(), W_OK) != 0) {
            Error("the backup folder " + folder + " cannot be written: " + std::strerror(errno));
        }
    }
    m_anyTicked = true;
    // Not from inside the engine's handler: the transfer starts from the event loop.
    QTimer::singleShot(0, this, &CTerminalView::StartTransfer);
}

void CTerminalView::StartTransfer() {
    if (m_phase != Phase::Searching) return;
    m_phase = Phase::Transferring;
    Alive();
    m_jobRows.clear();
    m_nEnded = 0;
    m_engine->OnTransfer();
    m_jobRows = m_engine->Rows();
}

void CTerminalView::NextStep() {
    if (m_phase == Phase::Finished) return;
    ++m_nStep;
    if (m_nStep >= m_pieces.size() * m_channels.size()) {
        Finish(m_anyCanceled ? EXIT_NOT_ALL_DONE : m_anyTicked ? EXIT_ALL_DONE : EXIT_NO_RECORDING);
        return;
    }
    m_phase = Phase::Searching;
    m_jobRows.clear();
    m_nEnded = 0;
    const DayPiece& piece = m_pieces[m_nStep / m_channels.size()];
    const int channel = m_channels[m_nStep % m_channels.size()];
    // The same hand-over as a second start of the window: the session is closed and opened
    // again for the step's day and channel.
    m_bSwitching = true;
    m_engine->OnCopyData(StepCommandLine(m_values, piece, channel));
    m_bSwitching = false;
}

bool CTerminalView::FileInfoArrived(int64_t size) {
    Alive();
    m_nFileSize = size;
    if (!m_options.dryRun) return true;
    const _tagFtp_Param* row = CurrentRow();
    if (!row) return false;
    const std::string path = DvrFolder() + "/" + m_engine->JobFileName(*row);
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return true;  // the engine reports it "existed"
    m_output.WouldCopy(path, size);
    m_bDeclined = true;
    ++m_nDryFiles;
    m_nDryBytes += size;
    return false;
}

CManifest* CTerminalView::Manifest() {
    if (!m_options.manifest || m_options.dryRun) return nullptr;
    if (!m_manifest) {
        m_manifest = std::make_unique<CManifest>(DvrFolder());
        std::string error;
        if (!m_manifest->Load(&error)) {
            Error(error);
            m_bManifestFailed = true;
        }
    }
    return m_manifest.get();
}

void CTerminalView::RecordFile(const std::string& path, int64_t size, const std::string& sha256,
                               bool copiedNow) {
    CManifest* manifest = Manifest();
    if (!manifest) return;
    const _tagFtp_Param* row = CurrentRow();
    QJsonObject entry{{"file", QString::fromStdString(FileNameOf(path))},
                      {"dvr", QString::fromStdString(m_engine->ServerName())},
                      {"recordId", m_engine->ServerId()},
                      {"address", QString::fromStdString(m_engine->Address())},
                      {"size", static_cast<double>(size)},
                      {"sha256", QString::fromStdString(sha256)},
                      {"toolVersion", QString::fromStdString(VersionText())}};
    entry.insert(copiedNow ? "copied" : "hashed", IsoUtcNow());
    if (row) {
        entry.insert("channel", row->nChannel);
        entry.insert("fileIndex", row->nFileIndex);
        if (const auto it = m_stepFiles.find(row->nFileIndex);
            it != m_stepFiles.end() && it->second.start != 0) {
            entry.insert("start", IsoLocal(it->second.start));
            entry.insert("end", IsoLocal(it->second.end));
        }
    }
    manifest->PutFile(entry);
    SaveManifest(false, -1);
}

void CTerminalView::SaveManifest(bool final, int status) {
    if (!m_options.manifest || m_options.dryRun || !m_engine) return;
    // A run that never reached the folder leaves no trace in it.
    std::error_code ec;
    if (!m_manifest &&
        (!final || !m_anyTicked || !std::filesystem::is_directory(DvrFolder(), ec))) {
        return;
    }
    CManifest* manifest = Manifest();
    if (!manifest) return;
    QJsonArray channels;
    for (const int c : m_channels) channels.append(c);
    QJsonArray arguments;
    for (const std::string& a : m_options.arguments) arguments.append(QString::fromStdString(a));
    QJsonObject run{
        {"run", QString::fromStdString(m_runId)},
        {"tool", "ostrel-backup"},
        {"toolVersion", QString::fromStdString(VersionText())},
        {"started", QDateTime::fromSecsSinceEpoch(m_runStarted, Qt::UTC).toString(Qt::ISODate)},
        {"dvr", QString::fromStdString(m_engine->ServerName())},
        {"recordId", m_engine->ServerId()},
        {"address", QString::fromStdString(m_engine->Address())},
        {"span", QJsonObject{{"start", IsoLocal(m_pieces.front().start)},
                             {"end", IsoLocal(m_pieces.back().end)}}},
        {"channels", channels},
        {"options", arguments}};
    if (final) {
        run.insert("ended", IsoUtcNow());
        run.insert("result", QJsonObject{{"exit", status},
                                         {"meaning", ExitMeaning(status)},
                                         {"files", m_nFilesDone},
                                         {"bytes", static_cast<double>(m_nBytesDone)}});
    } else {
        run.insert("result", "running");
    }
    manifest->SetRun(run);
    std::string error;
    if (!(final ? manifest->Save(&error) : manifest->SaveDue(&error))) {
        if (!m_bManifestFailed) Error("the manifest was not written: " + error);
        m_bManifestFailed = true;
    }
}

void CTerminalView::FileEnded(FileOutcome outcome, const std::string& pathOrName) {
    Alive();
    ClearProgressLine();
    if (std::exchange(m_bDeclined, false) && outcome == FileOutcome::Canceled) {
        ++m_nEnded;
        return;
    }
    if (outcome == FileOutcome::Completed) {
        const int64_t size = SizeOf(pathOrName);
        const std::string sha = m_engine->CompletedFileDigest();
        if (m_options.manifest && sha.empty()) {
            Error(pathOrName + ": its SHA-256 could not be made while it was written");
            m_bManifestFailed = true;
        }
        m_output.Completed(pathOrName, size, sha);
        RecordFile(pathOrName, size, sha, true);
        ++m_nFilesDone;
        m_nBytesDone += std::max<int64_t>(size, 0);
    } else if (outcome == FileOutcome::Existed) {
        const int64_t size = SizeOf(pathOrName);
        std::string sha;
        if (m_options.manifest && !m_options.dryRun) {
            sha = HashOf(pathOrName, size);
            CManifest* manifest = Manifest();
            const QJsonObject entry =
                manifest ? manifest->FileEntry(FileNameOf(pathOrName)) : QJsonObject{};
            const std::string listed = entry.value("sha256").toString().toStdString();
            if (sha.empty()) {
                Error(pathOrName + ": cannot be read to check it: " + std::strerror(errno));
                m_anyCanceled = true;
            } else if (!listed.empty() && listed != sha) {
                Error(pathOrName + " differs from its manifest entry: SHA-256 " + sha +
                      ", manifest " + listed);
                m_anyCanceled = true;
            } else if (listed.empty()) {
                RecordFile(pathOrName, size, sha, false);
            }
        }
        m_output.Existed(pathOrName, size, sha);
        ++m_nFilesDone;
        m_nBytesDone += std::max<int64_t>(size, 0);
    } else {
        m_anyCanceled = true;
        const std::string reason = CancelReason();
        Error(pathOrName + " canceled: " + reason);
        m_output.Canceled(pathOrName, reason);
    }
    m_position = -1;
    ++m_nEnded;
}

std::string CTerminalView::CancelReason() const {
    if (!m_lastMessage.empty()) {
        // A message box text may span lines; a reason is one line of the output.
        std::string reason = m_lastMessage;
        std::replace(reason.begin(), reason.end(), '\n', ' ');
        return reason;
    }
    // No question or message came with it: the engine could not make the file.
    const std::string folder = DvrFolder();
    if (::access(folder.c_str(), W_OK) != 0) {
        return "the backup folder " + folder + " cannot be written: " + std::strerror(errno);
    }
    return "its file could not be written in " + folder +
           " (the report file ROZevado.txt says why)";
}

void CTerminalView::OnNoProgress() {
    if (m_phase == Phase::Finished) return;
    ClearProgressLine();
    std::fprintf(stderr, "ostrel-backup: no progress for %d seconds, giving up\n",
                 m_options.timeoutSeconds);
    m_lastMessage = "no progress for " + std::to_string(m_options.timeoutSeconds) + " seconds";
    if (m_phase == Phase::Transferring) {
        m_engine->OnStop();  // keeps the ".tmp" file for a later run
        Finish(EXIT_NOT_ALL_DONE);
    } else {
        Finish(m_nFailStatus);
    }
}

void CTerminalView::Interrupt() {
    if (m_phase == Phase::Finished) return;
    ClearProgressLine();
    std::fprintf(stderr, "ostrel-backup: interrupted\n");
    m_lastMessage = "interrupted";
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
        const std::string reason = m_lastMessage.empty() ? "not started" : m_lastMessage;
        for (size_t i = m_nEnded; i < m_jobRows.size(); ++i) {
            m_output.Canceled(m_engine->JobFileName(m_jobRows[i]), reason);
            status = EXIT_NOT_ALL_DONE;
        }
    }
    if (m_options.dryRun && (status == EXIT_ALL_DONE || status == EXIT_NO_RECORDING)) {
        m_output.DryRunTotal(m_nDryFiles, m_nDryBytes);
    }
    if (status == EXIT_ALL_DONE && m_bManifestFailed) status = EXIT_NOT_ALL_DONE;
    SaveManifest(true, status);
    if (status == EXIT_ALL_DONE && m_bManifestFailed) status = EXIT_NOT_ALL_DONE;
    // A dry run sums up what it would copy.
    m_output.Summary(m_options.dryRun ? m_nDryFiles : m_nFilesDone,
                     m_options.dryRun ? m_nDryBytes : m_nBytesDone,
                     static_cast<double>(m_runClock.elapsed()) / 1000.0, status);
    QCoreApplication::exit(status);
}

void CTerminalView::DrawProgress(bool force) {
    if (!m_drawBar || m_phase != Phase::Transferring) return;
    if (!force && m_sinceDraw.isValid() && m_sinceDraw.elapsed() < 100) return;
    m_sinceDraw.start();
    // The rate over the last two seconds or more: a fresh sample every two seconds.
    if (!m_rateClock.isValid()) {
        m_rateClock.start();
        m_rateFrom = m_rateBytes;
    } else if (m_rateClock.elapsed() >= 2000) {
        const int64_t moved = m_rateBytes - m_rateFrom;
        m_rate = moved > 0 ? static_cast<double>(moved) * 1000.0 /
                                 static_cast<double>(m_rateClock.elapsed())
                           : 0.0;
        m_rateClock.start();
        m_rateFrom = m_rateBytes;
    }
    constexpr int kWidth = 24;
    const double fraction =
        m_nFileSize > 0
            ? std::min(1.0, static_cast<double>(m_position) / static_cast<double>(m_nFileSize))
            : 0.0;
    const int filled = static_cast<int>(fraction * kWidth);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kWidth - filled), '-');
    // The job's bytes: the files that ended, this one, and the ones still waiting at
    // the mean size seen so far (sizes are known only once a file starts).
    const int64_t done = m_nBytesDone + std::max<int64_t>(m_position, 0);
    const size_t waiting = m_jobRows.size() > m_nEnded + 1 ? m_jobRows.size() - m_nEnded - 1 : 0;
    const int64_t mean = (m_nBytesDone + m_nFileSize) / static_cast<int64_t>(m_nFilesDone + 1);
    const int64_t total = m_nBytesDone + m_nFileSize + mean * static_cast<int64_t>(waiting);
    std::string left = "--:--";
    if (m_rate > 0) left = Duration(static_cast<double>(total - done) / m_rate);
    std::string step;
    if (m_pieces.size() * m_channels.size() > 1) {
        step = " step " + std::to_string(m_nStep + 1) + "/" +
               std::to_string(m_pieces.size() * m_channels.size());
    }
    std::fprintf(stderr, "\r%s [%s] file %zu/%zu%s %s/%s%s MB %.0f KB/s %s left\x1b[K",
                 zelvo::ReplaceControlCharacters(m_fileText, '?').c_str(), bar.c_str(),
                 m_nEnded + 1, m_jobRows.size(), step.c_str(), Megabytes(done).c_str(),
                 waiting > 0 ? "~" : "", Megabytes(total).c_str(), m_rate / 1024.0, left.c_str());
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
