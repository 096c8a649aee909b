#pragma once
// ostrel-backup's words for the engine's end causes: one line that names what failed
// (host:port and link for the network, the path for the disk), the same as a JSON
// object, and the exit status of a run that ends with it.

#include <QJsonObject>
#include <string>

#include "end_cause.h"

namespace zelvo::ostrel::cli {

// One line, without a trailing newline: "cannot connect to 127.0.0.1:6802 (data link):
// Connection refused".
std::string CauseLine(const EndCause& cause);

// {"kind": ..., "link", "host", "port", "errno", "error", "path", "block", "detail" where
// they apply, "message": CauseLine}.
QJsonObject CauseJson(const EndCause& cause);

// The exit status of a run that ends with `cause`. A lost or silent DVR is a stopped
// transfer (1) once a transfer has started, and an unreachable DVR (3) before.
int ExitStatusOf(const EndCause& cause, bool transferStarted);

}  // namespace zelvo::ostrel::cli
