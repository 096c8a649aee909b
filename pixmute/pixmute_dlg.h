#pragma once
// The blur tool's one window: waits briefly for the image file, shows it fitted to the
// screen, blurs the rectangles dragged over it and prints or saves the result. The
// numbers behind it live in view_geometry, image_ops, print_layout and image_print.

#include <QDialog>
#include <QIcon>
#include <QPoint>
#include <memory>
#include <opencv2/core.hpp>
#include <string>

#include "image_print.h"
#include "image_problem.h"
#include "region_drag.h"
#include "zelvo/message_endpoint.h"
#include "zelvo/window_message.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace zelvo::pixmute {

class CImageView;

class CPixmuteDlg final : public QDialog, public zelvo::MessageHandler {
    Q_OBJECT
  public:
    // `appName` is the title under which a second start finds this window.
    CPixmuteDlg(std::string path, std::string save, std::string appName, QWidget* parent = nullptr);
    ~CPixmuteDlg() override;

    // Sets the window up and starts looking for the image file; the window shows itself
    // once the file is found or the tries are used up.
    void OnInitDialog();
    // OnInitDialog, then runs until the window ends; returns the dialog's result.
    int DoModal();
    // True once the look-up is over and the window is shown.
    bool IsStarted() const { return m_bStarted; }

    void FitAndShow(const cv::Mat& image);
    static void OnImageMouse(int event, int x, int y, int flags, void* param);
    void BlurRegion(int x1, int y1, int x2, int y2);
    // Fills the rectangle with solid black instead of blurring it.
    void FillRegion(int x1, int y1, int x2, int y2);
    // What a drag does: blur by default; Fill from the view's context menu. A drag with
    // Shift held fills whatever the mode.
    using MarkMode = pixmute::MarkMode;
    void SetMarkMode(MarkMode mode);
    MarkMode GetMarkMode() const { return m_markMode; }
    void ResetImage();
    void SaveImage();
    void PrintImage();

    // The printer that Print uses; the default printer unless replaced.
    void SetPrinterFactory(PrinterFactory factory) { m_printerFactory = std::move(factory); }

    const cv::Mat& Source() const { return m_pSource; }
    const cv::Mat& Work() const { return m_pWork; }
    const cv::Mat& Shown() const { return m_pShown; }
    double Scale() const { return m_dScale; }
    bool IsSelecting() const { return m_drag.IsSelecting(); }
    CImageView* View() const { return m_pView; }
    // Why no image is shown, as the window says it; empty while there is an image.
    QString ProblemText() const;
    const std::string& WindowName() const { return m_szWindowName; }

    zelvo::LRESULT OnWindowMessage(uint32_t msg, zelvo::WPARAM wParam,
                                   zelvo::LPARAM lParam) override;

  protected:
    void done(int result) override;

  private:
    void CreateControls();
    void LookForImageFile();
    void FinishStart(bool found);
    void PlaceWindow(const QRect& frame);
    void FitClientToFrame();
    void MoveControls(QSize view);
    void HandleImageMouse(int event, int x, int y, int flags);
    void CreateMarkMenu();
    bool MarkRegion(const QRect& region, bool fill);
    void ShowProblem(ImageProblem problem);
    std::string ChooseSaveTarget();
    void OnDestroy();

    const std::string m_szPath;
    const std::string m_szSave;
    const std::string m_appName;
    const std::string m_imageFile;  // m_szPath as a path of this system

    QIcon m_hIcon;
    std::string m_szWindowName;
    RegionDrag m_drag;  // m_ptStart, m_ptCurrent and m_bSelecting
    MarkMode m_markMode = MarkMode::Blur;
    class QAction* m_blurAction = nullptr;
    class QAction* m_fillAction = nullptr;
    double m_dScale = 0.0;
    cv::Mat m_pSource;
    cv::Mat m_pShown;
    cv::Mat m_pWork;

    QGroupBox* m_group = nullptr;
    QLabel* m_host = nullptr;
    QLabel* m_problem = nullptr;  // the reason, where the image would be
    QPushButton* m_reset = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_close = nullptr;
    CImageView* m_pView = nullptr;

    zelvo::MessageWindow m_window;
    zelvo::MessageEndpoint m_endpoint;
    PrinterFactory m_printerFactory = DefaultPrinter;
    QRect m_frameRect;  // where the whole window goes, once placed
    QSize m_decoration;
    bool m_bClientFitted = false;
    int m_nMisses = 0;
    bool m_bCreated = false;
    bool m_bStarted = false;
    bool m_bDestroyed = false;
};

}  // namespace zelvo::pixmute
