/*
 * Lets the user choose the backup folder and the transfer speed in a modal dialog. The caller
 * fills the public members and calls SetSpeed before exec, whose first call runs OnInitDialog to
 * copy them into the widgets. accept copies the widgets back, so the values are read after the
 * dialog has returned Accepted. In between, the speed is held as a slider position, which GetSpeed
 * turns back.
 */
#include "option_dlg.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cstdlib>

#include "control_captions.h"
#include "lang_texts.h"
#include "ostrel_ids.h"
#include "zelvo/dialog_units.h"
#include "zelvo/message_box.h"

namespace zelvo::ostrel {

// For speeds from 1 to 500 this is the inverse of SliderPosToSpeed: speed 100 gives 401, and 501 -
// 401 gives 100 again.
int SpeedToSliderPos(int speed) {
    return std::abs(speed - 500) + 1;
}
int SliderPosToSpeed(int position) {
    return 501 - position;
}

// Judges the text alone: cleanPath resolves dots without touching the disk, so /home/.. becomes /
// and is refused, while a folder that does not exist passes.
bool IsConfirmableFolder(const QString& path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return false;
    return QDir::cleanPath(path) != QStringLiteral("/");
}

COptionDlg::COptionDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(ControlName(IDD_OPTION_DIALOG));
    setWindowTitle(QString::fromUtf8(kOptionDialogTitle));

    auto* pathLabel =
        WithId(new QLabel(QStringLiteral("Backup Path : "), this), IDC_BACKUP_PATH_LABEL);
    m_editPath = WithId(new QLineEdit(this), IDC_BACKUP_PATH);
    // Read-only, so the text comes either from the caller or from a folder that
    // IsConfirmableFolder has passed.
    m_editPath->setReadOnly(true);
    auto* change =
        WithId(new QPushButton(QStringLiteral("Change(&C)..."), this), IDC_OPTION_CHANGE);
    // A push button in a dialog is auto-default, so Enter would press it while it has the focus;
    // with that off, Enter reaches OK.
    change->setAutoDefault(false);
    auto* empty = WithId(new QLabel(this), IDC_OPTION_EMPTY);

    auto* speedLabel = WithId(new QLabel(QStringLiteral("Trans Speed : "), this), IDC_SPEED_LABEL);
    auto* minLabel = WithId(new QLabel(QStringLiteral("Min"), this), IDC_SPEED_MIN_LABEL);
    auto* maxLabel = WithId(new QLabel(QStringLiteral("Max"), this), IDC_SPEED_MAX_LABEL);
    m_slider = WithId(new QSlider(Qt::Horizontal, this), IDC_SPEED_SLIDER);
    m_slider->setTickPosition(QSlider::NoTicks);
    // The labels name their controls (for screen readers) and lend them focus.
    pathLabel->setBuddy(m_editPath);
    speedLabel->setBuddy(m_slider);

    auto* ok = WithId(new QPushButton(QStringLiteral("OK"), this), IDC_OK);
    ok->setDefault(true);
    auto* cancel = WithId(new QPushButton(QStringLiteral("Cancel"), this), IDC_CANCEL);
    cancel->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(pathLabel, 0, 0);
    grid->addWidget(m_editPath, 0, 1, 1, 3);
    grid->addWidget(change, 0, 4);
    grid->addWidget(empty, 1, 0, 1, 5);
    grid->addWidget(speedLabel, 2, 0);
    grid->addWidget(minLabel, 2, 1);
    grid->addWidget(m_slider, 2, 2);
    grid->addWidget(maxLabel, 2, 3);
    grid->setColumnStretch(2, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addStretch(1);
    top->addLayout(buttons);

    setMinimumSize(zelvo::DialogUnitsToPixels(QSize(250, 90), font()));

    connect(change, &QPushButton::clicked, this, &COptionDlg::BrowseForFolder);
    connect(ok, &QPushButton::clicked, this, &COptionDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &COptionDlg::reject);
}

void COptionDlg::OnInitDialog() {
    m_bInitialised = true;
    m_editPath->setText(m_strPath);
    // The range first: the slider clamps the position into it, as the control does.
    m_slider->setRange(m_nSpeedMin, m_nSpeedMax);
    m_slider->setValue(m_nSpeedPos);
    SetControlCaptions(this,
                       LoadCaptions(kSectionOptionDialog, kOptionDialogCaptions, m_strLangFile));
}

int COptionDlg::exec() {
    // On a second exec the widgets keep what they show, and members set since the first one do not
    // reach them.
    if (!m_bInitialised) OnInitDialog();
    return QDialog::exec();
}

void COptionDlg::accept() {
    m_nSpeedPos = m_slider->value();
    m_strPath = m_editPath->text();
    QDialog::accept();
}

void COptionDlg::BrowseForFolder() {
    const QString chosen =
        zelvo::ChooseFolder(this, QString::fromUtf8(kFolderBrowserCaption), m_editPath->text(),
                            QString::fromUtf8(kFolderBrowserTitle));
    // The chooser cannot confirm a folder without a path or the root; a cancelled
    // chooser changes nothing either.
    if (!IsConfirmableFolder(chosen)) return;
    // Set before OK is pressed and not undone by Cancel, so m_strPath counts only after Accepted.
    m_strPath = chosen;
    m_editPath->setText(m_strPath);
}

}  // namespace zelvo::ostrel
