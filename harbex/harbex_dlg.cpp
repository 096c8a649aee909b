#include "harbex_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimeEdit>
#include <QUrl>
#include <algorithm>
#include <array>
#include <filesystem>

#include "elided_combo.h"
#include "harbex_ids.h"
#include "harbex_log.h"
#include "window_endpoint.h"
#include "zelvo/control_names.h"
#include "zelvo/dialog_units.h"
#include "zelvo/message_box.h"

// Resources of a static library are registered by hand.
static void InitHarbexResources() {
    Q_INIT_RESOURCE(harbex);
}

namespace harbex {
namespace {

constexpr const char* kExportCaption = "File Export";

QLabel* AddLabel(QWidget* parent, const QFont& font, int id, const QString& text, int x, int y,
                 int w, int h, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* label = new QLabel(text, parent);
    if (id != -1) label->setObjectName(ControlName(id));
    label->setAlignment(align);
    zelvo::PlaceControl(label, font, x, y, w, h);
    return label;
}

QPushButton* AddButton(QWidget* parent, const QFont& font, int id, const QString& text, int x,
                       int y, int w, int h) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(ControlName(id));
    zelvo::PlaceControl(button, font, x, y, w, h);
    return button;
}

// Local calendar time of a command-line time; an invalid date when it cannot be converted.
QDateTime LocalDateTime(int64_t secondsSince1970) {
    return QDateTime::fromSecsSinceEpoch(secondsSince1970, Qt::LocalTime);
}

bool SameDay(const KeshDateRecord& record, const QDate& day) {
    return record.field[0] == day.year() && record.field[1] == day.month() &&
           record.field[2] == day.day();
}

int SecondsOf(const QTime& time) {
    return SecondsOfDay(time.hour(), time.minute(), time.second());
}

}  // namespace

CHarbexDlg::CHarbexDlg(KeshLibrary& kesh, const HarbexParams& params, const ExportTexts& texts,
                       const DriveSource& drives, ExportKind kind, QWidget* parent)
    : QDialog(parent),
      m_kesh(kesh),
      m_params(params),
      m_texts(texts),
      m_driveSource(drives),
      m_kind(kind),
      m_window(
          [this](uint32_t msg, zelvo::WPARAM w, zelvo::LPARAM l) { return OnMessage(msg, w, l); }) {
    InitHarbexResources();
    m_hExport = m_kesh.kesh_backup_new(0, static_cast<int>(kind));
    BuildControls();
    m_endpoint = RegisterProgramWindow(this, &m_window, [](uint32_t msg) {
        return msg == WM_BACKUP_START || msg == WM_BACKUP_DISCONNECT;
    });
}

CHarbexDlg::~CHarbexDlg() {
    // The library's thread ends here, before the window its notifications are posted to.
    m_kesh.kesh_backup_delete(m_hExport);
}

