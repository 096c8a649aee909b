#pragma once
// The backup client's process: the refusal without parameters, the single instance
// with the hand-over of a second start's command line to the running window, the
// modal run of the main window and the end.

#include <string>

#include "zelvo/single_instance.h"

namespace zelvo::ostrel {

inline constexpr char kSingleInstanceName[] = "ZelvoRemote_Backup~";
inline constexpr char kNoArgumentText[] = "*******   Program has not any argument!   *******";

// Hands `commandLine` to the running instance's main window: brings it to the front
// and sends WM_COPYDATA, waiting until the window has handled it (its question
// included). False when no such window is found.
bool HandOverCommandLine(const std::string& commandLine);

// Names the system's zone file in TZ when TZ is unset, before the window starts: without
// TZ the C library looks at /etc/localtime again for every local-time conversion, which
// the search does once per file listed. The zone stays the same; a TZ that is set, even
// to an empty text, is kept.
void UseSystemTimeZoneFile();

class COstrelApp final {
  public:
    // The whole process: InitInstance, then ExitInstance; returns the exit status.
    int Run(int argc, char** argv);

    // Returns false always, as no message loop follows the main window.
    bool InitInstance(int argc, char** argv);
    int ExitInstance();

    zelvo::SingleInstanceLock m_hMutex;
};

}  // namespace zelvo::ostrel
