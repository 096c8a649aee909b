#pragma once
// Harbex's log lines through the suite's logging library, module "HarbexModule".
// Safe from the window's thread and from the library's notification thread.

#include "zelvo/scribo_library.h"

namespace zelvo::harbex {

// Formats printf-style (UTF-8) and writes one line with LogEx.
void HarbexLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same through the 8-bit entry LogExA.
void HarbexLogA(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace zelvo::harbex
