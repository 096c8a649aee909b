/*
 * Drives a backup run from the engine's events and reports it on standard output, standard error,
 * the manifest, the summary and the metrics. FirstCommandLine lays out the steps, Run opens the
 * session, and then each step goes from search to transfer and on to NextStep, which hands the
 * engine the next day and channel. The phase decides which events and queued calls still count.
 * Finish is the one way out: the first call settles the exit status, and whatever arrives later
 * finds the phase Finished. A watchdog, restarted by signs of life, ends a run that stands still.
 */
#include "terminal_view.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <type_traits>
#include <utility>
#include <variant>

#include "cause_text.h"
#include "file_digest.h"
#include "metrics.h"
#include "ostrel_engine.h"
#include "zelvo/text_convert.h"

namespace zelvo::ostrel::cli {
namespace {

// How long after the engine's block timeout the run's own timeout may end the run.
constexpr int kStallNoticeSeconds = 5;

// Fixing the offset makes the ISO text carry it, such as "+02:00"; a plain local QDateTime is
// written without one, and the hour repeated in autumn would be ambiguous.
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

// -1 stands for a size that could not be read. HashOf refuses it, and OnFileEnded clamps it to 0
// before adding it to the totals.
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
    // Rounding comes before the split into fields, so 59.7 seconds shows as "1:00" and not "0:60";
    // 3725 seconds shows as "1:02:05".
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
    // A stalled file meets the engine's own bound of the same length first (it is checked
    // at the pacer's repeats), so that the run goes on with the next file; this one ends
    // a run that nothing moves at all.
    m_watchdog.setInterval((options.timeoutSeconds + kStallNoticeSeconds) * 1000);
    connect(&m_watchdog, &QTimer::timeout, this, &CTerminalView::OnNoProgress);
    m_runStarted = std::time(nullptr);
    // The process id keeps apart two runs that start within the same second; CloseStaleRuns is
    // given this id along with the manifest.
    m_runId = QDateTime::currentDateTimeUtc().toString("yyyyMMddTHHmmssZ").toStdString() + "-" +
              std::to_string(::getpid());
    m_runClock.start();
}

// Sets up the values, day pieces and channels that later steps are built from, and returns the
// command line of step 0. It has to come before Run, since the event handlers read these lists.
// With lastDays 1 on 2 March at 14:30 the span starts on 1 March at 00:00:00 and makes two pieces.
std::string CTerminalView::FirstCommandLine() {
    SplitCommandLine(m_options.commandLine, &m_values);
    SpanStamp start;
    SpanStamp end;
    if (m_options.lastDays >= 0) {
        const std::time_t now = std::time(nullptr);
        end = LocalSpanStamp(now);
        start = DaysBack(now, m_options.lastDays);
    } else {
        start = ReadSpanStamp(m_values.sdate);
        end = ReadSpanStamp(m_values.edate);
    }
    m_pieces = SplitSpanByDay(start, end);
    // Later code takes front() and back() of the pieces, so a reversed span is kept as one piece
    // and the list stays filled.
    if (m_pieces.empty()) m_pieces = {{start, end}};  // the search decides, as for one day
    if (m_options.allChannels) {
        m_channels = {1};  // the rest once the login told the channel count
    } else if (!m_options.channels.empty()) {
        m_channels = m_options.channels;
    } else {
        // The inverse of the subtraction in StepCommandLine: "/ch:0" is channel 1. Text that atoi
        // cannot read counts as 0 and so gives channel 1 too.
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
    // Digests serve the manifest alone, and a dry run writes no manifest.
    m_engine->SetFileDigest(m_options.manifest && !m_options.dryRun);
    m_engine->SetUiState(STATE_IDLE);
    // The phase and the watchdog are set before OpenSession, because events may come from inside
    // that call and connecting must be bounded in time as well.
    m_phase = Phase::Searching;
    Alive();
    m_engine->OpenSession(m_engine->Params().Address(), m_engine->Params().Port(),
                          m_engine->Params().Channel());
}

void CTerminalView::Alive() {
    // Starting a running timer begins its interval anew, so each call grants the full timeout
    // again. After Finish the timer stays stopped.
    if (m_phase != Phase::Finished) m_watchdog.start();
}

void CTerminalView::SearchAlive() {
    // While files are sent, only bytes that reach a file count (Progress): a DVR that
    // keeps the engine busy without sending a usable block must not hold off the timeout.
    if (m_phase != Phase::Transferring) Alive();
}

// The progress bar has no newline at its end, so it must be wiped first or the message would be
// appended to it. Control characters become '?' because names and paths from elsewhere end up in
// these lines.
void CTerminalView::Say(Priority priority, const std::string& text) {
    ClearProgressLine();
    StderrLine(priority, "ostrel-backup: " + zelvo::ReplaceControlCharacters(text, '?'));
}

std::string CTerminalView::DvrFolder() const {
    return m_engine->Params().BackupPath() + "/" + SafeFolderName(m_engine->Params().ServerName());
}

// Gives the job's entry for a row, or null before the job has started, for a row out of range, or
// when the entry carries another row number. The pointer goes into m_jobFiles and is void once the
// next step clears that list.
const JobFile* CTerminalView::JobFileOf(int row) const {
    // The job lists its files in row order, row i at i.
    if (row < 0 || static_cast<size_t>(row) >= m_jobFiles.size()) return nullptr;
    const JobFile& file = m_jobFiles[static_cast<size_t>(row)];
    return file.row == row ? &file : nullptr;
}

// The engine may report a stop without saying why. StopFor stores its reason before it calls
// OnStop, so the file and session events that result can be given that reason here.
EndCause CTerminalView::Completed(EndCause cause) const {
    if (cause.kind == EndKind::StoppedByUser && cause.detail.empty()) cause.detail = m_stopReason;
    return cause;
}

void CTerminalView::OnEvent(const EngineEvent& event) {
    std::visit(
        [this](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, StateChanged>) {
                OnStateChanged(e);
            } else if constexpr (std::is_same_v<E, SessionStarted>) {
                OnSessionStarted(e);
            } else if constexpr (std::is_same_v<E, SessionEnded>) {
                OnSessionEnded(e);
            } else if constexpr (std::is_same_v<E, SearchEnded>) {
                OnSearchEnded(e);
            } else if constexpr (std::is_same_v<E, JobStarted>) {
                OnJobStarted(e);
            } else if constexpr (std::is_same_v<E, JobEnded>) {
                OnJobEnded(e);
            } else if constexpr (std::is_same_v<E, FileRequested>) {
                OnFileRequested(e);
            } else if constexpr (std::is_same_v<E, FileStarted>) {
                OnFileStarted(e);
            } else if constexpr (std::is_same_v<E, Progress>) {
                OnProgress(e);
            } else if constexpr (std::is_same_v<E, FileEnded>) {
                OnFileEnded(e);
            } else {
                // An event type without a branch of its own lands here and merely counts as a sign
                // of life. A new type added to the variant compiles without a warning and is
                // handled this way until it gets a branch.
                SearchAlive();
            }
        },
        event);
}

void CTerminalView::OnStateChanged(const StateChanged& changed) {
    SearchAlive();
    // OnNoProgress reads this flag to tell which of the two links was left waiting.
    if (changed.usable.state == STATE_CONNECTED) m_bDataConnected = true;
    // The channel check needs the count that OnSessionStarted stored. It runs once for the whole
    // run, as later steps open sessions to the same DVR and pass through this state again.
    if (m_phase == Phase::Searching && changed.usable.state == STATE_DAYS_LOADED &&
        !m_bChannelsChecked) {
        CheckChannels();
    }
}

void CTerminalView::OnSessionStarted(const SessionStarted& started) {
    SearchAlive();
    m_nChannelCount = started.channelCount;
    m_output.SessionStarted(started.dvrName, started.host, started.port, started.channelCount);
}

void CTerminalView::OnSessionEnded(const SessionEnded& ended) {
    // Our own hand-over of the next step closes the session as asked.
    if (m_bSwitching || m_phase == Phase::Finished) return;
    const EndCause cause = Completed(ended.cause);
    m_output.SessionEnded(cause);
    // m_bTransferStarted stays set after the first transfer, so a session lost during the search
    // of a later step is still rated as lost after copying began.
    Finish(ExitStatusOf(cause, m_bTransferStarted), cause);
}

bool CTerminalView::CheckChannels() {
    m_bChannelsChecked = true;
    const int count = m_nChannelCount;
    // The list so far held just channel 1, which step 0 is already using. The full list also
    // starts with 1, so replacing it now leaves the step arithmetic of NextStep intact.
    if (m_options.allChannels) {
        m_channels.clear();
        for (int c = 1; c <= count; ++c) m_channels.push_back(c);
        if (!m_channels.empty()) return true;
    }
    // The whole list is checked at once, so a wrong channel ends the run here and not after the
    // channels before it have been copied.
    for (const int channel : m_channels) {
        if (channel >= 1 && channel <= count) continue;
        Error("channel " + std::to_string(channel) +
              " is not one of the DVR's: " + m_engine->Params().ServerName() + " has " +
              std::to_string(count) + " channel" + (count == 1 ? "" : "s"));
        Finish(EXIT_USAGE);
        return false;
    }
    return true;
}

// The engine's questions are answered from the options, with nobody asked. Where a question is
// really a report, the answer is Ok and the outcome arrives through the events.
Answer CTerminalView::Ask(const Question& question) {
    switch (question.kind) {
        case QuestionKind::TakeFile:
            return TakeFile(question);
        case QuestionKind::ResumePartial:
            return ResumePartial(question);
        case QuestionKind::KeepPartialOnStop:
            // Only a stop of our own asks: the ".tmp" file stays for a later run.
            return Answer::Yes;
        case QuestionKind::NoServerInfo:
            Error("the DVR record store has no DVR with the id " +
                  std::to_string(question.serverId));
            return Answer::Ok;
        case QuestionKind::BadSetting:
            Error(question.detail);
            return Answer::Ok;
        default:
            // The events that follow say what happened, with its cause.
            return Answer::Ok;
    }
}

Answer CTerminalView::ResumePartial(const Question& question) {
    const char* what = m_options.resumeAnswer == Answer::Yes  ? "resuming it"
                       : m_options.resumeAnswer == Answer::No ? "starting it again"
                                                              : "leaving it (--resume cancel)";
    // Resuming is the usual way on; anything else leaves work undone or redone.
    Say(m_options.resumeAnswer == Answer::Yes ? Priority::Info : Priority::Warning,
        question.path + " is kept from an earlier transfer: " + what);
    return m_options.resumeAnswer;
}

void CTerminalView::OnSearchEnded(const SearchEnded& ended) {
    Alive();
    if (m_phase != Phase::Searching) return;
    if (ended.cause.Failed()) {
        Finish(ExitStatusOf(ended.cause, m_bTransferStarted), ended.cause);
        return;
    }
    if (ended.filesTicked == 0) {
        // Nothing to copy in this step. NextStep is queued for the same reason as the transfer
        // below: it closes and reopens the session, which must not happen inside the engine's own
        // handler.
        QTimer::singleShot(0, this, &CTerminalView::NextStep);
        return;
    }
    // Done once, before the first transfer of the run. A folder that fails the test is reported
    // here with its path and the run still goes on; a write failure during the job is what stops
    // it, in OnJobEnded.
    if (!m_anyTicked && !m_options.dryRun) {
        const std::string folder = DvrFolder();
        if (!EnsureFolder(folder) || ::access(folder.c_str(), W_OK) != 0) {
            Error("the backup folder " + folder + " cannot be written: " + std::strerror(errno));
        }
    }
    // Remembered across steps: NextStep uses it to tell a finished copy from an empty span, and
    // SaveManifest to tell whether the run had anything to do with the folder.
    m_anyTicked = true;
    // Not from inside the engine's handler: the transfer starts from the event loop.
    QTimer::singleShot(0, this, &CTerminalView::StartTransfer);
}

void CTerminalView::StartTransfer() {
    // The call was queued, and a signal or the watchdog may have finished the run in the meantime.
    if (m_phase != Phase::Searching) return;
    m_phase = Phase::Transferring;
    m_bTransferStarted = true;
    Alive();
    // The lists of the previous step are dropped before OnTransfer, and OnJobStarted fills them
    // for the new job. The phase is set earlier still, because job and progress events are ignored
    // outside Transferring.
    m_jobFiles.clear();
    m_jobFileEnded.clear();
    m_nEnded = 0;
    m_engine->OnTransfer();
}

void CTerminalView::OnJobStarted(const JobStarted& started) {
    m_jobFiles = started.files;
    // One flag for each row, kept the same length as m_jobFiles, since both are indexed by the
    // same row number.
    m_jobFileEnded.assign(m_jobFiles.size(), false);
    m_nEnded = 0;
}

void CTerminalView::OnJobEnded(const JobEnded& ended) {
    if (m_phase != Phase::Transferring) return;
    // The next file would meet the same disk: the run stops with the job.
    if (ended.cause.kind == EndKind::WriteFailed) {
        Finish(EXIT_NOT_ALL_DONE, ended.cause);
        return;
    }
    // Not from inside the engine's handler: the next step starts from the loop.
    QTimer::singleShot(0, this, &CTerminalView::NextStep);
}

void CTerminalView::NextStep() {
    if (m_phase == Phase::Finished) return;
    ++m_nStep;
    // Steps count from 0 and run through the channels of one day before the next day. With 2 days
    // and 3 channels there are 6 steps, and step 4 is day index 4 / 3 = 1 and channel index 4 % 3
    // = 1: the second day, second channel.
    if (m_nStep >= m_pieces.size() * m_channels.size()) {
        if (!m_anyCanceled && !m_anyTicked) {
            // A success for the service, but a DVR that recorded nothing may be a camera
            // that is down.
            Say(Priority::Warning,
                NothingRecordedText(m_engine->Params().ServerName(), m_pieces.front().start,
                                    m_pieces.back().end));
        }
        // One canceled file outweighs any number of copied ones, and a run counts as without
        // recordings only if no step ticked a file.
        Finish(m_anyCanceled ? EXIT_NOT_ALL_DONE : m_anyTicked ? EXIT_ALL_DONE : EXIT_NO_RECORDING);
        return;
    }
    m_phase = Phase::Searching;
    m_jobFiles.clear();
    m_jobFileEnded.clear();
    m_nEnded = 0;
    const DayPiece& piece = m_pieces[m_nStep / m_channels.size()];
    const int channel = m_channels[m_nStep % m_channels.size()];
    // The same hand-over as a second start of the window: the session is closed and opened
    // again for the step's day and channel.
    m_bSwitching = true;
    m_engine->OnCopyData(StepCommandLine(m_values, piece, channel));
    // The flag covers just the call itself, so OnSessionEnded ignores a close raised inside it,
    // while a session lost later still ends the run.
    m_bSwitching = false;
}

Answer CTerminalView::TakeFile(const Question& question) {
    Alive();
    m_nFileSize = question.size;
    if (!m_options.dryRun) return Answer::Yes;
    std::error_code ec;
    if (std::filesystem::exists(question.path, ec)) return Answer::Yes;  // it ends "existed"
    m_output.WouldCopy(question.path, question.size);
    // Marks the refusal as our own. The engine then reports the file as canceled, and OnFileEnded
    // uses the flag to leave it out of the canceled files.
    m_bDeclined = true;
    ++m_nDryFiles;
    m_nDryBytes += question.size;
    return Answer::No;
}

void CTerminalView::OnFileRequested(const FileRequested& file) {
    const JobFile* job = JobFileOf(file.row);
    m_fileText = job ? job->fileName : file.name;
    m_nFileSize = 0;
    // -1 means that no figure has come yet, so the first one sets the starting point of the rate
    // and is not counted as bytes moved.
    m_position = -1;
    m_writtenBytes = 0;
}

void CTerminalView::OnFileStarted(const FileStarted& file) {
    Alive();
    m_nFileSize = file.size;
}

void CTerminalView::OnProgress(const Progress& progress) {
    if (progress.reset) return;
    const int64_t bytes = progress.fileBytes;
    // Only growth past the highest figure so far renews the watchdog; a count that falls back and
    // climbs to the same place again does not hold off the timeout.
    if (bytes > m_writtenBytes) {
        m_writtenBytes = bytes;
        Alive();
    }
    // The first figure of a file may hold a resumed file's kept part: the rate counts
    // from there, so it never jumps and never goes below zero.
    if (m_position >= 0 && bytes > m_position) m_rateBytes += bytes - m_position;
    m_position = bytes;
    DrawProgress(false);
}

// Loads the manifest at first need and keeps it for the run; null when none is wanted. After a
// failed load the object is still used, but m_bManifestFailed keeps the run from ending as all
// done. DvrFolder needs the engine, so Run must have been called.
CManifest* CTerminalView::Manifest() {
    if (!m_options.manifest || m_options.dryRun) return nullptr;
    if (!m_manifest) {
        m_manifest = std::make_unique<CManifest>(DvrFolder());
        std::string error;
        if (!m_manifest->Load(&error)) {
            Error(error);
            m_bManifestFailed = true;
        }
        // This run holds the folder's run lock: a record that says "running" is of a run
        // that was killed.
        m_manifest->CloseStaleRuns(QString::fromStdString(m_runId), IsoUtcNow());
        if (const int closed = m_manifest->ClosedRuns(); closed > 0) {
            Say(Priority::Warning, m_manifest->Folder() + "/" + MANIFEST_FILE + ": " +
                                       std::to_string(closed) +
                                       " earlier run(s) ended without closing their record "
                                       "(killed?); marked \"killed\"");
        }
    }
    return m_manifest.get();
}

void CTerminalView::RecordFile(const FileEnded& ended, const std::string& sha256, bool copiedNow) {
    CManifest* manifest = Manifest();
    if (!manifest) return;
    const std::string& path = ended.targetPath;
    QJsonObject entry{{"file", QString::fromStdString(FileNameOf(path))},
                      {"dvr", QString::fromStdString(m_engine->Params().ServerName())},
                      {"recordId", m_engine->Params().ServerId()},
                      {"address", QString::fromStdString(m_engine->Params().Address())},
                      {"size", static_cast<double>(SizeOf(path))},
                      {"sha256", QString::fromStdString(sha256)},
                      {"toolVersion", QString::fromStdString(VersionText())}};
    // The key tells how the digest came about: "copied" for a file written in this run, "hashed"
    // for one found on disk and read again.
    entry.insert(copiedNow ? "copied" : "hashed", IsoUtcNow());
    if (const JobFile* file = JobFileOf(ended.row)) {
        entry.insert("channel", file->channel);
        entry.insert("fileIndex", file->fileIndex);
        // A start of 0 means that the time is not known, so both times are left out instead of
        // showing 1970. The end is the start plus the duration in seconds.
        if (file->recordingStart != 0) {
            entry.insert("start", IsoLocal(file->recordingStart));
            entry.insert("end",
                         IsoLocal(file->recordingStart + static_cast<std::time_t>(file->duration)));
        }
    }
    manifest->PutFile(entry);
    // The status is read only for a final record, so -1 is a mere filler here.
    SaveManifest(false, -1);
}

void CTerminalView::SaveManifest(bool final, int status) {
    if (!m_options.manifest || m_options.dryRun || !m_engine) return;
    // A run that never reached the folder leaves no trace in it.
    std::error_code ec;
    // Without a loaded manifest only the final save may create one, and only if files were ticked
    // and the folder exists. Saves in between come from RecordFile, which has loaded it already.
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
        {"dvr", QString::fromStdString(m_engine->Params().ServerName())},
        {"recordId", m_engine->Params().ServerId()},
        {"address", QString::fromStdString(m_engine->Params().Address())},
        {"span",
         QJsonObject{{"start", QString::fromStdString(SpanStampIso(m_pieces.front().start))},
                     {"end", QString::fromStdString(SpanStampIso(m_pieces.back().end))}}},
        {"channels", channels},
        {"options", arguments}};
    if (final) {
        run.insert("ended", IsoUtcNow());
        QJsonObject result{{"exit", status},
                           {"meaning", ExitMeaning(status)},
                           {"files", m_nFilesDone},
                           {"bytes", static_cast<double>(m_nBytesDone)}};
        if (m_nSignal != 0) result.insert("signal", QString::fromStdString(SignalName(m_nSignal)));
        run.insert("result", result);
    } else {
        // Stays in the record until Finish replaces it with the result object, so a run that is
        // killed leaves this word behind for the next run to find.
        run.insert("result", "running");
    }
    manifest->SetRun(run);
    std::string error;
    // The final record goes through Save, the ones between files through SaveDue. A failure is
    // reported once, and the flag also carries it into the exit status.
    if (!(final ? manifest->Save(&error) : manifest->SaveDue(&error))) {
        if (!m_bManifestFailed) Error("the manifest was not written: " + error);
        m_bManifestFailed = true;
    }
}