void CHarbexDlg::BuildControls() {
    QFont dialogFont = font();
    dialogFont.setPointSize(9);
    setFont(dialogFont);
    setWindowTitle("Remote Backup");
    setWindowIcon(QIcon(":/harbex/128.svg"));
    setFixedSize(zelvo::DialogUnitsToPixels(QSize(235, 285), dialogFont));

    // Controls in template order, which is the tab order.
    m_buttonOne = AddButton(this, dialogFont, IDOK_BUTTON, "OK", 194, 265, 34, 13);
    for (int n = 1; n <= kChannelBoxes; ++n) {
        auto* box = new QCheckBox(QString("CH %1").arg(n), this);
        box->setObjectName(ControlName(IDC_CHANNEL_FIRST + n - 1));
        const int column = (n - 1) % 4;
        const int row = (n - 1) / 4;
        zelvo::PlaceControl(box, dialogFont, 21 + 52 * column, 105 + 14 * row, n <= 9 ? 27 : 30, 9);
        m_channelBoxes[static_cast<size_t>(n - 1)] = box;
        if (n == 1)
            AddLabel(this, dialogFont, IDC_LABEL_EXPORT_TIME, "Export Time :", 13, 50, 47, 8);
    }
    auto* frame = new QGroupBox(this);
    zelvo::PlaceControl(frame, dialogFont, 7, 7, 221, 80);
    frame->lower();
    auto* channelFrame = new QGroupBox("Select channels", this);
    channelFrame->setObjectName(ControlName(IDC_GROUP_CHANNELS));
    zelvo::PlaceControl(channelFrame, dialogFont, 7, 91, 221, 144);
    channelFrame->lower();
    AddLabel(this, dialogFont, IDC_LABEL_DRIVE, "Backup Drive :", 13, 19, 46, 8);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(ControlName(IDC_PROGRESS));
    m_progress->setTextVisible(false);
    zelvo::PlaceControl(m_progress, dialogFont, 7, 249, 221, 11);
    // The whole width, under the percent text (which shows only while an export runs),
    // so that a failure's reason fits.
    m_status = AddLabel(this, dialogFont, IDC_STATUS, "", 7, 238, 221, 8);
    m_backup = AddButton(this, dialogFont, IDC_BACKUP, "&Save", 102, 265, 34, 13);
    m_backup->setDefault(true);
    m_dayPicker = new QDateEdit(this);
    m_dayPicker->setObjectName(ControlName(IDC_DAY_PICKER));
    m_dayPicker->setCalendarPopup(true);
    m_dayPicker->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
    m_dayPicker->setAlignment(Qt::AlignRight);
    zelvo::PlaceControl(m_dayPicker, dialogFont, 62, 48, 136, 14);
    m_startPicker = new QTimeEdit(this);
    m_startPicker->setObjectName(ControlName(IDC_START_TIME));
    m_startPicker->setDisplayFormat("HH:mm:ss");
    m_startPicker->setAlignment(Qt::AlignRight);
    zelvo::PlaceControl(m_startPicker, dialogFont, 62, 65, 62, 14);
    m_endPicker = new QTimeEdit(this);
    m_endPicker->setObjectName(ControlName(IDC_END_TIME));
    m_endPicker->setDisplayFormat("HH:mm:ss");
    m_endPicker->setAlignment(Qt::AlignRight);
    zelvo::PlaceControl(m_endPicker, dialogFont, 149, 65, 62, 14);
    AddLabel(this, dialogFont, -1, "~", 134, 67, 8, 8);
    m_selectAll = AddButton(this, dialogFont, IDC_SELECT_ALL, "Select All", 177, 218, 45, 12);
    m_selectAll->setCheckable(true);
    m_freeSpace = AddLabel(this, dialogFont, IDC_FREE_SPACE, "", 96, 19, 127, 8);
    m_driveList = new CElidedComboBox(this);
    m_driveList->setObjectName(ControlName(IDC_DRIVE_LIST));
    zelvo::PlaceControl(m_driveList, dialogFont, 62, 17, 30, 12);
    // A fixed width: long mount paths are elided, never allowed to push the free space out.
    m_driveList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_driveList->setMinimumContentsLength(1);
    m_sizeBox = new QLineEdit(this);
    m_sizeBox->setObjectName(ControlName(IDC_SELECTED_SIZE));
    m_sizeBox->setReadOnly(true);
    zelvo::PlaceControl(m_sizeBox, dialogFont, 62, 33, 101, 12);
    AddLabel(this, dialogFont, IDC_LABEL_SIZE, "Selected Size :", 13, 35, 46, 8);
    m_percent = AddLabel(this, dialogFont, IDC_PERCENT, "", 169, 238, 59, 8,
                         Qt::AlignRight | Qt::AlignVCenter);
    m_kindList = new QComboBox(this);
    m_kindList->setObjectName(ControlName(IDC_KIND_LIST));
    zelvo::PlaceControl(m_kindList, dialogFont, 7, 265, 95, 13);
    m_open = AddButton(this, dialogFont, IDC_OPEN_FOLDER, "&Open", 138, 265, 34, 13);
    m_estimation = AddButton(this, dialogFont, IDC_ESTIMATION, "Estimation", 164, 33, 47, 12);
    m_dateEntries = new QComboBox(this);
    m_dateEntries->setObjectName(ControlName(IDC_DATE_ENTRIES));
    zelvo::PlaceControl(m_dateEntries, dialogFont, 200, 49, 24, 12);
    m_dateEntries->hide();

    // Controls without a caption of their own, named for screen readers.
    m_startPicker->setAccessibleName(QStringLiteral("Start time"));
    m_endPicker->setAccessibleName(QStringLiteral("End time"));
    m_progress->setAccessibleName(QStringLiteral("Export progress"));
    m_kindList->setAccessibleName(QStringLiteral("Export kind"));
    m_dateEntries->setAccessibleName(QStringLiteral("Recording of the day"));

    connect(m_backup, &QPushButton::clicked, this, &CHarbexDlg::OnBackup);
    connect(m_buttonOne, &QPushButton::clicked, this, &CHarbexDlg::OnButtonOne);
    connect(m_selectAll, &QPushButton::clicked, this, &CHarbexDlg::OnSelectAll);
    connect(m_dayPicker, &QDateEdit::dateChanged, this,
            [this](const QDate& day) { RefreshDateEntries(day, false); });
    connect(m_driveList, &QComboBox::activated, this, &CHarbexDlg::OnDriveChanged);
    connect(m_dateEntries, &QComboBox::activated, this, &CHarbexDlg::OnDateEntryChanged);
    connect(m_estimation, &QPushButton::clicked, this, &CHarbexDlg::OnEstimation);
    connect(m_open, &QPushButton::clicked, this, &CHarbexDlg::OnOpen);
}

void CHarbexDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_bInitDone) {
        m_bInitDone = true;
        OnInitDialog();
    }
}

int CHarbexDlg::ChannelCount() const {
    return ChannelBoxCount(m_params.tch);
}

void CHarbexDlg::OnInitDialog() {
    for (int n = ChannelCount() + 1; n <= kChannelBoxes; ++n) ChannelBox(n)->hide();

    const QDateTime start = LocalDateTime(m_params.st);
    const QDateTime end = LocalDateTime(m_params.et);
    m_chosenDay = start.date();
    m_startTime = start.time();
    m_endTime = end.time();
    {
        // Setting the picker is not a change by the user.
        const QSignalBlocker block(m_dayPicker);
        m_dayPicker->setDate(m_chosenDay);
    }
    m_startPicker->setTime(m_startTime);
    m_endPicker->setTime(m_endTime);

    m_progress->setRange(0, 0);
    m_progress->setValue(0);
    m_progress->setRange(0, 1);  // an empty range would animate as "busy"

    BuildDriveList();
    if (!m_drives.empty()) {
        m_driveList->setCurrentIndex(0);
        m_nSelectedDrive = 0;
        m_strTargetFolder = m_drives[0].mountPoint;
        ShowFreeSpace(m_strTargetFolder);
        ShowSelectedSize(m_nEstimatedSize);
    }

    m_strSelectAll = m_texts.Text("IDS_FE_SELECT_ALL");
    m_strSelectNone = m_texts.Text("IDS_FE_SELECT_NONE");

    setWindowTitle(m_texts.Text("IDS_FILEEXPORT_TITLE"));
    FindControl<QLabel>(this, IDC_LABEL_DRIVE)->setText(m_texts.Text("IDS_FE_SAVEFOLDER"));
    FindControl<QLabel>(this, IDC_LABEL_EXPORT_TIME)->setText(m_texts.Text("IDS_FE_EXPORTTIME"));
    FindControl<QGroupBox>(this, IDC_GROUP_CHANNELS)
        ->setTitle(m_texts.Text("IDS_FE_SELECT_CHANNEL"));
    m_selectAll->setText(m_strSelectAll);
    m_buttonOne->setText(m_texts.Text("IDS_FE_OK", "&OK"));
    FindControl<QLabel>(this, IDC_LABEL_SIZE)->setText(m_texts.Text("IDS_FE_CAPACITY_DISPLAY"));
    m_estimation->setText(m_texts.Text("IDS_FE_BTN_ESTIMATION"));
    m_backup->setText(m_texts.Text("IDS_FE_BACKUP"));
    FitTextsToRoom();
    zelvo::NameControlsFromCaptions(this);

    m_kindList->addItem(m_texts.Text("IDS_FE_FILETYPE_EXE"));
    m_kindList->addItem(m_texts.Text("IDS_FE_FILETYPE_AVI"));
    m_kindList->setCurrentIndex(m_kind == ExportKind::Avi ? 1 : 0);
    m_kindList->setEnabled(false);

    SetStatus(m_texts.Text("IDS_FE_READY"));
    ResetJob();
    Login();
}

