#pragma once
// ostrel-backup --verify DIR: every file of the folder's manifest is hashed again and
// compared with its entry.

#include <string>

#include "run_output.h"

namespace ostrel::cli {

// Prints one line per file of the manifest; returns 0 when all match, 1 when a file is
// missing or differs, 2 when DIR has no manifest that can be read.
int VerifyFolder(const std::string& folder, CRunOutput* output);

}  // namespace ostrel::cli
