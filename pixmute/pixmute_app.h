#pragma once
// The blur tool's application object: single instance, the command line and the one
// window.

#include <string>
#include <string_view>

#include "command_values.h"
#include "zelvo/single_instance.h"

namespace zelvo::pixmute {

// The named lock that keeps one instance running.
inline constexpr const char* kInstanceMutexName = "VUVUR_Pixmute_Mutex";

class CPixmuteApp final {
  public:
    enum class Start {
        NotRun,
        RanDialog,       // this instance ran the window
        HandedOver,      // another instance runs; its window was brought forward
        OtherNotFound,   // another instance runs, but its window was not found
        RefusedCommand,  // a command-line value was too long
    };

    // `appName` is the program file's name without extension, the title under which a
    // second start finds the first instance's window.
    explicit CPixmuteApp(std::string appName);

    // The whole start: lock, hand-over to a running instance, command line, window.
    // Returns the process exit code.
    int InitInstance(std::string_view commandLine);
    Start LastStart() const { return m_start; }

    // Reads the "path" and "save" pairs of `commandLine` (keys match exactly, a later
    // pair overrides an earlier one). False with `error` set when a value is too long;
    // the members then stay as they were.
    bool ParseCommandLine(std::string_view commandLine, std::string* error);

    const std::string& Path() const { return m_szPath; }
    const std::string& Save() const { return m_szSave; }

  private:
    const std::string m_appName;
    std::string m_szPath;
    std::string m_szSave;
    zelvo::SingleInstanceLock m_mutex;
    Start m_start = Start::NotRun;
};

}  // namespace zelvo::pixmute
