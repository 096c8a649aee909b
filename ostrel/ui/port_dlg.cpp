/*
 * Lets the user edit one stored port number and saves it on OK. RunPortDialog drives it: it reads
 * the value from the settings file, hands it over with the title and language file through the
 * dialog's public fields, and calls exec. The first exec copies those fields into the controls, so
 * they must be set before it. On OK, accept parses the edit back into m_nPortValue, which
 * RunPortDialog then writes.
 */
#include "port_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <charconv>
#include <string>

#include "control_captions.h"
#include "lang_texts.h"
#include "ostrel_ids.h"
#include "session_params.h"
#include "zelvo/dialog_units.h"
#include "zelvo/profile.h"

namespace zelvo::ostrel {

int ReadDialogInt(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // from_chars accepts a minus sign but no plus, so a leading plus is dropped here.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "80a" stops at the "a" and gives 0, as do an empty text and
    // 3000000000, which overflows int.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
    return value;
}

CPortDlg::CPortDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(ControlName(IDD_PORT_DIALOG));
    setWindowTitle(QString::fromUtf8(kPortDialogTitle));
    auto* label = WithId(new QLabel(QStringLiteral("PORT : "), this), IDC_PORT_LABEL);
    m_edit = WithId(new QLineEdit(this), IDC_PORT_EDIT);
    label->setBuddy(m_edit);  // names the field for screen readers
    auto* ok = WithId(new QPushButton(QStringLiteral("OK"), this), IDC_OK);
    ok->setDefault(true);
    auto* cancel = WithId(new QPushButton(QStringLiteral("Cancel"), this), IDC_CANCEL);
    // Keeps OK the default button even while Cancel has the focus.
    cancel->setAutoDefault(false);

    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_edit, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* top = new QVBoxLayout(this);
    top->addLayout(row);
    top->addStretch(1);
    top->addLayout(buttons);
    setMinimumSize(zelvo::DialogUnitsToPixels(QSize(150, 50), font()));

    connect(ok, &QPushButton::clicked, this, &CPortDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CPortDlg::reject);
}

void CPortDlg::OnInitDialog() {
    m_bInitialised = true;
    setWindowTitle(m_strTitle);
    m_edit->setText(QString::number(m_nPortValue));
    // Cannot move to the constructor, because the caller sets m_strLangFile only after
    // construction.
    SetControlCaptions(this,
                       LoadCaptions(kSectionOptionDialog, kPortDialogCaptions, m_strLangFile));
}

int CPortDlg::exec() {
    // A repeated exec keeps the text in the edit instead of filling it from the fields again.
    if (!m_bInitialised) OnInitDialog();
    return QDialog::exec();
}

void CPortDlg::accept() {
    // Must come before QDialog::accept, which ends exec and lets the caller read the value.
    m_nPortValue = ReadDialogInt(m_edit->text().toStdString());
    QDialog::accept();
}

bool RunPortDialog(QWidget* parent, const std::filesystem::path& optionsFile, int32_t id,
                   const QString& name, const std::filesystem::path& langFile) {
    const std::string key = std::to_string(id);
    CPortDlg dialog(parent);
    dialog.m_nPortValue = zelvo::ProfileReadInt(optionsFile, kPortSection, key, kDefaultDvrPort);
    dialog.m_strLangFile = langFile;
    dialog.m_strTitle = name;
    // Cancel returns before the write, so the stored port stays as it was.
    if (dialog.exec() != QDialog::Accepted) return false;
    return zelvo::ProfileWriteString(optionsFile, kPortSection, key,
                                     std::to_string(dialog.m_nPortValue));
}

}  // namespace zelvo::ostrel
