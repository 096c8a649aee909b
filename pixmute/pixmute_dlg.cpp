#include "pixmute_dlg.h"

#include <QAction>
#include <QActionGroup>
#include <QEventLoop>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cstdio>
#include <filesystem>

#include "image_notify.h"
#include "image_ops.h"
#include "image_view.h"
#include "pixmute_ids.h"
#include "print_layout.h"
#include "view_geometry.h"
#include "zelvo/control_name.h"
#include "zelvo/control_names.h"
#include "zelvo/dialog_units.h"
#include "zelvo/message_box.h"
#include "zelvo/window_placement.h"

// The icon lives in a static library, whose resource initialiser the linker would drop.
static void InitPixmuteResources() {
    // The macro declares an external function, which would not resolve from inside a namespace, so
    // this wrapper stays at global scope.
    Q_INIT_RESOURCE(pixmute);
}

namespace zelvo::pixmute {
namespace {

// The suite may still be writing the image when it starts the tool.
constexpr zelvo::WPARAM kLookupTimer = 1;
constexpr int kLookupIntervalMs = 300;
// The first look is made at once and the timer makes the other four, so a missing file is given up
// after about 4 x 300 = 1200 ms.
constexpr int kLookupTries = 5;

// The window without an image, when no file was found.
constexpr QSize kNoImageWindowSize(800, 600);

// Template 102, in dialog units.
constexpr QSize kTemplateSize(459, 307);
constexpr int kTemplateFontPoints = 9;

}  // namespace

CPixmuteDlg::CPixmuteDlg(std::string path, std::string save, std::string appName, QWidget* parent)
    : QDialog(parent),
      m_szPath(std::move(path)),
      m_szSave(std::move(save)),
      m_appName(std::move(appName)),
      m_imageFile(FromCommandLinePath(m_szPath)),
      m_hIcon((InitPixmuteResources(), QIcon(QStringLiteral(":/pixmute/128.svg")))),
      m_window(this),
      m_endpoint(&m_window) {
    setObjectName(zelvo::ControlName(IDD_PIXMUTE_DIALOG));
    setWindowTitle(QStringLiteral("Save Image"));
    setFont(QFont(QStringLiteral("MS Shell Dlg"), kTemplateFontPoints));
    CreateControls();
}

CPixmuteDlg::~CPixmuteDlg() {
    // Covers a window deleted without passing through done(). One that was never set up skips this
    // and so sends no closed notice.
    if (m_bCreated && !m_bDestroyed) OnDestroy();
}

void CPixmuteDlg::CreateControls() {
    const zelvo::DialogBaseUnits base = zelvo::DialogBaseUnitsOf(font());
    const auto px = [base](int x, int y, int w, int h) {
        return zelvo::DialogUnitsToPixels(QRect(x, y, w, h), base);
    };
    const auto button = [this](int id, const QString& text, const QRect& at) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(zelvo::ControlName(id));
        b->setGeometry(at);
        b->setAutoDefault(false);
        return b;
    };
    // Template order, which is also the tab order.
    m_group = new QGroupBox(QStringLiteral("Image"), this);
    m_group->setObjectName(zelvo::ControlName(IDC_IMAGE_GROUP));
    m_group->setGeometry(px(7, 7, 445, 272));
    m_reset = button(IDC_RESET, QStringLiteral("초기화"), px(7, 286, 50, 14));
    m_print = button(IDC_PRINT, QStringLiteral("인쇄"), px(59, 286, 50, 14));
    m_close = button(IDC_CLOSE, QStringLiteral("종료"), px(402, 286, 50, 14));
    m_close->setDefault(true);
    m_host = new QLabel(this);
    m_host->setObjectName(zelvo::ControlName(IDC_IMAGE_HOST));
    m_host->setGeometry(px(15, 19, 429, 250));
    m_save = button(IDC_SAVE, QStringLiteral("저장"), px(350, 286, 50, 14));
    // Not in the template: where the image would be, the reason there is none.
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("ImageProblem"));
    m_problem->setAccessibleName(QStringLiteral("Image problem"));
    m_problem->setGeometry(px(15, 19, 429, 250));
    m_problem->setAlignment(Qt::AlignCenter);
    m_problem->setWordWrap(true);
    m_problem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_problem->hide();

    const QRect client = px(0, 0, kTemplateSize.width(), kTemplateSize.height());
    resize(client.size());

    connect(m_reset, &QPushButton::clicked, this, &CPixmuteDlg::ResetImage);
    connect(m_print, &QPushButton::clicked, this, &CPixmuteDlg::PrintImage);
    connect(m_save, &QPushButton::clicked, this, &CPixmuteDlg::SaveImage);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    zelvo::NameControlsFromCaptions(this);
}