void CTerminalView::OnFileEnded(const FileEnded& ended) {
    Alive();
    ClearProgressLine();
    // JobFileOf has checked the row against the list, which makes the index valid. A row reported
    // twice is counted once, and rows left unmarked are the ones that Finish lists as canceled.
    if (JobFileOf(ended.row) && !m_jobFileEnded[static_cast<size_t>(ended.row)]) {
        m_jobFileEnded[static_cast<size_t>(ended.row)] = true;
        ++m_nEnded;
    }
    // The exchange comes last in the condition, so the flag is used up only by a declined file. A
    // refusal that did not come from TakeFile falls through and counts as canceled.
    if (ended.outcome == FileOutcome::Canceled && ended.cause.kind == EndKind::Declined &&
        std::exchange(m_bDeclined, false)) {
        return;  // a dry run lists it as a file to copy
    }
    const std::string& path = ended.targetPath;
    if (ended.outcome == FileOutcome::Completed) {
        const std::string& sha = ended.sha256;
        // The copy itself succeeded and counts as completed, but without a digest the manifest
        // entry is incomplete, so the run cannot end as all done.
        if (m_options.manifest && sha.empty()) {
            Error(path + ": its SHA-256 could not be made while it was written");
            m_bManifestFailed = true;
        }
        m_output.Completed(path, ended.size, sha);
        RecordFile(ended, sha, true);
        ++m_nFilesDone;
        ++m_nCompleted;
        m_nBytesDone += std::max<int64_t>(ended.size, 0);
    } else if (ended.outcome == FileOutcome::Existed) {
        const int64_t size = SizeOf(path);
        std::string sha;
        // A file already on disk is read in full and compared with its entry. Unreadable or
        // different content makes the run end as not all done, although the file still counts as
        // existed. A file without a listed digest gets an entry, and a match changes nothing.
        if (m_options.manifest && !m_options.dryRun) {
            sha = HashOf(path, size);
            CManifest* manifest = Manifest();
            const QJsonObject entry =
                manifest ? manifest->FileEntry(FileNameOf(path)) : QJsonObject{};
            const std::string listed = entry.value("sha256").toString().toStdString();
            if (sha.empty()) {
                Error(path + ": cannot be read to check it: " + std::strerror(errno));
                m_anyCanceled = true;
            } else if (!listed.empty() && listed != sha) {
                Error(path + " differs from its manifest entry: SHA-256 " + sha + ", manifest " +
                      listed);
                m_anyCanceled = true;
            } else if (listed.empty()) {
                RecordFile(ended, sha, false);
            }
        }
        m_output.Existed(path, size, sha, ended.cause);
        ++m_nFilesDone;
        ++m_nExisted;
        m_nBytesDone += std::max<int64_t>(size, 0);
    } else {
        m_anyCanceled = true;
        ++m_nCanceled;
        const EndCause cause = Completed(ended.cause);
        // The first failure is kept; Finish gives it as the cause of a run that ended without a
        // cause of its own.
        if (!m_runCause.Failed()) m_runCause = cause;
        const std::string reason = CauseLine(cause);
        Error(ended.fileName + " canceled: " + reason);
        m_output.Canceled(ended.fileName, reason, cause);
    }
    // The file's bytes are in m_nBytesDone by now if it was done, so leaving the position would
    // count them twice in the progress line.
    m_position = -1;
}

