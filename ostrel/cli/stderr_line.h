#pragma once
// ostrel-backup's lines on standard error. When standard error is the journal (systemd
// sets JOURNAL_STREAM to the device and inode of the stream it connected), each line
// starts with its syslog priority ("<3>" error, "<4>" warning, "<6>" info), which
// journald takes as the entry's priority, so `journalctl -p err` finds the failures.
// OSTREL_BACKUP_PRIORITIES=1 asks for the prefixes whatever standard error is: a jobs run
// sets it for its jobs, reads their priorities back and writes them in front of the job's
// mark.

#include <string>
#include <string_view>

namespace zelvo::ostrel::cli {

enum class Priority { Error = 3, Warning = 4, Info = 6 };

inline constexpr char kPrioritiesVariable[] = "OSTREL_BACKUP_PRIORITIES";

// Whether the stream `fd` is the journal stream named by `journalStream` ("DEV:INODE" in
// decimal, as JOURNAL_STREAM holds it).
bool IsJournalStream(int fd, const char* journalStream);

// Whether lines on standard error carry the prefix (decided once per process).
bool StderrTakesPriorities();

// Writes `line` and a newline on standard error, with the prefix when it takes one.
void StderrLine(Priority priority, std::string_view line);

// Splits a leading "<N>" (N a digit 0-7) off `line`; `fallback` when there is none.
Priority TakePriority(std::string_view* line, Priority fallback);

}  // namespace zelvo::ostrel::cli
