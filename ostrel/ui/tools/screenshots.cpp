// ostrel-screenshots: renders the backup client's main window in the states idle (100),
// files listed (103) and transferring (104), and the Option and Port dialogs, against a
// DVR simulator on loopback, into PNG files. Everything it writes besides the pictures
// lives in a temporary folder that is removed at the end.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "dvrsim_process.h"
#include "option_dlg.h"
#include "ostrel_dlg.h"
#include "ostrel_ids.h"
#include "port_dlg.h"
#include "zelvo/message_box.h"
#include "zelvo/paths.h"
#include "zelvo/profile.h"

namespace {

// Printed to standard output with exit code 0 for --help, and to standard error with exit code 2
// for an argument that is not understood.
constexpr char kUsage[] =
    "Usage: ostrel-screenshots [--out DIR] [--scale FACTOR] [--frames]\n"
    "\n"
    "Renders the Ostrel main window in states 100, 103 and 104 and its Option and Port\n"
    "dialogs into DIR (default docs/screenshots) as PNG files, against dvrsim started on\n"
    "a free loopback port. dvrsim and zelvo-servers are taken from the folder of this\n"
    "program. With --scale 2 the pictures are rendered at 200%. With --frames (on an X\n"
    "display with a window manager) each picture is the window with its frame, as the\n"
    "screen shows it.\n";

// Set by --frames: take each window from the screen, frame and all.
bool g_bFrames = false;

// Runs the event loop until `done` holds, or returns false once more than `ms` milliseconds have
// passed. The dialogs live on this thread, so a plain sleep would stop the very work being waited
// for. The condition is tested first: if it already holds, no event is processed.
bool WaitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        // The 20 ms are an upper limit; with no event pending the call returns at once and the
        // condition is polled again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The window as the screen shows it, its frame included, once the window manager has
// placed and decorated it.
QPixmap FromScreen(QWidget* window) {
    // The picture is cut out of the screen, so a window lying above this one would show in it.
    window->raise();
    window->activateWindow();
    QElapsedTimer settle;
    settle.start();
    // Mapped and decorated: a title bar stands above the client area.
    const auto decorated = [window] {
        // Without a frame both tops are equal and the difference is 0; a title bar makes it at
        // least the 5 pixels asked for here.
        return window->geometry().top() - window->frameGeometry().top() >= 5 &&
               window->geometry().width() > 1;
    };
    // A first start may spend seconds on the font cache.
    while (settle.elapsed() < 700 || (!decorated() && settle.elapsed() < 20000)) {
        // The loop runs for at least 700 ms even when the frame is there at once, and for at most
        // about 20 s when it never comes.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const QRect frame = window->frameGeometry();
    // The loop also ends on its time limit, so the frame is tested once more. The null pixmap
    // returned here cannot be saved, which makes Save() report the failure.
    if (!decorated()) {
        std::fprintf(stderr, "ostrel-screenshots: \"%s\" was not mapped and decorated in time\n",
                     window->windowTitle().toUtf8().constData());
        return QPixmap();
    }
    // Window 0 stands for the whole screen. Grabbing the widget itself would leave out the frame,
    // which the window manager draws.
    QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    return screen.copy(frame);
}

// Writes one picture in the format that the name's suffix selects. Standard output gets the path
// of each picture written, while errors go to standard error.
bool Save(QWidget* widget, const QString& folder, const char* name) {
    const QString path = QDir(folder).filePath(QString::fromUtf8(name));
    const QPixmap picture = g_bFrames ? FromScreen(widget) : widget->grab();
    if (!picture.save(path)) {
        std::fprintf(stderr, "ostrel-screenshots: cannot write %s\n", path.toUtf8().constData());
        return false;
    }
    std::printf("%s\n", path.toUtf8().constData());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QString out = QStringLiteral("docs/screenshots");
    QByteArray scale;
    // An option that takes a value counts only if another argument follows it; a trailing --out or
    // --scale therefore ends in the usage text.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("%s", kUsage);
            return 0;
        } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
            scale = argv[++i];
        } else if (std::strcmp(argv[i], "--frames") == 0) {
            g_bFrames = true;
        } else {
            std::fprintf(stderr, "%s", kUsage);
            return 2;
        }
    }
    // Declared before the application, the simulator and the dialogs, the folder is destroyed
    // after them, so nothing of theirs still uses it when it is removed.
    QTemporaryDir sandbox;
    if (!sandbox.isValid()) return 1;
    const QString root = sandbox.path();
    for (const char* sub : {"app/config", "runtime", "state", "data"}) QDir(root).mkpath(sub);
    // The XDG rules ask for a runtime folder that its owner alone can access.
    QFile::setPermissions(root + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The environment has to be complete before QApplication is constructed, because Qt reads its
    // scale factor and platform then. Programs started later inherit it too, so they work in the
    // same temporary folders.
    qputenv("XDG_RUNTIME_DIR", (root + "/runtime").toUtf8());
    qputenv("XDG_STATE_HOME", (root + "/state").toUtf8());
    qputenv("XDG_DATA_HOME", (root + "/data").toUtf8());
    qputenv("STOLVAR_DB", (root + "/data/stolvar.db").toUtf8());
    qputenv("ZELVO_APP_DIR", (root + "/app").toUtf8());
    if (!scale.isEmpty()) qputenv("QT_SCALE_FACTOR", scale);
    // A platform already chosen stays, so a run with --frames can name that of a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QDir().mkpath(out);
    const QString bin = QString::fromStdString(zelvo::ExecutableFolder().string());

    // The ids 3 and 4 are the ones that the /id: part of the dialogs' command lines refers to
    // below.
    for (const auto& [id, name] : {std::pair{"3", "DVR-North"}, std::pair{"4", "DVR-South"}}) {
        QProcess add;
        add.start(bin + "/zelvo-servers",
                  {QStringLiteral("add"), QString::fromUtf8(id), QString::fromUtf8(name),
                   QStringLiteral("127.0.0.1"), QStringLiteral("admin")});
        // The tool gets one empty line and then the end of its input, so it cannot wait for more.
        add.write("\n");
        add.closeWriteChannel();
        // waitForFinished() is also false when the program could not be started, so a missing tool
        // ends here as well.
        if (!add.waitForFinished(10000) || add.exitCode() != 0) {
            std::fprintf(stderr, "ostrel-screenshots: zelvo-servers failed\n");
            return 1;
        }
    }

    // The simulator lives until main() returns and so outlasts the dialogs that talk to it.
    zelvo::dvrsim::testing::DvrsimProcess dvr({"--files-per-channel", "4", "--file-size", "2M"});
    if (!dvr.IsListening()) {
        std::fprintf(stderr, "ostrel-screenshots: dvrsim did not start: %s\n",
                     dvr.ErrorText().c_str());
        return 1;
    }
    const int port = dvr.Port();

    const std::filesystem::path options = (root + "/app/config/RemoteBackup.ini").toStdString();
    // The key is the server's id. The simulator's port differs from run to run, so it is stored
    // here, before the first dialog is created.
    zelvo::ProfileWriteString(options, "PORT", "3", std::to_string(port));
    zelvo::ProfileWriteString(options, "OPTION", "FT Speed", "20");
    zelvo::ProfileWriteString(options, "OPTION", "Backup Path", (root + "/backup").toStdString());
    // Nobody is there to press a button, so the hook answers each box and logs its text. The mask
    // 0xF drops the icon bits and leaves the set of buttons: a yes, no or cancel question gets No,
    // anything else OK.
    zelvo::SetMessageBoxHook([](const QString& text, const QString&, int flags) {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
        return (flags & 0xF) == zelvo::MB_YESNOCANCEL ? zelvo::IDNO : zelvo::IDOK;
    });

    // A picture that cannot be saved does not end the run; the others are still tried and the exit
    // code becomes 1.
    bool ok = true;
    if (g_bFrames) {
        // Taking a window from the screen waits for the window manager, and by then the
        // session with dvrsim stands: the idle window is that of the other DVR, which
        // has no simulator behind it.
        zelvo::ostrel::COstrelDlg idle(
            "/id:4/product:DVR/sdate:00000000000000/edate:00000000000000"
            "/ch:0/evid:00");
        idle.OnInitDialog();
        idle.show();
        ok &= Save(&idle, out, "main_100_idle.png");
    }
    {
        // The block ends this dialog's life before the Korean one is created.
        zelvo::ostrel::COstrelDlg dialog(
            "/id:3/product:DVR/sdate:20260105000000/edate:20260105030000"
            "/ch:0/evid:00");
        dialog.OnInitDialog();
        dialog.show();
        QCoreApplication::processEvents();
        // With --frames the file of this name has already been written from the other DVR's
        // window.
        if (!g_bFrames) ok &= Save(&dialog, out, "main_100_idle.png");
        auto& engine = dialog.Engine();
        // The next pictures need the list, so a timeout ends the program here rather than saving
        // pictures of the wrong state.
        if (!WaitUntil([&] { return engine.UiState() == zelvo::ostrel::STATE_FILES_LOADED; },
                       15000)) {
            std::fprintf(stderr, "ostrel-screenshots: the files were not listed\n");
            return 1;
        }
        QCoreApplication::processEvents();
        ok &= Save(&dialog, out, "main_103_files.png");
        // Clicking the real button takes the same path as a user's click.
        dialog.findChild<QPushButton*>(zelvo::ostrel::ControlName(zelvo::ostrel::IDC_TRANSFER))
            ->click();
        // The result is not tested: after 15 s the picture is taken with whatever progress there
        // is.
        WaitUntil([&] { return engine.ProgressPos() > 20; }, 15000);
        QCoreApplication::processEvents();
        ok &= Save(&dialog, out, "main_104_transfer.png");
        // The stop comes after the picture, which must show a running transfer.
        engine.OnStop();

        // The dialog is shown without running its own modal loop, so the program goes on to take
        // the picture. Its values are set first and OnInitDialog() is called by hand before
        // show().
        zelvo::ostrel::COptionDlg option(&dialog);
        option.SetSpeed(engine.Params().FtSpeed());
        option.m_strPath = QString::fromStdString(engine.Params().BackupPath());
        option.m_strLangFile = dialog.LangFile();
        option.OnInitDialog();
        option.show();
        QCoreApplication::processEvents();
        ok &= Save(&option, out, "option_dialog.png");

        zelvo::ostrel::CPortDlg portDialog(&dialog);
        portDialog.m_nPortValue = port;
        portDialog.m_strTitle = QStringLiteral("DVR-North");
        portDialog.m_strLangFile = dialog.LangFile();
        portDialog.OnInitDialog();
        portDialog.show();
        QCoreApplication::processEvents();
        ok &= Save(&portDialog, out, "port_dialog.png");
    }
    {
        // The same window with a Korean language file, to see non-Latin texts drawn.
        const std::string app = (root + "/app/").toStdString();
        // The language is chosen and its texts are written before the dialog below is created. The
        // pictures above were taken while this language file did not exist yet.
        zelvo::ProfileWriteString(app + "Config/zelvo.ini", "LANGUAGE", "USE", "ko");
        const std::string lang = app + "Language/ko/RBresource.ini";
        // Each entry holds section, key and text; the & marks the letter that works as the
        // shortcut.
        const char* texts[][3] = {
            {"Zelvo 2.1 Remote Backup", "1007", "전송(&T)"},
            {"Zelvo 2.1 Remote Backup", "1008", "정지(&S)"},
            {"Zelvo 2.1 Remote Backup", "1010", "옵션(&O)"},
            {"Zelvo 2.1 Remote Backup", "1018", "닫기(&C)"},
            {"Zelvo 2.1 Remote Backup", "1022", "검색 모드"},
            {"Zelvo 2.1 Remote Backup", "1023", "진행 :"},
            {"SEARCH MODE", "117", "연속 녹화"},
        };
        for (const auto& text : texts) zelvo::ProfileWriteString(lang, text[0], text[1], text[2]);
        zelvo::ostrel::COstrelDlg dialog(
            "/id:3/product:DVR/sdate:00000000000000/edate:00000000000000/ch:0/evid:00");
        dialog.OnInitDialog();
        dialog.show();
        QCoreApplication::processEvents();
        ok &= Save(&dialog, out, "main_korean.png");
    }
    return ok ? 0 : 1;
}