void CTerminalView::StopFor(const std::string& why, int statusBeforeTransfer) {
    ClearProgressLine();
    // Stored before OnStop, which may raise the end of the current file at once; Completed then
    // puts this reason into its cause.
    m_stopReason = why;
    const EndCause cause{.kind = EndKind::StoppedByUser, .detail = why};
    if (m_phase == Phase::Transferring) {
        // Between files or jobs the engine may be in another state, and then there is nothing to
        // stop. A NextStep queued by the stop finds the phase Finished and returns.
        if (m_engine->UiState() == STATE_TRANSFERRING) m_engine->OnStop();  // keeps the ".tmp"
        Finish(m_nSignal != 0 ? ExitForSignal(m_nSignal) : EXIT_NOT_ALL_DONE, cause);
    } else {
        Finish(statusBeforeTransfer, cause);
    }
}

void CTerminalView::OnNoProgress() {
    if (m_phase == Phase::Finished) return;
    const std::string why =
        "no progress for " + std::to_string(m_options.timeoutSeconds) + " seconds, giving up";
    if (m_phase == Phase::Transferring) {
        StopFor(why, EXIT_NOT_ALL_DONE);
        return;
    }
    // Before a transfer the DVR did not answer: the link that it left waiting is named.
    const bool loggedIn = m_nChannelCount > 0;
    EndCause cause{.kind = loggedIn ? EndKind::DvrSilent : EndKind::ConnectTimedOut,
                   .link = loggedIn || !m_bDataConnected ? Link::Data : Link::Control,
                   .host = m_engine->Params().Address(),
                   .port = m_engine->Params().Port() + (loggedIn || !m_bDataConnected ? 2 : 0),
                   .error = loggedIn ? 0 : ETIMEDOUT,
                   .detail = why};
    if (loggedIn) cause.detail = "did not answer the search: " + why;
    Finish(ExitStatusOf(cause, false), cause);
}