void CHarbexDlg::FitTextsToRoom() {
    const QFont dialogFont = font();
    const auto px = [&dialogFont](int dlu) {
        return zelvo::DialogUnitsToPixels(QSize(dlu, 0), dialogFont).width();
    };
    // The channel boxes may take their whole column (52 units apart).
    for (QCheckBox* box : m_channelBoxes) {
        zelvo::GrowToText(box, box->x(), box->x() + px(50) - 1);
    }
    // Labels in front of a control grow to the left, into the frame's margin.
    for (const int id : {IDC_LABEL_DRIVE, IDC_LABEL_EXPORT_TIME, IDC_LABEL_SIZE}) {
        zelvo::GrowToText(FindControl<QLabel>(this, id), px(9), px(62) - 2);
    }
    LayoutDriveRow();
}

void CHarbexDlg::LayoutDriveRow() {
    const QFont dialogFont = font();
    const auto px = [&dialogFont](int dlu) {
        return zelvo::DialogUnitsToPixels(QSize(dlu, 0), dialogFont).width();
    };
    // The free-space text gets the room its text needs, ending at the frame's edge; the
    // drive list beside it keeps what is left, at least 24 units, and elides.
    const int needed = m_freeSpace->fontMetrics().horizontalAdvance(m_freeSpace->text()) + 4;
    const int right = px(226);
    const int left = std::max(px(62 + 24 + 2), right - needed);
    m_freeSpace->setGeometry(left, m_freeSpace->y(), right - left, m_freeSpace->height());
    QRect list = m_driveList->geometry();
    list.setRight(left - px(2));
    m_driveList->setGeometry(list);
}

void CHarbexDlg::Login() {
    m_nStopRequest.exchange(0);
    m_kesh.kesh_set_cb(m_hExport, &CHarbexDlg::BackupNotify, this);
    EnableControls(false);
    const int login = m_kesh.kesh_set_login(m_hExport, m_params.ip.c_str(), m_params.port,
                                            m_params.user.c_str(), m_params.passwd.c_str(), 10);
    if (login != 0) {
        SetStatus("RemoteBackup login failed.");
        HarbexLog(zelvo::kLogNotice, "RemoteBackup login failed. (%d)", login);
        return;
    }
    SetStatus("RemoteBackup login.");
    const int connected = m_kesh.kesh_backup_connect(m_hExport);
    if (connected != 0) {
        SetStatus("RemoteBackup Connect failed.");
        HarbexLog(zelvo::kLogNotice, "RemoteBackup Connect failed. (%d)", connected);
    }
}

void CHarbexDlg::BuildDriveList() {
    m_drives = ListDrives(m_driveSource, [](const std::string& mountPoint, int type) {
        HarbexLog(zelvo::kLogTrace, "Drive = %s, DriveType=%d", mountPoint.c_str(), type);
    });
    for (const DriveEntry& drive : m_drives) {
        m_driveList->addItem(QString(" %1 ").arg(QString::fromStdString(drive.mountPoint)));
    }
}

void CHarbexDlg::ShowFreeSpace(const std::string& folder) {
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
    m_freeSpace->setText(QString::fromStdString(FormatFreeSpace(freeBytes, totalBytes)));
    LayoutDriveRow();
}