void CPixmuteDlg::OnInitDialog() {
    // DoModal calls this too, so a caller may already have done so; a second pass would create
    // another view and layout.
    if (m_bCreated) return;
    m_bCreated = true;
    setWindowIcon(m_hIcon);
    // Other programs may only ask the window to close (as any window may be closed);
    // its timers and everything else are its own business.
    m_endpoint.SetMessageFilter([](uint32_t msg) { return msg == zelvo::WM_CLOSE; });
    // The filter is in place before listening starts. m_appName is the name a second start passes
    // to FindEndpoint, so both must use the same string.
    m_endpoint.Listen(kDialogClass, m_appName);
    m_endpoint.SetBringToFrontHandler([this] {
        // While the file is still awaited the window shows itself when ready.
        if (!isVisible()) return;
        showNormal();
        raise();
        activateWindow();
    });

    m_szWindowName = "Image Display";
    m_pView = new CImageView(QString::fromStdString(m_szWindowName), m_host);
    auto* layout = new QVBoxLayout(m_host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pView);
    CreateMarkMenu();
    // Stays hidden until FitAndShow has an image, so a window without one shows no blank view.
    m_host->hide();

    // With no path there is nothing to wait for, and FinishStart prints no message about a missing
    // file.
    if (m_szPath.empty()) {
        FinishStart(false);
        return;
    }
    LookForImageFile();
}

int CPixmuteDlg::DoModal() {
    OnInitDialog();
    // If the window has already ended, its finished signal is past and the loop would never quit.
    if (!m_bDestroyed) {
        // QDialog::exec would show the window at once; a separate loop leaves that to FinishStart,
        // after the look-up. The quit only flags the loop, so done() completes its tear-down
        // before exec returns.
        QEventLoop loop;
        connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return result();
}

void CPixmuteDlg::LookForImageFile() {
    // The error_code overload makes a failing query count as a miss instead of throwing.
    std::error_code ec;
    if (std::filesystem::exists(m_imageFile, ec)) {
        // Stopped before FinishStart, so that no later tick can start the window a second time.
        m_window.KillTimer(kLookupTimer);
        FinishStart(true);
        return;
    }
    if (++m_nMisses >= kLookupTries) {
        m_window.KillTimer(kLookupTimer);
        FinishStart(false);
        return;
    }
    // The first miss starts the timer; later misses leave it running.
    if (!m_window.HasTimer(kLookupTimer)) m_window.SetTimer(kLookupTimer, kLookupIntervalMs);
}

void CPixmuteDlg::FinishStart(bool found) {
    if (m_bDestroyed) return;
    m_bStarted = true;
    // The window's corner goes to the screen's free area, clear of panels.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    if (!found) {
        ShowProblem(m_szPath.empty() ? ImageProblem::NotNamed : ImageProblem::NotFound);
        setWindowFlag(Qt::WindowStaysOnTopHint);
        PlaceWindow(QRect(area.topLeft(), kNoImageWindowSize));
        return;
    }
    m_pSource = LoadImageFile(m_imageFile);
    if (m_pSource.empty() || m_pSource.cols == 0 || m_pSource.rows == 0) {
        // Unreadable: the template-sized window, without an image.
        m_pSource.release();
        ShowProblem(ImageProblem::Unreadable);
        show();
        zelvo::KeepInsideScreen(this, false);
        return;
    }
    const QSize view =
        FitImageToScreen(m_pSource.cols, m_pSource.rows, area.width(), area.height());
    setWindowFlag(Qt::WindowStaysOnTopHint);
    PlaceWindow(QRect(area.topLeft(), MainWindowRect(view).size()));
    MoveControls(view);
    ResetImage();
    m_pView->SetMouseCallback(&CPixmuteDlg::OnImageMouse, this);
}