void CTerminalView::Interrupt(int signal) {
    if (m_phase == Phase::Finished) return;
    // A SIGPIPE of standard output: nothing more is written there, the summary included.
    if (signal == SIGPIPE) CheckStdoutClosed();
    // Set before StopFor, because StopFor and Finish both read it to choose the signal's exit
    // status over the ordinary ones.
    m_nSignal = signal;
    StopFor("interrupted by " + SignalName(signal), ExitForSignal(signal));
}

// In a dry run "files" and "bytes" describe what would be copied; otherwise they cover completed
// and existing files together. The engine is still null if the run ends before Run, hence the
// empty name and the id 0.
QJsonObject CTerminalView::SummaryObject(int status, const EndCause& cause) const {
    const bool dry = m_options.dryRun;
    QJsonObject summary{
        {"event", "summary"},
        {"dvr", QString::fromStdString(m_engine ? m_engine->Params().ServerName() : "")},
        {"recordId", m_engine ? m_engine->Params().ServerId() : 0},
        {"files", dry ? m_nDryFiles : m_nFilesDone},
        {"completed", m_nCompleted},
        {"existed", m_nExisted},
        {"canceled", m_nCanceled},
        {"bytes", static_cast<double>(dry ? m_nDryBytes : m_nBytesDone)},
        {"seconds", static_cast<double>(m_runClock.elapsed()) / 1000.0},
        {"exit", status},
        {"result", ExitMeaning(status)}};
    summary.insert("cause", CauseJson(cause));
    return summary;
}

