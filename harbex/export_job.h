#pragma once
// The export job of Harbex: one export handle of the remote-access library for the life
// of the export window, the login, the date records of the DVR, the drive table with its
// free space, the size estimate, the export with its progress, stop, failures and the end
// of the window, all driven by the library's notifications. No widgets: the window shows
// what the job tells its view (ExportView) and gives it the values of its controls.

#include <QDate>
#include <QString>
#include <QTime>
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "drive_list.h"
#include "export_texts.h"
#include "harbex_params.h"
#include "kesh_library.h"
#include "size_texts.h"
#include "zelvo/window_message.h"

namespace zelvo::harbex {

// Starts an export on the date record of the picked day: wParam 1, lParam = number of
// date records.
inline constexpr uint32_t WM_BACKUP_START = zelvo::WM_USER + 100;
// Posted to itself when closing while connected: kesh_backup_disconnect.
inline constexpr uint32_t WM_BACKUP_DISCONNECT = zelvo::WM_USER + 101;
// A notification of the library, forwarded to the window's thread: wParam = code,
// lParam = value.
inline constexpr uint32_t WM_BACKUP_NOTIFY = zelvo::WM_USER + 102;

inline constexpr const char* kExportCaption = "File Export";

// The values of the window's controls, taken when an operation needs them.
struct ExportInputs {
    uint32_t checkedChannels = 0;  // bit i: the box of channel i+1 is ticked
    QDate day;
    QTime start;
    QTime end;
};

// One item of the list of the chosen day's recordings: its text and its date record.
struct DateEntryItem {
    QString text;
    int record = 0;
};

// What the job needs of its window.
class ExportView {
  public:
    virtual ~ExportView() = default;
    virtual ExportInputs Inputs() const = 0;
    virtual void SetStatus(const QString& text) = 0;
    virtual void SetPercent(const QString& text) = 0;
    // The progress bar's range (0 to `upper`) and position.
    virtual void SetProgressRange(int upper) = 0;
    virtual void SetProgress(int position) = 0;
    virtual void SetSizeText(const QString& text) = 0;
    virtual void SetFreeSpaceText(const QString& text) = 0;
    // Button 1 ("OK" when idle, "Cancel" while an export runs), enabled.
    virtual void SetButtonOne(const QString& caption) = 0;
    // The inputs that the job disables while logging in, estimating and writing.
    virtual void EnableControls(bool on) = 0;
    // Fills the date-entry list and selects item `pick`; with fewer than two items the
    // list is hidden.
    virtual void ShowDateEntries(const std::vector<DateEntryItem>& items, int pick) = 0;
    // A message box with caption "File Export"; the button's id.
    virtual int ShowMessageBox(const QString& text, int flags) = 0;
    // Ends the window as cancelled.
    virtual void EndDialog() = 0;
};

class ExportJob final {
  public:
    ExportJob(KeshLibrary& kesh, const HarbexParams& params, const ExportTexts& texts,
              const DriveSource& drives, ExportKind kind, ExportView& view);
    ~ExportJob();
    ExportJob(const ExportJob&) = delete;
    ExportJob& operator=(const ExportJob&) = delete;

    // The library's notification entry (any thread); context is the job. Returns 0.
    static int BackupNotify(void* context, int cbType, int value);

    // The qualifying drives; the first one is selected, with its free space shown. The
    // texts are the drive list's items.
    std::vector<QString> BuildDriveList();
    // The user picked drive `index` of the list.
    void SelectDrive(int index);
    // The days of the start and end of the command line's span.
    void SetSpan(const QDate& day, const QTime& start, const QTime& end);
    // "Ready", the reset of the job, then the login and the connection.
    void Open();

    // Operations of the export job.
    bool PrepareExport();
    bool ShowSelectedSize(uint64_t size);
    void ShowProgress(int position);
    void ResetJob();
    void ReportFailure();
    void ShowFreeSpace(const std::string& folder);
    void RefreshDateEntries(const QDate& day, bool force);
    void ChooseDateEntry(int record);

    // Handlers of the buttons.
    void OnEstimation();
    void OnBackup();
    void OnButtonOne();

    // The job's messages (the library's notifications and the documented messages of
    // other programs) arrive here, on the window's thread.
    zelvo::MessageWindow& Window() { return m_window; }

    // Job state, for the window and for tests.
    int ExportHandle() const { return m_hExport; }
    ExportKind Kind() const { return m_kind; }
    bool IsSaving() const { return m_bSaving; }
    bool StopRequested() const { return m_nStopRequest.load() != 0; }
    uint32_t ChannelBits() const { return m_nChannelBits; }
    int DateIndex() const { return m_nDateIndex; }
    int Total() const { return m_nTotal; }
    uint64_t EstimatedSize() const { return m_nEstimatedSize; }
    const std::string& TargetFolder() const { return m_strTargetFolder; }
    const std::string& LastTargetName() const { return m_strLastTarget; }
    const std::vector<KeshDateRecord>& DateRecords() const { return m_dateRecords; }
    const std::vector<DriveEntry>& Drives() const { return m_drives; }

  private:
    void Login();
    zelvo::LRESULT OnMessage(uint32_t msg, zelvo::WPARAM wParam, zelvo::LPARAM lParam);
    void HandleNotify(int cbType, int value);
    // The notifications after a stop request that end the export or the window; true
    // when `cbType` was one of them.
    bool HandleStoppedNotify(int cbType, int value);
    // Deletes what a stopped export left, as the user asked; the reason when it stays.
    QString DeleteStoppedExport();
    // Starts the export, asking first when it would replace an earlier package.
    void StartExport();
    // One handler per notification type; `value` as the library sent it.
    void OnNotifyConnect(int value);
    void OnNotifyDisconnect(int value);
    void OnNotifyBackupBegin(int value);
    void OnNotifyBackupEnd(int value);
    void OnNotifyDateList(int value);
    void OnNotifyBackupProgress(int value);
    void OnNotifyEstimateBegin(int value);
    void OnNotifyEstimateEnd(int value);
    void OnNotifyEstimateSize(int value);
    void OnBackupStart(zelvo::WPARAM wParam, zelvo::LPARAM lParam);
    void LoadDateRecords();
    // `text` and, after it, the library's reason of its last failure (when it gave one).
    QString WithReason(const QString& text) const;

    KeshLibrary& m_kesh;
    const HarbexParams& m_params;
    const ExportTexts& m_texts;
    const DriveSource& m_driveSource;
    ExportView& m_view;

    int m_hExport = 0;
    ExportKind m_kind;
    std::atomic<int32_t> m_nStopRequest{0};
    bool m_bSaving = false;
    uint32_t m_nChannelBits = 1;
    int m_nDateIndex = 0;
    QDate m_chosenDay;
    QTime m_startTime;
    QTime m_endTime;
    int m_nStart = 0;
    int m_nEnd = 0;
    int m_nTotal = 0;
    int m_nPosition = 0;
    uint64_t m_nEstimatedSize = 0;
    std::string m_strTargetFolder;
    std::string m_strLastTarget;
    std::vector<KeshDateRecord> m_dateRecords;

    // Drive table.
    std::vector<DriveEntry> m_drives;
    int m_nSelectedDrive = -1;

    // While the stop question is open, the library's notifications wait here: the
    // answer decides whether an export that ended meanwhile counts as stopped.
    bool m_bAskingStop = false;
    std::vector<std::pair<int, int>> m_deferredNotify;

    zelvo::MessageWindow m_window;
};

}  // namespace zelvo::harbex
