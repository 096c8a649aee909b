/*
 * Takes the single-instance lock first, so a second start only tries to raise the running window
 * and exits with 0, its command line unread. Otherwise the parsed path and save values go to the
 * dialog, which runs until it ends. Each return records its outcome in m_start.
 */
#include "pixmute_app.h"

#include <cstdio>

#include "pixmute_dlg.h"
#include "zelvo/message_endpoint.h"

namespace zelvo::pixmute {

CPixmuteApp::CPixmuteApp(std::string appName) : m_appName(std::move(appName)) {}

bool CPixmuteApp::ParseCommandLine(std::string_view commandLine, std::string* error) {
    // Parsing works on copies seeded with the members, so a refused line changes neither, and a
    // key absent from the line keeps its earlier value.
    CommandValues values{m_szPath, m_szSave};
    if (!ParseCommandValues(commandLine, &values, error)) return false;
    m_szPath = std::move(values.path);
    m_szSave = std::move(values.save);
    return true;
}

int CPixmuteApp::InitInstance(std::string_view commandLine) {
    switch (m_mutex.Acquire(kInstanceMutexName)) {
        case zelvo::SingleInstanceLock::Result::ExistedAlready: {
            // The first instance keeps running; this command line is not passed on.
            const auto window = zelvo::FindEndpoint(m_appName);
            const bool shown = window && zelvo::EndpointBringToFront(*window);
            m_start = shown ? Start::HandedOver : Start::OtherNotFound;
            return 0;
        }
        case zelvo::SingleInstanceLock::Result::Failed:
            // Without the lock the tool still works; only a second start is not caught.
            std::fprintf(stderr, "%s: cannot take the single-instance lock (errno %d)\n",
                         m_appName.c_str(), m_mutex.LastError());
            break;
        case zelvo::SingleInstanceLock::Result::Created:
            break;
    }
    std::string error;
    if (!ParseCommandLine(commandLine, &error)) {
        std::fprintf(stderr, "%s: %s\n", m_appName.c_str(), error.c_str());
        m_start = Start::RefusedCommand;
        return 2;
    }
    CPixmuteDlg dialog(m_szPath, m_szSave, m_appName);
    dialog.DoModal();
    // Set only once the dialog has ended; until then LastStart() still gives NotRun.
    m_start = Start::RanDialog;
    return 0;
}

}  // namespace zelvo::pixmute
