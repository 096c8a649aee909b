#include "export_job.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "harbex_log.h"
#include "zelvo/message_box_codes.h"

namespace zelvo::harbex {
namespace {

bool SameDay(const KeshDateRecord& record, const QDate& day) {
    return record.field[0] == day.year() && record.field[1] == day.month() &&
           record.field[2] == day.day();
}

int SecondsOf(const QTime& time) {
    return SecondsOfDay(time.hour(), time.minute(), time.second());
}

// Bit i for each of the first `count` channels.
uint32_t FirstChannels(int count) {
    return count >= 32 ? ~0u : (1u << count) - 1;
}

}  // namespace

ExportJob::ExportJob(KeshLibrary& kesh, const HarbexParams& params, const ExportTexts& texts,
                     const DriveSource& drives, ExportKind kind, ExportView& view)
    : m_kesh(kesh),
      m_params(params),
      m_texts(texts),
      m_driveSource(drives),
      m_view(view),
      m_kind(kind),
      m_window(
          [this](uint32_t msg, zelvo::WPARAM w, zelvo::LPARAM l) { return OnMessage(msg, w, l); }) {
    m_hExport = m_kesh.kesh_backup_new(0, static_cast<int>(kind));
}

ExportJob::~ExportJob() {
    // The library's thread ends here, before the window its notifications are posted to.
    m_kesh.kesh_backup_delete(m_hExport);
}

std::vector<QString> ExportJob::BuildDriveList() {
    m_drives = ListDrives(m_driveSource, [](const std::string& mountPoint, int type) {
        HarbexLog(zelvo::kLogTrace, "Drive = %s, DriveType=%d", mountPoint.c_str(), type);
    });
    std::vector<QString> items;
    for (const DriveEntry& drive : m_drives) {
        items.push_back(QString(" %1 ").arg(QString::fromStdString(drive.mountPoint)));
    }
    if (!m_drives.empty()) {
        m_nSelectedDrive = 0;
        m_strTargetFolder = m_drives[0].mountPoint;
        ShowFreeSpace(m_strTargetFolder);
        ShowSelectedSize(m_nEstimatedSize);
    }
    return items;
}

void ExportJob::SelectDrive(int index) {
    if (index < 0 || index == m_nSelectedDrive || index >= static_cast<int>(m_drives.size()))
        return;
    m_nSelectedDrive = index;
    m_strTargetFolder = m_drives[static_cast<size_t>(index)].mountPoint;
    ShowFreeSpace(m_strTargetFolder);
    ShowSelectedSize(m_nEstimatedSize);
}

void ExportJob::SetSpan(const QDate& day, const QTime& start, const QTime& end) {
    m_chosenDay = day;
    m_startTime = start;
    m_endTime = end;
}

void ExportJob::Open() {
    m_view.SetStatus(m_texts.Text("IDS_FE_READY"));
    ResetJob();
    Login();
}

void ExportJob::Login() {
    m_nStopRequest.exchange(0);
    m_kesh.kesh_set_cb(m_hExport, &ExportJob::BackupNotify, this);
    m_view.EnableControls(false);
    const int login = m_kesh.kesh_set_login(m_hExport, m_params.ip.c_str(), m_params.port,
                                            m_params.user.c_str(), m_params.passwd.c_str(), 10);
    if (login != 0) {
        m_view.SetStatus("RemoteBackup login failed.");
        HarbexLog(zelvo::kLogNotice, "RemoteBackup login failed. (%d)", login);
        return;
    }
    m_view.SetStatus("RemoteBackup login.");
    const int connected = m_kesh.kesh_backup_connect(m_hExport);
    if (connected != 0) {
        m_view.SetStatus("RemoteBackup Connect failed.");
        HarbexLog(zelvo::kLogNotice, "RemoteBackup Connect failed. (%d)", connected);
    }
}

void ExportJob::ShowFreeSpace(const std::string& folder) {
    uint64_t freeBytes = 0;
    uint64_t totalBytes = 0;
    if (m_driveSource.FreeSpace(folder, &freeBytes, &totalBytes)) {
        if (m_nSelectedDrive >= 0 && m_nSelectedDrive < static_cast<int>(m_drives.size())) {
            m_drives[static_cast<size_t>(m_nSelectedDrive)].freeBytes = freeBytes;
            m_drives[static_cast<size_t>(m_nSelectedDrive)].totalBytes = totalBytes;
        }
    } else {
        freeBytes = 0;
        totalBytes = 0;
    }
    m_view.SetFreeSpaceText(QString::fromStdString(FormatFreeSpace(freeBytes, totalBytes)));
}

bool ExportJob::ShowSelectedSize(uint64_t size) {
    m_nEstimatedSize = size;
    const QString text = QString::fromStdString(FormatSelectedSize(size));
    // With no drive listed there is nowhere to write: nothing fits.
    const uint64_t freeBytes =
        m_nSelectedDrive >= 0 ? m_drives[static_cast<size_t>(m_nSelectedDrive)].freeBytes : 0;
    if (size != 0 && freeBytes <= size) {
        m_view.ShowMessageBox(m_texts.Text("IDS_FE_MSG_INVALID_SIZE"),
                              zelvo::MB_OK | zelvo::MB_ICONERROR);
        m_view.SetSizeText(text);
        return false;
    }
    m_view.SetSizeText(text);
    return true;
}

void ExportJob::RefreshDateEntries(const QDate& day, bool force) {
    if (!force && day == m_chosenDay) return;
    std::vector<DateEntryItem> items;
    int pick = 0;
    for (size_t j = 0; j < m_dateRecords.size(); ++j) {
        if (!SameDay(m_dateRecords[j], day)) continue;
        const int n = static_cast<int>(items.size()) + 1;
        items.push_back({QString::number(n), static_cast<int>(j)});
        m_nDateIndex = static_cast<int>(j);
        if (force && n == m_params.dateIndex) pick = n - 1;
    }
    if (items.size() > 1) m_nDateIndex = items[static_cast<size_t>(pick)].record;
    m_view.ShowDateEntries(items, pick);
    m_chosenDay = day;
}

void ExportJob::ChooseDateEntry(int record) {
    m_nDateIndex = record;
}

bool ExportJob::PrepareExport() {
    const ExportInputs inputs = m_view.Inputs();
    const uint32_t bits = inputs.checkedChannels & FirstChannels(ChannelBoxCount(m_params.tch));
    if (bits == 0) return false;

    const int start = SecondsOf(inputs.start);
    const int end = SecondsOf(inputs.end);
    if (start == end) return false;
    // A day without recordings keeps the index of another day's record: exporting that
    // day under this day's name would be wrong, so nothing is done.
    if (!m_dateRecords.empty() &&
        (m_nDateIndex < 0 || m_nDateIndex >= static_cast<int>(m_dateRecords.size()) ||
         !SameDay(m_dateRecords[static_cast<size_t>(m_nDateIndex)], inputs.day))) {
        HarbexLog(zelvo::kLogFailure, "No recording on %04d-%02d-%02d.", inputs.day.year(),
                  inputs.day.month(), inputs.day.day());
        m_view.SetStatus(m_texts.Text("IDS_FE_NO_RECORDING"));
        return false;
    }

    m_chosenDay = inputs.day;
    m_startTime = inputs.start;
    m_endTime = inputs.end;
    m_nChannelBits = bits;
    m_nStart = start;
    m_nEnd = end;

    if (const int r = m_kesh.kesh_backup_set_cam(m_hExport, m_nChannelBits, 0); r != 0) {
        HarbexLog(zelvo::kLogFailure, "kesh_backup_set_cam failed. (%d)", r);
        return false;
    }
    if (const int r = m_kesh.kesh_backup_set_from(m_hExport, m_nDateIndex, m_nStart); r != 0) {
        HarbexLog(zelvo::kLogFailure, "kesh_backup_set_from failed. (%d)", r);
        return false;
    }
    if (const int r = m_kesh.kesh_backup_set_to(m_hExport, m_nDateIndex, m_nEnd); r != 0) {
        HarbexLog(zelvo::kLogFailure, "kesh_backup_set_to failed. (%d)", r);
        return false;
    }
    HarbexLog(zelvo::kLogNotice,
              "BackupInfo :: Channels=0x%08X, Date=%04d-%02d-%02d, Time=%02d:%02d:%02d ~ "
              "%02d:%02d:%02d, DateIndex=%d",
              m_nChannelBits, inputs.day.year(), inputs.day.month(), inputs.day.day(),
              inputs.start.hour(), inputs.start.minute(), inputs.start.second(), inputs.end.hour(),
              inputs.end.minute(), inputs.end.second(), m_nDateIndex);
    return true;
}

void ExportJob::OnEstimation() {
    if (!PrepareExport()) return;
    if (const int r = m_kesh.kesh_backup_esti(m_hExport); r != 0) {
        // A refused request brings no notification: the inputs must not stay disabled.
        HarbexLog(zelvo::kLogNotice, "kesh_backup_esti Failed. (%d)", r);
        m_view.SetStatus(m_texts.Text("IDS_FE_BACKUPERROR"));
        ResetJob();
        return;
    }
    m_view.EnableControls(false);
}

void ExportJob::OnBackup() {
    if (!PrepareExport()) return;
    const ExportInputs inputs = m_view.Inputs();
    std::tm when{};
    when.tm_year = inputs.day.year() - 1900;
    when.tm_mon = inputs.day.month() - 1;
    when.tm_mday = inputs.day.day();
    when.tm_hour = inputs.start.hour();
    when.tm_min = inputs.start.minute();
    when.tm_sec = inputs.start.second();
    m_strLastTarget = TargetName(m_strTargetFolder, m_kind, when);

    if (const int r = m_kesh.kesh_backup_set_name(m_hExport, m_strLastTarget.c_str()); r != 0) {
        HarbexLog(zelvo::kLogNotice, "kesh_backup_set_name Failed. (%d)", r);
        m_view.SetStatus(m_texts.Text("IDS_FE_BACKUPERROR"));
        ResetJob();
        return;
    }
    StartExport();
}

void ExportJob::StartExport() {
    int r = m_kesh.kesh_backup_start(m_hExport);
    if (r == KeshErrTargetExists) {
        // An earlier package of this name is replaced only when the user says so.
        if (m_view.ShowMessageBox(m_texts.Text("IDS_FE_MSG_REPLACE"),
                                  zelvo::MB_OKCANCEL | zelvo::MB_ICONQUESTION) != zelvo::IDOK) {
            HarbexLog(zelvo::kLogNotice, "%s exists; kept.", m_strLastTarget.c_str());
            m_view.SetStatus(m_texts.Text("IDS_FE_BACKUPCANCEL"));
            ResetJob();
            return;
        }
        m_kesh.kesh_backup_set_replace(m_hExport, 1);
        r = m_kesh.kesh_backup_start(m_hExport);
    }
    if (r != 0) {
        HarbexLog(zelvo::kLogNotice, "kesh_backup_start Failed. (%d)", r);
        m_view.SetStatus(m_texts.Text("IDS_FE_BACKUPERROR"));
        ResetJob();
        return;
    }
    m_bSaving = true;
    m_view.EnableControls(false);
    ShowProgress(0);
    m_view.SetStatus(m_texts.Text("IDS_FE_WRITE"));
}

void ExportJob::ShowProgress(int position) {
    if (m_nTotal == 0) return;
    m_view.SetProgress(position);
    m_nPosition = position;
    m_view.SetPercent(QString::fromStdString(PercentText(position, m_nTotal)));
}

void ExportJob::OnButtonOne() {
    m_nStopRequest.exchange(1);
    if (m_bSaving) {
        m_bAskingStop = true;
        const int answer =
            m_view.ShowMessageBox(m_texts.Text("IDS_FE_MSG_SAVE_CANCEL"), zelvo::MB_OKCANCEL);
        m_bAskingStop = false;
        std::vector<std::pair<int, int>> deferred;
        deferred.swap(m_deferredNotify);
        // An export that ended while the question was open was not stopped: its end is
        // reported as it is, and its files are never offered for deletion.
        const bool ended = std::any_of(deferred.begin(), deferred.end(),
                                       [](const auto& n) { return n.first == NotifyBackupEnd; });
        if (answer == zelvo::IDOK && !ended) {
            m_kesh.kesh_backup_stop(m_hExport);
            m_bSaving = false;
        } else {
            m_nStopRequest.exchange(0);
        }
        for (const auto& [cbType, value] : deferred) HandleNotify(cbType, value);
        return;
    }
    if (m_kesh.kesh_connected(m_hExport) != 0) {
        m_window.Post(WM_BACKUP_DISCONNECT);
    } else {
        m_view.EndDialog();
    }
}

void ExportJob::ResetJob() {
    m_nPosition = 0;
    m_bSaving = false;
    m_nStopRequest.exchange(0);
    m_view.EnableControls(true);
    m_view.SetPercent(QString());
    if (m_nTotal != 0) {
        m_view.SetProgress(0);
        m_view.SetPercent(QString());
    }
    m_view.SetButtonOne(m_texts.Text("IDS_FE_OK", "OK"));
    ShowFreeSpace(m_strTargetFolder);
}

void ExportJob::ReportFailure() {
    m_view.SetStatus(WithReason(m_texts.Text("IDS_FE_BACKUPERROR")));
    ResetJob();
}

QString ExportJob::WithReason(const QString& text) const {
    std::array<char, 1000> buffer{};
    m_kesh.kesh_get_reason(m_hExport, buffer.data(), 999);
    buffer.back() = '\0';
    const QString reason = QString::fromUtf8(buffer.data()).left(kTextBufferSize).trimmed();
    // The reason belongs in the status line itself: a tooltip alone is never found.
    return reason.isEmpty() ? text : text + QLatin1Char(' ') + reason;
}

int ExportJob::BackupNotify(void* context, int cbType, int value) {
    auto* job = static_cast<ExportJob*>(context);
    job->m_window.Post(WM_BACKUP_NOTIFY, static_cast<zelvo::WPARAM>(static_cast<uint32_t>(cbType)),
                       value);
    return 0;
}

zelvo::LRESULT ExportJob::OnMessage(uint32_t msg, zelvo::WPARAM wParam, zelvo::LPARAM lParam) {
    switch (msg) {
        case WM_BACKUP_NOTIFY:
            if (m_bAskingStop) {
                m_deferredNotify.emplace_back(static_cast<int>(wParam), static_cast<int>(lParam));
            } else {
                HandleNotify(static_cast<int>(wParam), static_cast<int>(lParam));
            }
            break;
        case WM_BACKUP_START:
            OnBackupStart(wParam, lParam);
            break;
        case WM_BACKUP_DISCONNECT:
            m_kesh.kesh_backup_disconnect(m_hExport);
            break;
        default:
            break;
    }
    return 0;
}

void ExportJob::LoadDateRecords() {
    m_dateRecords.clear();
    const int count = m_kesh.kesh_backup_num_date(m_hExport);
    for (int i = 0; i < count; ++i) {
        KeshDateRecord record{};
        if (m_kesh.kesh_backup_get_time(m_hExport, i, &record) == 0)
            m_dateRecords.push_back(record);
    }
    RefreshDateEntries(m_chosenDay, true);
}

void ExportJob::HandleNotify(int cbType, int value) {
    HarbexLog(zelvo::kLogTrace, "BackupNotify :: cb_type = %d, value = %d", cbType, value);
    if (m_nStopRequest.load() != 0 && HandleStoppedNotify(cbType, value)) return;
    using Handler = void (ExportJob::*)(int value);
    static constexpr std::pair<int, Handler> kHandlers[] = {
        {NotifyConnect, &ExportJob::OnNotifyConnect},
        {NotifyDisconnect, &ExportJob::OnNotifyDisconnect},
        {NotifyBackupBegin, &ExportJob::OnNotifyBackupBegin},
        {NotifyBackupEnd, &ExportJob::OnNotifyBackupEnd},
        {NotifyDateList, &ExportJob::OnNotifyDateList},
        {NotifyBackupProgress, &ExportJob::OnNotifyBackupProgress},
        {NotifyEstimateBegin, &ExportJob::OnNotifyEstimateBegin},
        {NotifyEstimateEnd, &ExportJob::OnNotifyEstimateEnd},
        {NotifyEstimateSize, &ExportJob::OnNotifyEstimateSize},
    };
    for (const auto& [type, handler] : kHandlers) {
        if (type == cbType) {
            (this->*handler)(value);
            break;
        }
    }
    HarbexLog(zelvo::kLogTrace, "BackupNotify :: cb_type = %d, value = %d (End)", cbType, value);
}

bool ExportJob::HandleStoppedNotify(int cbType, int value) {
    if (cbType == NotifyDisconnect) {
        m_view.EndDialog();
        return true;
    }
    if (cbType != NotifyBackupEnd) return false;
    QString status = m_texts.Text("IDS_FE_BACKUPCANCEL");
    // A stop that could not keep what was whole says why.
    if (value < 0) status = WithReason(status);
    const int answer =
        m_view.ShowMessageBox(m_texts.Text("IDS_FE_MSG_SAVEFILE_DELETE"), zelvo::MB_OKCANCEL);
    if (answer == zelvo::IDOK) {
        if (const QString kept = DeleteStoppedExport(); !kept.isEmpty()) {
            status += QLatin1Char(' ') + kept;
        }
    }
    m_view.SetStatus(status);
    ResetJob();
    return true;
}

QString ExportJob::DeleteStoppedExport() {
    // Room for any path: a name cut short could be another file (the whole recording of
    // an earlier export, without its ".part").
    std::array<char, 4097> name{};
    m_kesh.kesh_backup_get_name(m_hExport, name.data(), static_cast<int>(name.size()));
    name.back() = '\0';
    const std::string path = name.data();
    if (path.empty()) return QString();  // nothing was left
    std::error_code ec;
    if (path.size() + 1 >= name.size()) {
        ec = std::make_error_code(std::errc::filename_too_long);
    } else {
        std::filesystem::remove(std::filesystem::path(path), ec);
    }
    if (!ec) return QString();
    // The user asked for the file to go: that it is still there must be said.
    HarbexLog(zelvo::kLogFailure, "Deleting %s failed. (%s)", path.c_str(), ec.message().c_str());
    return QString("%1 was not deleted: %2")
        .arg(QString::fromStdString(path), QString::fromStdString(ec.message()));
}

void ExportJob::OnNotifyConnect(int value) {
    if (value == 0) {
        m_view.SetStatus(m_texts.Text("IDS_FE_CONNECT"));
    } else {
        ReportFailure();
        m_view.SetStatus(WithReason(m_texts.Text("IDS_FE_CONNECT_FAIL")));
    }
    m_view.EnableControls(true);
}

void ExportJob::OnNotifyDisconnect(int value) {
    if (value != 0) {
        ReportFailure();
        return;
    }
    m_view.SetStatus(m_texts.Text("IDS_FE_DISCONNECT"));
    m_view.EnableControls(false);
    m_bSaving = false;
}

void ExportJob::OnNotifyBackupBegin(int value) {
    if (value < 0) {
        ReportFailure();
        return;
    }
    m_nTotal = value;
    m_view.SetProgressRange(std::max(value, 1));
    m_view.SetProgress(0);
    m_view.SetButtonOne(m_texts.Text("IDS_FE_CANCEL", "Cancel"));
}

void ExportJob::OnNotifyBackupEnd(int value) {
    if (value < 0) {
        ReportFailure();
        return;
    }
    ShowProgress(m_nTotal);
    m_view.ShowMessageBox(m_texts.Text("IDS_FE_COMPLETE"),
                          zelvo::MB_OK | zelvo::MB_ICONINFORMATION);
    m_view.SetStatus(m_texts.Text("IDS_FE_COMPLETE"));
    ResetJob();
}

void ExportJob::OnNotifyDateList(int) {
    LoadDateRecords();
}

void ExportJob::OnNotifyBackupProgress(int value) {
    if (value < 0) {
        ReportFailure();
    } else if (value > 0) {
        ShowProgress(value - 1);
    }
}

void ExportJob::OnNotifyEstimateBegin(int value) {
    if (value < 0) {
        m_view.EnableControls(true);
        ReportFailure();
        return;
    }
    m_view.SetStatus("Start Estimation !");
    m_nTotal = value;
}

void ExportJob::OnNotifyEstimateEnd(int value) {
    m_view.EnableControls(true);
    if (value != 0) {
        ReportFailure();
        return;
    }
    double size = 0;
    m_kesh.kesh_backup_get_range(m_hExport, 0, 0, 0, 0, &size);
    ShowSelectedSize(ByteCount(size));
}

void ExportJob::OnNotifyEstimateSize(int value) {
    m_view.SetSizeText(QString::asprintf("%d MB", value));
}

void ExportJob::OnBackupStart(zelvo::WPARAM wParam, zelvo::LPARAM lParam) {
    if (wParam != 1) return;
    const ExportInputs inputs = m_view.Inputs();
    const int start = SecondsOf(inputs.start);
    const int end = SecondsOf(inputs.end);
    // The count may come from another program: never look past the library's records.
    const long long count =
        std::min<long long>(lParam, std::max(0, m_kesh.kesh_backup_num_date(m_hExport)));
    for (int i = 0; i < count; ++i) {
        KeshDateRecord record{};
        if (m_kesh.kesh_backup_get_time(m_hExport, i, &record) != 0 ||
            !SameDay(record, inputs.day)) {
            continue;
        }
        m_kesh.kesh_backup_set_cam(m_hExport, m_nChannelBits, 0);
        m_kesh.kesh_backup_set_from(m_hExport, i, start);
        m_kesh.kesh_backup_set_to(m_hExport, i, end);
        m_kesh.kesh_backup_start(m_hExport);
        break;
    }
}

}  // namespace zelvo::harbex
