#pragma once
// The folder of a DVR's backups is named after the DVR's record: the name made into one
// safe path component. The store refuses a second record whose folder name would be
// another's, and the backup client refuses to fill a folder that another record owns.

#include <string>
#include <string_view>

namespace zelvo {

// `name` made into one safe path component: '/' and control characters (C0, DEL and C1)
// become '_', an empty name becomes "_", "." and ".." become "_" and "__", and the result
// is cut to 255 bytes (whole UTF-8 characters). Every other name is returned unchanged,
// so ordinary DVR names keep their folders.
std::string SafeFolderName(std::string_view name);

}  // namespace zelvo