void CTerminalView::Finish(int status, const EndCause& cause) {
    if (m_phase == Phase::Finished) return;
    const bool transferring = m_phase == Phase::Transferring;
    // Set before anything is printed or saved, so that a second call returns at once and the
    // watchdog cannot be started again.
    m_phase = Phase::Finished;
    m_watchdog.stop();
    ClearProgressLine();
    EndCause decided = cause;
    // A status of not all done that came without a cause, as from NextStep, borrows the first
    // failed file's cause for the summary.
    if (!decided.Failed() && m_runCause.Failed() && status == EXIT_NOT_ALL_DONE) {
        decided = m_runCause;  // the first file that failed says why
    }
    // One line names what ended the run, unless a file's own line named it already.
    if (cause.Failed() && !(m_runCause == cause)) Error(CauseLine(cause));
    if (transferring) {
        // Files that the engine never got to (the run ended before their job did).
        for (size_t i = 0; i < m_jobFiles.size(); ++i) {
            if (m_jobFileEnded[i]) continue;
            m_output.Canceled(m_jobFiles[i].fileName, CauseLine(decided), decided);
            // Unfinished files turn even a good status into not all done, but a signal's status is
            // kept, since the caller expects to see the signal.
            if (m_nSignal == 0) status = EXIT_NOT_ALL_DONE;
        }
    }
    // Standard output lost its reader (`| head`) and no signal told it yet (a SIGPIPE
    // that arrives with the run's last line): the run was cut short all the same.
    if (m_nSignal == 0 && StdoutClosed()) {
        m_nSignal = SIGPIPE;
        Error("standard output was closed: interrupted by SIGPIPE");
        status = ExitForSignal(SIGPIPE);
    }
    if (m_options.dryRun && (status == EXIT_ALL_DONE || status == EXIT_NO_RECORDING)) {
        m_output.DryRunTotal(m_nDryFiles, m_nDryBytes);
    }
    // Tested on both sides of the save: before it, so that the record holds the right status, and
    // after it, because the save may be the first thing to fail. The summary is built last and so
    // carries the final status.
    if (status == EXIT_ALL_DONE && m_bManifestFailed) status = EXIT_NOT_ALL_DONE;
    SaveManifest(true, status);
    if (status == EXIT_ALL_DONE && m_bManifestFailed) status = EXIT_NOT_ALL_DONE;
    const QJsonObject summary = SummaryObject(status, decided);
    m_output.Summary(summary);
    WriteMetrics(summary);
    if (m_options.summaryFile) {
        // For the jobs run that started us: our summary, whatever our output is.
        QFile file(QString::fromStdString(*m_options.summaryFile));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(QJsonDocument(summary).toJson(QJsonDocument::Compact));
        }
    }
    // This only asks the event loop to return. The handlers that led here still run to their end,
    // which is why so many methods test for Finished.
    QCoreApplication::exit(status);
}

