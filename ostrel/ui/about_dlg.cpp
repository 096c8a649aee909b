/*
 * Builds the About box in one constructor: icon, version text and OK button side by side, with OK
 * closing the dialog as accepted.
 */
#include "about_dlg.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "icon_resources.h"
#include "ostrel_ids.h"
#include "zelvo/dialog_units.h"

namespace zelvo::ostrel {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(ControlName(IDD_ABOUTBOX));
    setWindowTitle(QString::fromUtf8(kAboutCaption));
    auto* icon = new QLabel(this);
    icon->setPixmap(LoadIcon(IDR_MAINFRAME).pixmap(32, 32));
    auto* text = new QLabel(QString::fromUtf8(kAboutVersionText), this);
    auto* ok = WithId(new QPushButton(QStringLiteral("OK"), this), IDC_OK);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addWidget(text, 1);
    row->addWidget(ok, 0, Qt::AlignTop);
    // Built with the dialog as parent, this layout becomes the dialog's own; the row has no owner
    // until it is added here.
    auto* top = new QVBoxLayout(this);
    top->addLayout(row);
    setMinimumSize(zelvo::DialogUnitsToPixels(QSize(180, 40), font()));
}

}  // namespace zelvo::ostrel
