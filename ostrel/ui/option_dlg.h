#pragma once
// The Option dialog: the backup folder (chosen with the folder chooser) and the
// transfer speed (a slider from "Min" to "Max"). The caller hands the values in and
// takes them back after OK; nothing is written to the settings file here.

#include <QDialog>
#include <QString>
#include <filesystem>

class QLineEdit;
class QSlider;

namespace zelvo::ostrel {

inline constexpr char kOptionDialogTitle[] = "Option";
inline constexpr char kFolderBrowserTitle[] = "Select Backup folder!";
inline constexpr char kFolderBrowserCaption[] = "Set folder";
inline constexpr int kSpeedSliderMin = 10;
inline constexpr int kSpeedSliderMax = 500;

// The slider shows the pacing interval reversed: position = |speed - 500| + 1 and
// speed = 501 - position, so "Max" (500) is the fastest pace, 1 ms.
int SpeedToSliderPos(int speed);
int SliderPosToSpeed(int position);

// Whether the folder chooser may confirm `path`: a file-system path that is not the
// root "/" (which stands for a drive root, refused as a backup folder).
bool IsConfirmableFolder(const QString& path);

class COptionDlg final : public QDialog {
    Q_OBJECT
  public:
    explicit COptionDlg(QWidget* parent = nullptr);

    void SetSpeed(int speed) { m_nSpeedPos = SpeedToSliderPos(speed); }
    int GetSpeed() const { return SliderPosToSpeed(m_nSpeedPos); }

    // The dialog's initialisation: the path, the slider and the language texts.
    void OnInitDialog();
    int exec() override;
    void accept() override;

    // Button 1010: the folder chooser.
    void BrowseForFolder();

    QSlider* m_slider = nullptr;
    QString m_strPath;
    int m_nSpeedPos = 100;
    int m_nSpeedMin = kSpeedSliderMin;
    int m_nSpeedMax = kSpeedSliderMax;
    std::filesystem::path m_strLangFile;

  private:
    QLineEdit* m_editPath = nullptr;
    bool m_bInitialised = false;
};

}  // namespace zelvo::ostrel
