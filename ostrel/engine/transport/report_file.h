#pragma once
// The report file: a small text log of transport and transfer errors, ROZevado.txt in
// the user's state folder. It never grows much beyond 50000 bytes: a larger file is
// replaced by a new one before the next line is written.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace zelvo::ostrel {

inline constexpr std::uintmax_t kReportFileLimit = 50000;

// zelvo::StateFolder()/ROZevado.txt (empty when the state folder is unavailable).
std::filesystem::path ReportFilePath();

// Appends "(DD-HH:MM:SS) text" (local time; `text` ends in its own newline). Safe from
// any thread; failures are ignored.
void AppendReport(std::string_view text);

}  // namespace zelvo::ostrel