bool CHarbexDlg::ShowSelectedSize(uint64_t size) {
    m_nEstimatedSize = size;
    const QString text = QString::fromStdString(FormatSelectedSize(size));
    // With no drive listed there is nowhere to write: nothing fits.
    const uint64_t freeBytes =
        m_nSelectedDrive >= 0 ? m_drives[static_cast<size_t>(m_nSelectedDrive)].freeBytes : 0;
    if (size != 0 && freeBytes <= size) {
        zelvo::ShowMessageBox(this, m_texts.Text("IDS_FE_MSG_INVALID_SIZE"), kExportCaption,
                              zelvo::MB_OK | zelvo::MB_ICONERROR);
        m_sizeBox->setText(text);
        return false;
    }
    m_sizeBox->setText(text);
    return true;
}

void CHarbexDlg::OnDriveChanged(int index) {
    if (index < 0 || index == m_nSelectedDrive || index >= static_cast<int>(m_drives.size()))
        return;
    m_nSelectedDrive = index;
    m_strTargetFolder = m_drives[static_cast<size_t>(index)].mountPoint;
    ShowFreeSpace(m_strTargetFolder);
    ShowSelectedSize(m_nEstimatedSize);
}

void CHarbexDlg::OnSelectAll(bool pressed) {
    for (int n = 1; n <= ChannelCount(); ++n) {
        QCheckBox* box = ChannelBox(n);
        if (!box->isHidden() && box->isEnabled()) box->setChecked(pressed);
    }
    m_selectAll->setText(pressed ? m_strSelectNone : m_strSelectAll);
}

void CHarbexDlg::EnableControls(bool on) {
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_driveList, m_dayPicker, m_startPicker, m_endPicker,
                                         m_estimation, m_selectAll, m_backup, m_open}) {
        control->setEnabled(on);
    }
    for (int n = 1; n <= ChannelCount(); ++n) ChannelBox(n)->setEnabled(on);
}

void CHarbexDlg::RefreshDateEntries(const QDate& day, bool force) {
    if (!force && day == m_chosenDay) return;
    m_dateEntries->clear();
    int n = 0;
    int pick = 0;
    for (size_t j = 0; j < m_dateRecords.size(); ++j) {
        if (!SameDay(m_dateRecords[j], day)) continue;
        ++n;
        m_dateEntries->addItem(QString::number(n), static_cast<int>(j));
        m_nDateIndex = static_cast<int>(j);
        if (force && n == m_params.dateIndex) pick = n - 1;
    }
    if (n > 1) {
        m_dateEntries->show();
        m_dateEntries->setCurrentIndex(pick);
        m_nDateIndex = m_dateEntries->itemData(pick).toInt();
    } else {
        m_dateEntries->hide();
    }
    m_chosenDay = day;
}

void CHarbexDlg::OnDateEntryChanged(int index) {
    if (index >= 0) m_nDateIndex = m_dateEntries->itemData(index).toInt();
}

void CHarbexDlg::OnOpen() {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(m_strTargetFolder)));
}

bool CHarbexDlg::PrepareExport() {
    uint32_t bits = 0;
    for (int i = 0; i < ChannelCount(); ++i) {
        if (ChannelBox(i + 1)->isChecked()) bits |= 1u << i;
    }
    if (bits == 0) return false;

    const QDate day = m_dayPicker->date();
    const QTime startTime = m_startPicker->time();
    const QTime endTime = m_endPicker->time();
    const int start = SecondsOf(startTime);
    const int end = SecondsOf(endTime);
    if (start == end) return false;
    // A day without recordings keeps the index of another day's record: exporting that
    // day under this day's name would be wrong, so nothing is done.
    if (!m_dateRecords.empty() &&
        (m_nDateIndex < 0 || m_nDateIndex >= static_cast<int>(m_dateRecords.size()) ||
         !SameDay(m_dateRecords[static_cast<size_t>(m_nDateIndex)], day))) {
        HarbexLog(zelvo::kLogFailure, "No recording on %04d-%02d-%02d.", day.year(), day.month(),
                  day.day());
        SetStatus(m_texts.Text("IDS_FE_NO_RECORDING"));
        return false;
    }

    m_chosenDay = day;
    m_startTime = startTime;
    m_endTime = endTime;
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
              m_nChannelBits, day.year(), day.month(), day.day(), startTime.hour(),
              startTime.minute(), startTime.second(), endTime.hour(), endTime.minute(),
              endTime.second(), m_nDateIndex);
    return true;
}

