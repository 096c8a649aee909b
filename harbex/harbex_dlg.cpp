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
    // Qt requires this macro to be used outside any namespace, which is why the helper stands
    // before namespace harbex opens.
    Q_INIT_RESOURCE(harbex);
}

namespace zelvo::harbex {
namespace {

// Positions and sizes are in dialog units, not pixels. An id of -1 leaves the label without an
// object name, for a label that no code looks up later.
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

}  // namespace

CHarbexDlg::CHarbexDlg(KeshLibrary& kesh, const HarbexParams& params, const ExportTexts& texts,
                       const DriveSource& drives, ExportKind kind, QWidget* parent)
    : QDialog(parent),
      m_params(params),
      m_texts(texts),
      m_job(kesh, params, texts, drives, kind, *this) {
    InitHarbexResources();
    BuildControls();
    m_endpoint = RegisterProgramWindow(this, &m_job.Window(), [](uint32_t msg) {
        return msg == WM_BACKUP_START || msg == WM_BACKUP_DISCONNECT;
    });
}

// The job (a member) ends the library's handle before the controls go.
CHarbexDlg::~CHarbexDlg() = default;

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

    connect(m_backup, &QPushButton::clicked, this, [this] { m_job.OnBackup(); });
    connect(m_buttonOne, &QPushButton::clicked, this, [this] { m_job.OnButtonOne(); });
    connect(m_selectAll, &QPushButton::clicked, this, &CHarbexDlg::OnSelectAll);
    connect(m_dayPicker, &QDateEdit::dateChanged, this,
            [this](const QDate& day) { m_job.RefreshDateEntries(day, false); });
    connect(m_driveList, &QComboBox::activated, this,
            [this](int index) { m_job.SelectDrive(index); });
    connect(m_dateEntries, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) m_job.ChooseDateEntry(m_dateEntries->itemData(index).toInt());
    });
    connect(m_estimation, &QPushButton::clicked, this, [this] { m_job.OnEstimation(); });
    connect(m_open, &QPushButton::clicked, this, &CHarbexDlg::OnOpen);
}

// A window can be shown more than once, but filling the controls and logging in must happen once.
// The flag is set before OnInitDialog so that a show event arriving during it does not start it
// again.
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
    m_job.SetSpan(start.date(), start.time(), end.time());
    {
        // Setting the picker is not a change by the user.
        const QSignalBlocker block(m_dayPicker);
        m_dayPicker->setDate(start.date());
    }
    m_startPicker->setTime(start.time());
    m_endPicker->setTime(end.time());

    m_progress->setRange(0, 0);
    m_progress->setValue(0);
    m_progress->setRange(0, 1);  // an empty range would animate as "busy"

    for (const QString& item : m_job.BuildDriveList()) m_driveList->addItem(item);
    if (m_driveList->count() > 0) m_driveList->setCurrentIndex(0);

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
    m_kindList->setCurrentIndex(m_job.Kind() == ExportKind::Avi ? 1 : 0);
    m_kindList->setEnabled(false);

    m_job.Open();
}

void CHarbexDlg::FitTextsToRoom() {
    const QFont dialogFont = font();
    const auto px = [&dialogFont](int dlu) {
        return zelvo::DialogUnitsToPixels(QSize(dlu, 0), dialogFont).width();
    };
    // The channel boxes may take their whole column (52 units apart).
    for (QCheckBox* box : m_channelBoxes) {
        // The columns are 52 units apart and a box may take 50, which leaves a gap before its
        // neighbour.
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
    // In dialog units, the label starts at 226 less its needed width, but not before 88. A text
    // needing 100 starts at 126 and the drive list runs from 62 to 124; one needing 150 would
    // start at 76, so it is held at 88 and the list keeps its 24 units.
    const int left = std::max(px(62 + 24 + 2), right - needed);
    m_freeSpace->setGeometry(left, m_freeSpace->y(), right - left, m_freeSpace->height());
    QRect list = m_driveList->geometry();
    list.setRight(left - px(2));
    m_driveList->setGeometry(list);
}

void CHarbexDlg::OnSelectAll(bool pressed) {
    for (int n = 1; n <= ChannelCount(); ++n) {
        QCheckBox* box = ChannelBox(n);
        // isHidden tells whether the box itself was hidden. isVisible would also be false whenever
        // the whole window is not shown.
        if (!box->isHidden() && box->isEnabled()) box->setChecked(pressed);
    }
    m_selectAll->setText(pressed ? m_strSelectNone : m_strSelectAll);
}

// The OK button is left out on purpose of the job: it must stay usable to cancel an export or
// close the window. The kind list is left out as well, since it stays disabled.
void CHarbexDlg::EnableControls(bool on) {
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_driveList, m_dayPicker, m_startPicker, m_endPicker,
                                         m_estimation, m_selectAll, m_backup, m_open}) {
        control->setEnabled(on);
    }
    for (int n = 1; n <= ChannelCount(); ++n) ChannelBox(n)->setEnabled(on);
}

void CHarbexDlg::OnOpen() {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(m_job.TargetFolder())));
}

void CHarbexDlg::SetStatus(const QString& text) {
    // A text longer than the line is elided in the middle; the whole of it is the
    // line's tooltip.
    const int room = m_status->contentsRect().width();
    const QString shown = m_status->fontMetrics().elidedText(text, Qt::ElideMiddle, room);
    m_status->setText(shown);
    m_status->setToolTip(shown == text ? QString() : text);
}

ExportInputs CHarbexDlg::Inputs() const {
    ExportInputs inputs;
    for (int i = 0; i < ChannelCount(); ++i) {
        if (ChannelBox(i + 1)->isChecked()) inputs.checkedChannels |= 1u << i;
    }
    inputs.day = m_dayPicker->date();
    inputs.start = m_startPicker->time();
    inputs.end = m_endPicker->time();
    return inputs;
}

void CHarbexDlg::SetPercent(const QString& text) {
    m_percent->setText(text);
}

void CHarbexDlg::SetProgressRange(int upper) {
    m_progress->setRange(0, upper);
}

void CHarbexDlg::SetProgress(int position) {
    m_progress->setValue(position);
}

void CHarbexDlg::SetSizeText(const QString& text) {
    m_sizeBox->setText(text);
}

void CHarbexDlg::SetFreeSpaceText(const QString& text) {
    m_freeSpace->setText(text);
    LayoutDriveRow();
}

void CHarbexDlg::SetButtonOne(const QString& caption) {
    m_buttonOne->setText(caption);
    m_buttonOne->setEnabled(true);
}

void CHarbexDlg::ShowDateEntries(const std::vector<DateEntryItem>& items, int pick) {
    m_dateEntries->clear();
    for (const DateEntryItem& item : items) m_dateEntries->addItem(item.text, item.record);
    if (items.size() > 1) {
        m_dateEntries->show();
        m_dateEntries->setCurrentIndex(pick);
    } else {
        m_dateEntries->hide();
    }
}

int CHarbexDlg::ShowMessageBox(const QString& text, int flags) {
    return zelvo::ShowMessageBox(this, text, kExportCaption, flags);
}

void CHarbexDlg::EndDialog() {
    reject();
}

}  // namespace zelvo::harbex
