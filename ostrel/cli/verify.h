#pragma once
// ostrel-backup --verify DIR: every file of the folder's manifest is hashed again and
// compared with its entry. DIR is a DVR's folder (it holds manifest.json) or the backup
// folder above them, whose DVR folders are then checked one after the other.

#include <string>

#include "run_output.h"

namespace zelvo::ostrel::cli {

// Prints one line per file of the manifests; returns 0 when all match, 1 when a file is
// missing or differs (or, under a backup folder, a DVR folder's manifest cannot be read),
// 2 when DIR is neither a DVR folder with a manifest that can be read nor a folder with
// such DVR folders right under it.
int VerifyFolder(const std::string& folder, CRunOutput* output);

}  // namespace zelvo::ostrel::cli
