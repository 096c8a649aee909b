#pragma once
// The About box: the program icon, its name and version, and OK.

#include <QDialog>

namespace zelvo::ostrel {

class CAboutDlg final : public QDialog {
    Q_OBJECT
  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace zelvo::ostrel