void CHarbexDlg::OnEstimation() {
    if (!PrepareExport()) return;
    if (const int r = m_kesh.kesh_backup_esti(m_hExport); r != 0) {
        // A refused request brings no notification: the inputs must not stay disabled.
        HarbexLog(zelvo::kLogNotice, "kesh_backup_esti Failed. (%d)", r);
        SetStatus(m_texts.Text("IDS_FE_BACKUPERROR"));
        ResetJob();
        return;
    }
    EnableControls(false);
}

void CHarbexDlg::OnBackup() {
    if (!PrepareExport()) return;
    const QDate day = m_dayPicker->date();
    const QTime time = m_startPicker->time();
    std::tm when{};
    when.tm_year = day.year() - 1900;
    when.tm_mon = day.month() - 1;
    when.tm_mday = day.day();
    when.tm_hour = time.hour();
    when.tm_min = time.minute();
    when.tm_sec = time.second();
    m_strLastTarget = TargetName(m_strTargetFolder, m_kind, when);

    if (const int r = m_kesh.kesh_backup_set_name(m_hExport, m_strLastTarget.c_str()); r != 0) {
        HarbexLog(zelvo::kLogNotice, "kesh_backup_set_name Failed. (%d)", r);
        SetStatus(m_texts.Text("IDS_FE_BACKUPERROR"));
        ResetJob();
        return;
    }
    int r = m_kesh.kesh_backup_start(m_hExport);
    if (r == KeshErrTargetExists) {
        // An earlier package of this name is replaced only when the user says so.
        if (zelvo::ShowMessageBox(this, m_texts.Text("IDS_FE_MSG_REPLACE"), kExportCaption,
                                  zelvo::MB_OKCANCEL | zelvo::MB_ICONQUESTION) != zelvo::IDOK) {
            HarbexLog(zelvo::kLogNotice, "%s exists; kept.", m_strLastTarget.c_str());
            SetStatus(m_texts.Text("IDS_FE_BACKUPCANCEL"));
            ResetJob();
            return;
        }
        m_kesh.kesh_backup_set_replace(m_hExport, 1);
        r = m_kesh.kesh_backup_start(m_hExport);
    }
    if (r != 0) {
        HarbexLog(zelvo::kLogNotice, "kesh_backup_start Failed. (%d)", r);
        SetStatus(m_texts.Text("IDS_FE_BACKUPERROR"));
        ResetJob();
        return;
    }
    m_bSaving = true;
    EnableControls(false);
    ShowProgress(0);
    SetStatus(m_texts.Text("IDS_FE_WRITE"));
}

void CHarbexDlg::ShowProgress(int position) {
    if (m_nTotal == 0) return;
    m_progress->setValue(position);
    m_nPosition = position;
    m_percent->setText(QString::fromStdString(PercentText(position, m_nTotal)));
}

void CHarbexDlg::OnButtonOne() {
    m_nStopRequest.exchange(1);
    if (m_bSaving) {
        m_bAskingStop = true;
        const int answer = zelvo::ShowMessageBox(this, m_texts.Text("IDS_FE_MSG_SAVE_CANCEL"),
                                                 kExportCaption, zelvo::MB_OKCANCEL);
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
        reject();
    }
}

void CHarbexDlg::ResetJob() {
    m_nPosition = 0;
    m_bSaving = false;
    m_nStopRequest.exchange(0);
    EnableControls(true);
    m_percent->clear();
    if (m_nTotal != 0) {
        m_progress->setValue(0);
        m_percent->clear();
    }
    m_buttonOne->setText(m_texts.Text("IDS_FE_OK", "OK"));
    m_buttonOne->setEnabled(true);
    ShowFreeSpace(m_strTargetFolder);
}

void CHarbexDlg::ReportFailure() {
    SetStatus(WithReason(m_texts.Text("IDS_FE_BACKUPERROR")));
    ResetJob();
}

