#pragma once
// The Port dialog: the control port of one DVR, which the caller reads from and writes
// to section "PORT" of the settings file.

#include <QDialog>
#include <QString>
#include <filesystem>
#include <string_view>

class QLineEdit;

namespace zelvo::ostrel {

inline constexpr char kPortDialogTitle[] = "PORT";
inline constexpr char kPortSection[] = "PORT";

// The edit's text read as the platform reads a signed number from a control: blanks
// around it are allowed, anything else that is not a 32-bit decimal number gives 0.
int ReadDialogInt(std::string_view text);

class CPortDlg final : public QDialog {
    Q_OBJECT
  public:
    explicit CPortDlg(QWidget* parent = nullptr);

    void OnInitDialog();
    int exec() override;
    void accept() override;

    int m_nPortValue = 6800;
    std::filesystem::path m_strLangFile;
    QString m_strTitle = QString::fromUtf8(kPortDialogTitle);

  private:
    QLineEdit* m_edit = nullptr;
    bool m_bInitialised = false;
};

// The Port command for the DVR record `id` named `name`: shows the port stored under
// key "<id>" of section "PORT" of `optionsFile` (6800 without one) and, on OK, writes
// the entered value there at once. Returns whether it was written.
bool RunPortDialog(QWidget* parent, const std::filesystem::path& optionsFile, int32_t id,
                   const QString& name, const std::filesystem::path& langFile);

}  // namespace zelvo::ostrel
