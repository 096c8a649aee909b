#pragma once
// The export dialog: target drive with its free space, day, start and end time,
// channels, size estimation, export with progress, stop, and opening the target.
// It owns one export handle of the remote-access library for its whole life.

#include <QDialog>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "drive_list.h"
#include "export_job.h"
#include "export_texts.h"
#include "harbex_params.h"
#include "kesh_library.h"
#include "size_texts.h"
#include "zelvo/message_endpoint.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimeEdit;

namespace zelvo::harbex {

// The window of the export job: it builds the controls, hands their values to the job
// and shows what the job tells it.
class CHarbexDlg final : public QDialog, private ExportView {
    Q_OBJECT
  public:
    CHarbexDlg(KeshLibrary& kesh, const HarbexParams& params, const ExportTexts& texts,
               const DriveSource& drives, ExportKind kind, QWidget* parent = nullptr);
    ~CHarbexDlg() override;

    void ShowFreeSpace(const std::string& folder) { m_job.ShowFreeSpace(folder); }

    // Job state, for tests.
    int ExportHandle() const { return m_job.ExportHandle(); }
    bool IsSaving() const { return m_job.IsSaving(); }
    bool StopRequested() const { return m_job.StopRequested(); }
    int DateIndex() const { return m_job.DateIndex(); }
    uint64_t EstimatedSize() const { return m_job.EstimatedSize(); }
    const std::string& TargetFolder() const { return m_job.TargetFolder(); }
    const std::vector<KeshDateRecord>& DateRecords() const { return m_job.DateRecords(); }
    zelvo::MessageWindow& Window() { return m_job.Window(); }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // ExportView.
    ExportInputs Inputs() const override;
    void SetStatus(const QString& text) override;
    void SetPercent(const QString& text) override;
    void SetProgressRange(int upper) override;
    void SetProgress(int position) override;
    void SetSizeText(const QString& text) override;
    void SetFreeSpaceText(const QString& text) override;
    void SetButtonOne(const QString& caption) override;
    void EnableControls(bool on) override;
    void ShowDateEntries(const std::vector<DateEntryItem>& items, int pick) override;
    int ShowMessageBox(const QString& text, int flags) override;
    void EndDialog() override;

    void BuildControls();
    void OnInitDialog();
    void OnSelectAll(bool pressed);
    void OnOpen();
    // Widens controls whose texts need more room than the template gave them.
    void FitTextsToRoom();
    // Places the free-space text (whole) and the drive list (the rest) on their row.
    void LayoutDriveRow();
    QCheckBox* ChannelBox(int n) const { return m_channelBoxes[static_cast<size_t>(n - 1)]; }
    int ChannelCount() const;

    const HarbexParams& m_params;
    const ExportTexts& m_texts;
    ExportJob m_job;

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

    std::unique_ptr<zelvo::MessageEndpoint> m_endpoint;
};

}  // namespace zelvo::harbex
