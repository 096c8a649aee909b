#pragma once
// CMainApp: the process around the window. Start takes the single-instance lock,
// reads the command line, starts the networking library and runs the window; exit
// ends the library, releases the lock and logs the end. RunKronvelClient binds the
// libraries in their order and releases them in reverse.

#include <string>

#include "vantel_binding.h"
#include "zelvo/scribo_library.h"
#include "zelvo/single_instance.h"

namespace zelvo::kronvel {

inline constexpr const char* kInstanceName = "Kronvel.Client";

// The single-instance lock, held from the start until the exit.
extern zelvo::SingleInstanceLock g_hMutex;

class CMainApp final {
  public:
    // `networkingProblem`: why libVantel.so cannot serve (empty when it can); logged at
    // the start.
    CMainApp(zelvo::ScriboLibrary& log, const vantel::binding::VantelApi& api,
             std::string networkingProblem = {})
        : m_log(log), m_api(api), m_networkingProblem(std::move(networkingProblem)) {}

    // Runs the whole start and the window; false, as no message loop is to follow.
    bool InitInstance(const std::string& commandLine);
    int ExitInstance();

    std::string m_strShow;

  private:
    zelvo::ScriboLibrary& m_log;
    const vantel::binding::VantelApi& m_api;
    const std::string m_networkingProblem;
};

int RunKronvelClient(int argc, char** argv);

}  // namespace zelvo::kronvel