void CPixmuteDlg::ShowProblem(ImageProblem problem) {
    const std::string text = ImageProblemText(problem, m_imageFile);
    // A tool started by a script or the suite says it on standard error too.
    if (problem != ImageProblem::NotNamed) {
        std::fprintf(stderr, "%s: %s\n", m_appName.c_str(), text.c_str());
    }
    QString shown = QString::fromStdString(text);
    // A long path has no spaces to wrap at; let it wrap after each folder.
    shown.replace(QLatin1Char('/'), QStringLiteral("/\u200b"));
    m_problem->setText(shown);
    m_problem->show();
}

QString CPixmuteDlg::ProblemText() const {
    if (m_problem->isHidden()) return QString();
    return m_problem->text().remove(QChar(0x200b));
}

void CPixmuteDlg::PlaceWindow(const QRect& frame) {
    // Kept in a member because FitClientToFrame reads it again when the callback below runs.
    m_frameRect = frame;
    show();
    FitClientToFrame();
    move(frame.topLeft());
    zelvo::KeepInsideScreen(this, false, [this] { FitClientToFrame(); });
}

void CPixmuteDlg::FitClientToFrame() {
    // The rectangle is the whole window; the client area is what the frame leaves. A
    // window manager decorates the window only after it is shown, so this runs again
    // when the decoration becomes known.
    const QSize decoration = frameGeometry().size() - geometry().size();
    // Repeated calls with the same decoration do nothing; m_bClientFitted lets the first one
    // through whatever the decoration is.
    if (decoration == m_decoration && m_bClientFitted) return;
    m_decoration = decoration;
    m_bClientFitted = true;
    // The fixed size also keeps the user from resizing, which matters because MoveControls gives
    // the controls absolute positions that do not follow the window.
    setFixedSize(m_frameRect.size() - decoration);
}

void CPixmuteDlg::MoveControls(QSize view) {
    const ControlLayout layout = LayoutForView(view);
    m_group->setGeometry(layout.group);
    m_host->setGeometry(layout.host);
    m_reset->setGeometry(layout.reset);
    m_print->setGeometry(layout.print);
    m_save->setGeometry(layout.save);
    m_close->setGeometry(layout.close);
}

// The picture is scaled afresh from the full-size image on each call, so successive marks lose no
// detail to repeated scaling. An empty image, or a view already deleted by OnDestroy, leaves the
// previous scale and picture untouched.
void CPixmuteDlg::FitAndShow(const cv::Mat& image) {
    m_host->show();
    if (image.empty() || !m_pView) return;
    const QSize shown = FitIntoView(image.cols, image.rows, m_host->width(), m_host->height());
    if (image.cols != 0) m_dScale = ViewScale(image.cols, shown.width());
    m_pShown = ScaleForView(image, shown);
    m_pView->ShowImage(m_pShown);
}

// Bridges the plain function callback to the object: param has to be the dialog pointer that
// FinishStart registered.
void CPixmuteDlg::OnImageMouse(int event, int x, int y, int flags, void* param) {
    static_cast<CPixmuteDlg*>(param)->HandleImageMouse(event, x, y, flags);
}

