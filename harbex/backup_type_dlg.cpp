/*
 * Builds a small fixed-size dialog with a list of two export kinds, OK and Cancel, and turns the
 * selected row into an export kind. The constructor creates the controls, has OnInitDialog fill in
 * their texts and rows, and then registers the dialog as a program window. The row order set there
 * is what accept relies on.
 */
#include "backup_type_dlg.h"

#include <QComboBox>
#include <QPushButton>

#include "harbex_ids.h"
#include "window_endpoint.h"
#include "zelvo/dialog_units.h"

namespace zelvo::harbex {

CDlgBackupType::CDlgBackupType(const ExportTexts& texts, QWidget* parent)
    : QDialog(parent),
      m_texts(texts),
      m_window([](uint32_t, zelvo::WPARAM, zelvo::LPARAM) { return zelvo::LRESULT{0}; }) {
    QFont dialogFont = font();
    dialogFont.setPointSize(8);
    setFont(dialogFont);
    setWindowTitle("Select Backup Type");
    // The size follows from the controls: Cancel ends at 202 + 50 and a margin of 7 makes 259,
    // while 7 + 14 + 7 makes the height 28.
    setFixedSize(zelvo::DialogUnitsToPixels(QSize(259, 28), dialogFont));

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName(ControlName(IDOK_BUTTON));
    ok->setDefault(true);
    zelvo::PlaceControl(ok, dialogFont, 150, 7, 50, 14);
    connect(ok, &QPushButton::clicked, this, &CDlgBackupType::accept);

    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName(ControlName(IDCANCEL_BUTTON));
    zelvo::PlaceControl(cancel, dialogFont, 202, 7, 50, 14);
    connect(cancel, &QPushButton::clicked, this, &CDlgBackupType::reject);

    m_kindList = new QComboBox(this);
    m_kindList->setObjectName(ControlName(IDC_KIND_LIST));
    zelvo::PlaceControl(m_kindList, dialogFont, 7, 7, 139, 14);
    m_kindList->setAccessibleName(QStringLiteral("Export kind"));  // it has no caption

    OnInitDialog();
    m_endpoint = RegisterProgramWindow(this, &m_window, [](uint32_t) { return false; });
}

// Members go in reverse order of declaration, so m_endpoint is destroyed before the m_window it
// was registered with.
CDlgBackupType::~CDlgBackupType() = default;

void CDlgBackupType::OnInitDialog() {
    setWindowTitle(m_texts.Text("IDS_FILEEXPORT_TITLE"));
    FindControl<QPushButton>(this, IDOK_BUTTON)->setText(m_texts.Text("IDS_FE_OK", "&OK"));
    FindControl<QPushButton>(this, IDCANCEL_BUTTON)
        ->setText(m_texts.Text("IDS_FE_CANCEL", "&Cancel"));
    m_kindList->addItem(m_texts.Text("IDS_FE_FILETYPE_EXE"));
    m_kindList->addItem(m_texts.Text("IDS_FE_FILETYPE_AVI"));
    m_kindList->setCurrentIndex(0);
}

void CDlgBackupType::accept() {
    // Set before QDialog::accept, which closes the dialog and signals its listeners. An index
    // other than 1 counts as the package.
    m_nKind = m_kindList->currentIndex() == 1 ? static_cast<int>(ExportKind::Avi)
                                              : static_cast<int>(ExportKind::Package);
    QDialog::accept();
}

}  // namespace zelvo::harbex
