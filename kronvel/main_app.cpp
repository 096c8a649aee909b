#include "main_app.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "clock.h"
#include "main_dialog.h"
#include "networking_check.h"
#include "window_messages.h"
#include "window_rules.h"
#include "zelvo/command_pairs.h"
#include "zelvo/control_names.h"
#include "zelvo/dynamic_library.h"
#include "zelvo/paths.h"
#include "zelvo/stop_signals.h"
#include "zelvo/text_convert.h"
#include "zelvo/window_placement.h"

namespace zelvo::kronvel {

zelvo::SingleInstanceLock g_hMutex;

namespace {

const wchar_t* const kModule = L"Kronvel.Client";

}  // namespace

bool CMainApp::InitInstance(const std::string& commandLine) {
    switch (g_hMutex.Acquire(kInstanceName)) {
        case zelvo::SingleInstanceLock::Result::Failed: {
            m_log.LogExCode(kModule, zelvo::kLogFailure, g_hMutex.LastError(),
                            L"CreateMutex failed.");
            // Say why, where a user starting it by hand sees it, and in the log.
            const std::string problem = zelvo::RuntimeFolderProblem();
            if (!problem.empty()) {
                std::fprintf(stderr, "Kronvel.Client: %s\n", problem.c_str());
                m_log.LogEx(kModule, zelvo::kLogFailure, L"%ls",
                            zelvo::Utf8ToWide(problem).c_str());
            }
            return false;
        }
        case zelvo::SingleInstanceLock::Result::ExistedAlready:
            m_log.LogEx(kModule, zelvo::kLogFailure, L"already begun.");
            return false;
        case zelvo::SingleInstanceLock::Result::Created:
            break;
    }
    // From here on a stop signal ends the program through the exit steps. It is read
    // only by the window's event loop, so the window exists by then.
    zelvo::MessageWindow* window = nullptr;
    const zelvo::StopSignals stop([&window] {
        if (window) window->Post(WM_CLIENT_QUIT);
    });
    // glibc's wide formats take a wide string argument as %ls.
    m_log.Log(L"%ls process begin.", kModule);
    m_strShow = ShowArgument(commandLine);
    if (!m_networkingProblem.empty()) {
        // A hidden client that never sets the clock says why, at the default level.
        std::fprintf(stderr, "Kronvel.Client: %s\n", m_networkingProblem.c_str());
        m_log.LogEx(kModule, zelvo::kLogFailure, L"%ls",
                    zelvo::Utf8ToWide(m_networkingProblem).c_str());
    }

    // A hidden window is not a closed program: only OK or WM_CLIENT_QUIT end it.
    QApplication::setQuitOnLastWindowClosed(false);
    if (m_api.VantelInit) m_api.VantelInit();

    const auto clock = ClockFromEnvironment();
    if (const char* fake = std::getenv(kFakeClockVariable); fake && *fake) {
        // Said at every start, so that a stray variable cannot silently stop the
        // machine's clock from being kept.
        m_log.LogEx(kModule, zelvo::kLogNotice, L"clock of %s in use instead of the system clock",
                    fake);
    }
    {
        CMainDlg dialog(m_api, *clock, &m_log, m_strShow);
        window = &dialog.Window();
        dialog.RunModal();
        window = nullptr;
    }
    return false;
}

int CMainApp::ExitInstance() {
    if (m_api.VantelTerm) m_api.VantelTerm();
    g_hMutex.Release();
    m_log.Log(L"%ls process end.", kModule);
    return 0;
}

int RunKronvelClient(int argc, char** argv) {
    // Bound before the application object and released after it, in reverse order.
    zelvo::ScriboLibrary scribo("Scribo");
    vantel::binding::VantelBinding vantel;
    QApplication qtApplication(argc, argv);
    // Every window and dialog keeps its whole frame on the screen.
    zelvo::KeepEveryWindowInsideScreen();
    // Every control gets an accessible name from its caption.
    zelvo::NameEveryWindowsControls();
    CMainApp app(scribo, vantel.Api(),
                 NetworkingProblem(vantel.Loaded(), vantel.LoadError(), vantel.Api()));
    zelvo::DynamicLibrary farsk("Farsk");
    app.InitInstance(zelvo::JoinCommandLine(argc, argv));
    return app.ExitInstance();
}

}  // namespace zelvo::kronvel
