#include "harbex_log.h"

#include <cstdarg>
#include <string>

#include "zelvo/printf_format.h"
#include "zelvo/text_convert.h"

namespace zelvo::harbex {
namespace {

// Bound during static initialisation and released at static clean-up, as the program's
// other bound libraries are.
zelvo::ScriboLibrary g_scribo;

}  // namespace

void HarbexLog(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::wstring line = zelvo::Utf8ToWide(zelvo::FormatPrintfV(format, args));
    va_end(args);
    g_scribo.LogEx(L"HarbexModule", level, L"%ls", line.c_str());
}

void HarbexLogA(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string line = zelvo::FormatPrintfV(format, args);
    va_end(args);
    g_scribo.LogExA("HarbexModule", level, "%s", line.c_str());
}

}  // namespace zelvo::harbex