void CPixmuteDlg::HandleImageMouse(int event, int x, int y, int flags) {
    const RegionDrag::Step step = m_drag.OnMouse(event, x, y, flags, m_host->size(), m_markMode);
    switch (step.action) {
        case RegionDrag::Action::Outline:
            m_pView->SetOutline(step.from, step.to);
            break;
        case RegionDrag::Action::Mark:
            m_pView->ClearOutline();
            if (step.fill) {
                FillRegion(step.from.x(), step.from.y(), step.to.x(), step.to.y());
            } else {
                BlurRegion(step.from.x(), step.from.y(), step.to.x(), step.to.y());
            }
            break;
        case RegionDrag::Action::None:
            break;
    }
}

// The corners are view pixels; m_dScale turns them into pixels of m_pWork, so the mark is made at
// full resolution and not on the scaled picture.
void CPixmuteDlg::BlurRegion(int x1, int y1, int x2, int y2) {
    if (m_pWork.empty()) return;
    MarkRegion(ImageRegionFromView(QPoint(x1, y1), QPoint(x2, y2), m_dScale,
                                   QSize(m_pWork.cols, m_pWork.rows)),
               false);
}

void CPixmuteDlg::FillRegion(int x1, int y1, int x2, int y2) {
    if (m_pWork.empty()) return;
    MarkRegion(ImageRegionFromView(QPoint(x1, y1), QPoint(x2, y2), m_dScale,
                                   QSize(m_pWork.cols, m_pWork.rows)),
               true);
}

// Marks add up in m_pWork. There is no undo of a single one; ResetImage drops them all by going
// back to m_pSource.
bool CPixmuteDlg::MarkRegion(const QRect& region, bool fill) {
    // A click without a drag marks nothing.
    if (!(fill ? FillImageRegion(m_pWork, region) : BlurImageRegion(m_pWork, region))) {
        return false;
    }
    FitAndShow(m_pWork);
    return true;
}

// The actions are null before CreateMarkMenu and after OnDestroy, hence the checks. setChecked
// does not emit triggered, so the menu handlers do not call back into this method.
void CPixmuteDlg::SetMarkMode(MarkMode mode) {
    m_markMode = mode;
    if (m_blurAction) m_blurAction->setChecked(mode == MarkMode::Blur);
    if (m_fillAction) m_fillAction->setChecked(mode == MarkMode::Fill);
}

void CPixmuteDlg::CreateMarkMenu() {
    // The view's context menu chooses what a drag does; the choice lasts until changed.
    auto* group = new QActionGroup(m_pView);
    m_blurAction = new QAction(QStringLiteral("Blur"), group);
    m_fillAction = new QAction(QStringLiteral("Fill black (cannot be undone by anyone)"), group);
    for (QAction* action : {m_blurAction, m_fillAction}) {
        action->setCheckable(true);
        m_pView->addAction(action);
    }
    m_pView->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(m_blurAction, &QAction::triggered, this, [this] { SetMarkMode(MarkMode::Blur); });
    connect(m_fillAction, &QAction::triggered, this, [this] { SetMarkMode(MarkMode::Fill); });
    // Ticks the entry of the current mode, which may have been set before the menu existed.
    SetMarkMode(m_markMode);
}

void CPixmuteDlg::ResetImage() {
    m_pShown.release();
    m_pWork.release();
    if (m_pSource.empty()) return;
    // A plain cv::Mat assignment would share the pixels, and marks would then change m_pSource and
    // leave nothing to reset to.
    m_pWork = m_pSource.clone();
    FitAndShow(m_pSource);
}