// Takes its figures from the finished summary, so the two agree. A file that cannot be written is
// reported but leaves the exit status alone, as the summary with that status is already out.
void CTerminalView::WriteMetrics(const QJsonObject& summary) {
    if (!m_options.metricsFile) return;
    MetricsRun run{.labels = {{"dvr", summary.value("dvr").toString().toStdString()},
                              {"record_id", std::to_string(summary.value("recordId").toInt())}},
                   .started = static_cast<double>(m_runStarted),
                   .ended = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0,
                   .exitCode = summary.value("exit").toInt(),
                   .completed = summary.value("completed").toInt(),
                   .existed = summary.value("existed").toInt(),
                   .canceled = summary.value("canceled").toInt(),
                   .bytes = summary.value("bytes").toDouble(),
                   .seconds = summary.value("seconds").toDouble()};
    std::string error;
    if (!WriteMetricsFile(*m_options.metricsFile, {run}, m_options.metricsIfDir, &error)) {
        Error(error);
    }
}

void CTerminalView::DrawProgress(bool force) {
    if (!m_drawBar || m_phase != Phase::Transferring) return;
    // At most ten redraws a second, however often the engine reports, unless the caller forces
    // one.
    if (!force && m_sinceDraw.isValid() && m_sinceDraw.elapsed() < 100) return;
    m_sinceDraw.start();
    // The rate over the last two seconds or more: a fresh sample every two seconds.
    if (!m_rateClock.isValid()) {
        m_rateClock.start();
        m_rateFrom = m_rateBytes;
    } else if (m_rateClock.elapsed() >= 2000) {
        // 3 MB moved in 2000 ms gives 1572864 bytes a second, shown as 1536 KB/s. Until the first
        // two seconds are over the rate stays as it was at the start, and with 0 the time left
        // shows as "--:--".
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
    // Compared before subtracting, because the counts are unsigned. With 5 files and 2 ended, one
    // is running and 2 are waiting.
    const size_t waiting = m_jobFiles.size() > m_nEnded + 1 ? m_jobFiles.size() - m_nEnded - 1 : 0;
    // With 300 MB in 2 finished files and a current one of 150 MB the mean is 450 / 3 = 150 MB;
    // with 2 waiting the total is 450 + 300 = 750 MB. The current file's 1 keeps the divisor above
    // zero.
    const int64_t mean = (m_nBytesDone + m_nFileSize) / static_cast<int64_t>(m_nFilesDone + 1);
    const int64_t total = m_nBytesDone + m_nFileSize + mean * static_cast<int64_t>(waiting);
    std::string left = "--:--";
    if (m_rate > 0) left = Duration(static_cast<double>(total - done) / m_rate);
    std::string step;
    if (m_pieces.size() * m_channels.size() > 1) {
        step = " step " + std::to_string(m_nStep + 1) + "/" +
               std::to_string(m_pieces.size() * m_channels.size());
    }
    // The carriage return draws over the previous bar, and the closing escape erases what a longer
    // one left behind. "~" marks a total that is partly estimated.
    std::fprintf(stderr, "\r%s [%s] file %zu/%zu%s %s/%s%s MB %.0f KB/s %s left\x1b[K",
                 zelvo::ReplaceControlCharacters(m_fileText, '?').c_str(), bar.c_str(),
                 m_nEnded + 1, m_jobFiles.size(), step.c_str(), Megabytes(done).c_str(),
                 waiting > 0 ? "~" : "", Megabytes(total).c_str(), m_rate / 1024.0, left.c_str());
    std::fflush(stderr);
    m_barShown = true;
}

void CTerminalView::ClearProgressLine() {
    // Without a bar on screen nothing is written, so escape codes do not end up in a log or a
    // pipe.
    if (!m_barShown) return;
    std::fprintf(stderr, "\r\x1b[K");
    std::fflush(stderr);
    m_barShown = false;
}

}  // namespace zelvo::ostrel::cli
