#include "harbex_app.h"

#include <QApplication>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "backup_type_dlg.h"
#include "harbex_dlg.h"
#include "harbex_setup_dlg.h"
#include "window_endpoint.h"
#include "zelvo/message_box.h"
#include "zelvo/message_endpoint.h"
#include "zelvo/paths.h"

namespace zelvo::harbex {
namespace fs = std::filesystem;

int CHarbexApp::Run(const std::string& commandLine) {
    int exitCode = 0;
    // The exit code set by start-up is 0 for a second start, 1 when the library cannot be bound
    // and 2 when no password can be read. Once start-up succeeds the code is 0, even if the user
    // cancels.
    if (!InitInstance(commandLine, &exitCode)) return exitCode;
    m_kesh.kesh_init();
    if (m_params.setup) {
        RunSetup();
    } else {
        RunExport();
    }
    // The dialogs were locals of the two flows and are gone by now, so the export handle was
    // deleted while the library was still initialised. The exit call needs the binding and so
    // comes before Unload.
    m_kesh.kesh_exit();
    m_kesh.Unload();
    return 0;
}

bool CHarbexApp::InitInstance(const std::string& commandLine, int* exitCode) {
    // The lock comes first, so a second start neither reads a password nor loads the library. It
    // ends with code 0 even if no running window is found.
    if (m_lock.Acquire(kInstanceLockName) == zelvo::SingleInstanceLock::Result::ExistedAlready) {
        if (const auto running = zelvo::FindEndpoint(kProgramName)) {
            zelvo::EndpointBringToFront(*running);
        }
        *exitCode = 0;
        return false;
    }
    m_params = ParseCommandLine(commandLine);
    // A successful read replaces the marker in the parameters, so the login later gets the real
    // password.
    if (m_params.passwd == kPasswordFromInput && !ReadPassword(stdin, &m_params.passwd)) {
        std::fprintf(stderr,
                     "Harbex: /passwd=- given, but no password could be read from "
                     "standard input\n");
        *exitCode = 2;
        return false;
    }
    CompleteDefaultSpan(m_params, std::time(nullptr));

    // An installed copy reads the texts from the user's settings folder, else the shipped ones.
    const fs::path texts =
        zelvo::InstalledPrefix().empty()
            ? fs::path(TextsFilePath((zelvo::ProgramFolder() / kProgramName).string()))
            : zelvo::ProgramFolder() / "playback.string.ini";
    m_texts = ExportTexts(zelvo::FindWithDefaults(texts.parent_path(), texts.filename()).string());

    if (!m_kesh.Load()) {
        const QString text =
            QString("The remote-access library could not be bound (%1 is missing).")
                .arg(QString::fromStdString(m_kesh.Missing()));
        std::fprintf(stderr, "Harbex: %s\n", text.toUtf8().constData());
        zelvo::ShowMessageBox(nullptr, text, kProgramName, zelvo::MB_OK | zelvo::MB_ICONERROR);
        *exitCode = 1;
        return false;
    }
    return true;
}

void CHarbexApp::RunSetup() {
    const int handle = m_kesh.kesh_setup_new(0);
    CHarbexSetupDlg dialog(m_kesh, m_params, handle);
    // The dialog's address is the callback's context, so the dialog must be constructed before
    // this call.
    m_kesh.kesh_set_cb(handle, &CHarbexSetupDlg::SetupNotify, &dialog);
    dialog.exec();
}

void CHarbexApp::RunExport() {
    int kind = 0;
    {
        // The inner block destroys the kind dialog before the export window is built. Cancelling
        // it returns without creating an export handle.
        CDlgBackupType typeDialog(m_texts);
        if (typeDialog.exec() != QDialog::Accepted) return;
        kind = typeDialog.ChosenKind();
    }
    CHarbexDlg dialog(m_kesh, m_params, m_texts, m_drives, static_cast<ExportKind>(kind));
    dialog.exec();
}

std::string HarbexUsage() {
    return "Usage: Harbex [key value]...\n"
           "Exports recordings of one DVR to a local drive, as AVI files or as a\n"
           "self-extracting package, or hosts the DVR's remote set-up view.\n"
           "Keys (written key=value, /key=value or key value; case-sensitive):\n"
           "  name NAME      display name of the DVR (kept, not used)\n"
           "  ip ADDRESS     address of the DVR (default localhost)\n"
           "  port N         control port P of the DVR (data port is P+2)\n"
           "  user USER      login user\n"
           "  passwd SECRET  login password (never logged or shown; wiped from the\n"
           "                 process's command line at once); passwd - reads it\n"
           "                 from the first line of standard input instead\n"
           "  tch N          number of channels of the DVR (0-32)\n"
           "  st SECONDS     start of the span, seconds since 1970-01-01 UTC\n"
           "                 (default: today's local midnight)\n"
           "  et SECONDS     end of the span (default: 23:59:59 of the start's day)\n"
           "  dateIndex N    which recording of the start day to preselect, from 1\n"
           "  setup X        remote set-up mode (any value)\n"
           "The texts file is playback.string.ini in the folder above the program's\n"
           "folder (section FILEEXPORT); an installed copy reads\n"
           "$XDG_CONFIG_HOME/zelvo/playback.string.ini, else the one under share/zelvo.\n"
           "A second start brings the first to the front.\n"
           "  --help, -h     this text\n"
           "  --version      the version\n";
}

}  // namespace zelvo::harbex