// An empty result means that the user cancelled the dialog or declined the replacement; SaveImage
// then stops without notifying the search window.
std::string CPixmuteDlg::ChooseSaveTarget() {
    // Owned by this window, so that it stacks above it (this window stays on top).
    const QString chosen = zelvo::ChooseSaveFile(
        this, QStringLiteral("Image Save"), QString::fromStdString(FromCommandLinePath(m_szSave)),
        QStringLiteral("Jpeg Files (*.jpg);;All Files (*.*)"));
    if (chosen.isEmpty()) return std::string();
    const std::string typed = chosen.toStdString();
    std::string target = WithDefaultExtension(typed);
    // The dialog asked about overwriting the name as typed; a file under the name with
    // the added extension would otherwise be replaced unasked.
    std::error_code ec;
    // When the name was left unchanged, the dialog has already asked, so the question is not
    // repeated.
    if (target != typed && std::filesystem::exists(target, ec)) {
        const QString question =
            QStringLiteral("%1 already exists.\nDo you want to replace it?")
                .arg(QString::fromStdString(std::filesystem::path(target).filename().string()));
        if (zelvo::ShowMessageBox(this, question, QString::fromStdString(m_appName),
                                  zelvo::MB_YESNO | zelvo::MB_ICONWARNING) != zelvo::IDYES) {
            return std::string();
        }
    }
    return target;
}

void CPixmuteDlg::SaveImage() {
    if (m_pWork.empty()) return;
    const std::string target = ChooseSaveTarget();
    if (target.empty()) return;  // cancelled: nothing was attempted
    if (!WriteImageFile(target, m_pWork)) {
        zelvo::ShowMessageBox(this, QStringLiteral("Failed"), QString::fromStdString(m_appName),
                              zelvo::MB_OK | zelvo::MB_ICONERROR);
    }
    // The search program hears of every attempt, failed ones included.
    NotifySearchWindow(IMAGE_NOTIFY_SAVED);
}

void CPixmuteDlg::PrintImage() {
    if (m_pWork.empty() || !m_printerFactory) return;
    // Asked for anew for each job and released when this method returns.
    const std::unique_ptr<QPrinter> printer = m_printerFactory();
    if (!printer) {
        // Dropping the job without a word made the button look broken.
        zelvo::ShowMessageBox(
            this, QStringLiteral("No default printer is set up; nothing was printed."),
            QString::fromStdString(m_appName), zelvo::MB_OK | zelvo::MB_ICONWARNING);
        return;
    }
    if (!PrintWorkImage(*printer, m_pWork, PrintDocumentName(m_szSave, m_szPath))) {
        zelvo::ShowMessageBox(this, QStringLiteral("The image could not be printed."),
                              QString::fromStdString(m_appName),
                              zelvo::MB_OK | zelvo::MB_ICONERROR);
    }
}

// Timer ticks come from m_window itself, while WM_CLOSE is the one message the endpoint's filter
// lets in from other programs. It ends in done() through reject(), like any other way of closing.
zelvo::LRESULT CPixmuteDlg::OnWindowMessage(uint32_t msg, zelvo::WPARAM wParam, zelvo::LPARAM) {
    switch (msg) {
        case zelvo::WM_TIMER:
            if (wParam == kLookupTimer) LookForImageFile();
            return 0;
        case zelvo::WM_CLOSE:
            reject();
            return 0;
        default:
            return 0;
    }
}

// Both accept() and reject() arrive here. The base call comes first, so the result is stored
// before the tear-down, and a repeated call does not tear down twice.
void CPixmuteDlg::done(int result) {
    QDialog::done(result);
    if (m_bCreated && !m_bDestroyed) OnDestroy();
}

void CPixmuteDlg::OnDestroy() {
    // Set first, so that a FinishStart reached from here on returns at once and OnDestroy is not
    // entered again.
    m_bDestroyed = true;
    // Closing during the look-up would otherwise leave the timer to go on polling for a window
    // that has ended.
    m_window.KillTimer(kLookupTimer);
    m_endpoint.Close();
    m_pSource.release();
    m_pShown.release();
    m_pWork.release();
    NotifySearchWindow(IMAGE_NOTIFY_CLOSED);
    delete m_pView;
    // Cleared because FitAndShow tests it, and the actions below because SetMarkMode tests them;
    // the deleted view took them with it.
    m_pView = nullptr;
    m_blurAction = m_fillAction = nullptr;
}

}  // namespace zelvo::pixmute
