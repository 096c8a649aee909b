#pragma once
// The export dialog: target drive with its free space, day, start and end time,
// channels, size estimation, export with progress, stop, and opening the target.
// It owns one export handle of the remote-access library for its whole life.

#include <QDate>
#include <QDialog>
#include <QTime>
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "drive_list.h"
#include "export_texts.h"
#include "harbex_params.h"
#include "kesh_library.h"
#include "size_texts.h"
#include "zelvo/message_endpoint.h"
#include "zelvo/window_message.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimeEdit;

namespace harbex {

// Starts an export on the date record of the picked day: wParam 1, lParam = number of
// date records.
inline constexpr uint32_t WM_BACKUP_START = zelvo::WM_USER + 100;
// Posted to itself when closing while connected: kesh_backup_disconnect.
inline constexpr uint32_t WM_BACKUP_DISCONNECT = zelvo::WM_USER + 101;
// A notification of the library, forwarded to the window's thread: wParam = code,
// lParam = value.
inline constexpr uint32_t WM_BACKUP_NOTIFY = zelvo::WM_USER + 102;

class CHarbexDlg final : public QDialog {
    Q_OBJECT
  public:
    CHarbexDlg(KeshLibrary& kesh, const HarbexParams& params, const ExportTexts& texts,
               const DriveSource& drives, ExportKind kind, QWidget* parent = nullptr);
    ~CHarbexDlg() override;

    // The library's notification entry (any thread); context is the dialog. Returns 0.
    static int BackupNotify(void* context, int cbType, int value);

    // Operations of the export job.
    bool PrepareExport();
    bool ShowSelectedSize(uint64_t size);
    void ShowProgress(int position);
    void ResetJob();
    void ReportFailure();
    void EnableControls(bool on);
    void ShowFreeSpace(const std::string& folder);
    void RefreshDateEntries(const QDate& day, bool force);

    // Handlers of the buttons.
    void OnEstimation();
    void OnBackup();
    void OnButtonOne();
    void OnSelectAll(bool pressed);
    void OnOpen();

    // Job state, for the window and for tests.
    int ExportHandle() const { return m_hExport; }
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
    zelvo::MessageWindow& Window() { return m_window; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void BuildControls();
    void OnInitDialog();
    void Login();
    void BuildDriveList();
    void OnDriveChanged(int index);
    void OnDateEntryChanged(int index);
    zelvo::LRESULT OnMessage(uint32_t msg, zelvo::WPARAM wParam, zelvo::LPARAM lParam);
    void HandleNotify(int cbType, int value);
    // The notifications after a stop request that end the export or the dialog; true
    // when `cbType` was one of them.
    bool HandleStoppedNotify(int cbType);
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
    // Widens controls whose texts need more room than the template gave them.
    void FitTextsToRoom();
    // Places the free-space text (whole) and the drive list (the rest) on their row.
    void LayoutDriveRow();
    void OnBackupStart(zelvo::WPARAM wParam, zelvo::LPARAM lParam);
    void SetStatus(const QString& text);
    // `text` and, after it, the library's reason of its last failure (when it gave one).
    QString WithReason(const QString& text) const;
    void LoadDateRecords();
    QCheckBox* ChannelBox(int n) const { return m_channelBoxes[static_cast<size_t>(n - 1)]; }
    int ChannelCount() const;

    KeshLibrary& m_kesh;
    const HarbexParams& m_params;
    const ExportTexts& m_texts;
    const DriveSource& m_driveSource;

    // Job state.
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

    QString m_strSelectAll;
    QString m_strSelectNone;
    bool m_bInitDone = false;

    // Controls.
    QPushButton* m_buttonOne = nullptr;
    QPushButton* m_backup = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_estimation = nullptr;
    QPushButton* m_selectAll = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_percent = nullptr;
    QLabel* m_freeSpace = nullptr;
    QLineEdit* m_sizeBox = nullptr;
    QProgressBar* m_progress = nullptr;
    QDateEdit* m_dayPicker = nullptr;
    QTimeEdit* m_startPicker = nullptr;
    QTimeEdit* m_endPicker = nullptr;
    QComboBox* m_driveList = nullptr;
    QComboBox* m_kindList = nullptr;
    QComboBox* m_dateEntries = nullptr;
    std::array<QCheckBox*, 32> m_channelBoxes{};

    zelvo::MessageWindow m_window;
    std::unique_ptr<zelvo::MessageEndpoint> m_endpoint;
};

}  // namespace harbex