QString CHarbexDlg::WithReason(const QString& text) const {
    char buffer[1000] = {};
    m_kesh.kesh_get_reason(m_hExport, buffer, 999);
    buffer[999] = '\0';
    const QString reason = QString::fromUtf8(buffer).left(kTextBufferSize).trimmed();
    // The reason belongs in the status line itself: a tooltip alone is never found.
    return reason.isEmpty() ? text : text + QLatin1Char(' ') + reason;
}

void CHarbexDlg::SetStatus(const QString& text) {
    // A text longer than the line is elided in the middle; the whole of it is the
    // line's tooltip.
    const int room = m_status->contentsRect().width();
    const QString shown = m_status->fontMetrics().elidedText(text, Qt::ElideMiddle, room);
    m_status->setText(shown);
    m_status->setToolTip(shown == text ? QString() : text);
}

int CHarbexDlg::BackupNotify(void* context, int cbType, int value) {
    auto* dialog = static_cast<CHarbexDlg*>(context);
    dialog->m_window.Post(WM_BACKUP_NOTIFY,
                          static_cast<zelvo::WPARAM>(static_cast<uint32_t>(cbType)), value);
    return 0;
}

zelvo::LRESULT CHarbexDlg::OnMessage(uint32_t msg, zelvo::WPARAM wParam, zelvo::LPARAM lParam) {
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

void CHarbexDlg::LoadDateRecords() {
    m_dateRecords.clear();
    const int count = m_kesh.kesh_backup_num_date(m_hExport);
    for (int i = 0; i < count; ++i) {
        KeshDateRecord record{};
        if (m_kesh.kesh_backup_get_time(m_hExport, i, &record) == 0)
            m_dateRecords.push_back(record);
    }
    RefreshDateEntries(m_chosenDay, true);
}

void CHarbexDlg::HandleNotify(int cbType, int value) {
    HarbexLog(zelvo::kLogTrace, "BackupNotify :: cb_type = %d, value = %d", cbType, value);
    if (m_nStopRequest.load() != 0 && HandleStoppedNotify(cbType)) return;
    using Handler = void (CHarbexDlg::*)(int value);
    static constexpr std::pair<int, Handler> kHandlers[] = {
        {NotifyConnect, &CHarbexDlg::OnNotifyConnect},
        {NotifyDisconnect, &CHarbexDlg::OnNotifyDisconnect},
        {NotifyBackupBegin, &CHarbexDlg::OnNotifyBackupBegin},
        {NotifyBackupEnd, &CHarbexDlg::OnNotifyBackupEnd},
        {NotifyDateList, &CHarbexDlg::OnNotifyDateList},
        {NotifyBackupProgress, &CHarbexDlg::OnNotifyBackupProgress},
        {NotifyEstimateBegin, &CHarbexDlg::OnNotifyEstimateBegin},
        {NotifyEstimateEnd, &CHarbexDlg::OnNotifyEstimateEnd},
        {NotifyEstimateSize, &CHarbexDlg::OnNotifyEstimateSize},
    };
    for (const auto& [type, handler] : kHandlers) {
        if (type == cbType) {
            (this->*handler)(value);
            break;
        }
    }
    HarbexLog(zelvo::kLogTrace, "BackupNotify :: cb_type = %d, value = %d (End)", cbType, value);
}

bool CHarbexDlg::HandleStoppedNotify(int cbType) {
    if (cbType == NotifyDisconnect) {
        reject();
        return true;
    }
    if (cbType != NotifyBackupEnd) return false;
    // Room for any path: a name cut short could be another file (the whole recording
    // of an earlier export, without its ".part").
    std::array<char, 4097> name{};
    m_kesh.kesh_backup_get_name(m_hExport, name.data(), static_cast<int>(name.size()));
    name.back() = '\0';
    const std::string path = name.data();
    const int answer = zelvo::ShowMessageBox(this, m_texts.Text("IDS_FE_MSG_SAVEFILE_DELETE"),
                                             kExportCaption, zelvo::MB_OKCANCEL);
    QString status = m_texts.Text("IDS_FE_BACKUPCANCEL");
    if (answer == zelvo::IDOK && !path.empty()) {
        std::error_code ec;
        if (path.size() + 1 >= name.size()) {
            ec = std::make_error_code(std::errc::filename_too_long);
        } else {
            std::filesystem::remove(std::filesystem::path(path), ec);
        }
        if (ec) {
            // The user asked for the file to go: that it is still there must be said.
            HarbexLog(zelvo::kLogFailure, "Deleting %s failed. (%s)", path.c_str(),
                      ec.message().c_str());
            status += QString(" %1 was not deleted: %2")
                          .arg(QString::fromStdString(path), QString::fromStdString(ec.message()));
        }
    }
    SetStatus(status);
    ResetJob();
    return true;
}

void CHarbexDlg::OnNotifyConnect(int value) {
    if (value == 0) {
        SetStatus(m_texts.Text("IDS_FE_CONNECT"));
    } else {
        ReportFailure();
        SetStatus(WithReason(m_texts.Text("IDS_FE_CONNECT_FAIL")));
    }
    EnableControls(true);
}

void CHarbexDlg::OnNotifyDisconnect(int value) {
    if (value != 0) {
        ReportFailure();
        return;
    }
    SetStatus(m_texts.Text("IDS_FE_DISCONNECT"));
    EnableControls(false);
    m_bSaving = false;
}

void CHarbexDlg::OnNotifyBackupBegin(int value) {
    if (value < 0) {
        ReportFailure();
        return;
    }
    m_nTotal = value;
    m_progress->setRange(0, std::max(value, 1));
    m_progress->setValue(0);
    m_buttonOne->setText(m_texts.Text("IDS_FE_CANCEL", "Cancel"));
}

void CHarbexDlg::OnNotifyBackupEnd(int value) {
    if (value < 0) {
        ReportFailure();
        return;
    }
    ShowProgress(m_nTotal);
    zelvo::ShowMessageBox(this, m_texts.Text("IDS_FE_COMPLETE"), kExportCaption,
                          zelvo::MB_OK | zelvo::MB_ICONINFORMATION);
    SetStatus(m_texts.Text("IDS_FE_COMPLETE"));
    ResetJob();
}

void CHarbexDlg::OnNotifyDateList(int) {
    LoadDateRecords();
}

void CHarbexDlg::OnNotifyBackupProgress(int value) {
    if (value < 0) {
        ReportFailure();
    } else if (value > 0) {
        ShowProgress(value - 1);
    }
}

void CHarbexDlg::OnNotifyEstimateBegin(int value) {
    if (value < 0) {
        EnableControls(true);
        ReportFailure();
        return;
    }
    SetStatus("Start Estimation !");
    m_nTotal = value;
}

void CHarbexDlg::OnNotifyEstimateEnd(int value) {
    EnableControls(true);
    if (value != 0) {
        ReportFailure();
        return;
    }
    double size = 0;
    m_kesh.kesh_backup_get_range(m_hExport, 0, 0, 0, 0, &size);
    ShowSelectedSize(ByteCount(size));
}

void CHarbexDlg::OnNotifyEstimateSize(int value) {
    m_sizeBox->setText(QString::asprintf("%d MB", value));
}

void CHarbexDlg::OnBackupStart(zelvo::WPARAM wParam, zelvo::LPARAM lParam) {
    if (wParam != 1) return;
    const QDate day = m_dayPicker->date();
    const int start = SecondsOf(m_startPicker->time());
    const int end = SecondsOf(m_endPicker->time());
    // The count may come from another program: never look past the library's records.
    const long long count =
        std::min<long long>(lParam, std::max(0, m_kesh.kesh_backup_num_date(m_hExport)));
    for (int i = 0; i < count; ++i) {
        KeshDateRecord record{};
        if (m_kesh.kesh_backup_get_time(m_hExport, i, &record) != 0 || !SameDay(record, day)) {
            continue;
        }
        m_kesh.kesh_backup_set_cam(m_hExport, m_nChannelBits, 0);
        m_kesh.kesh_backup_set_from(m_hExport, i, start);
        m_kesh.kesh_backup_set_to(m_hExport, i, end);
        m_kesh.kesh_backup_start(m_hExport);
        break;
    }
}

}  // namespace harbex
