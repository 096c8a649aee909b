#include "harbex_log.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "zelvo/text_convert.h"

namespace harbex {
namespace {

// Bound during static initialisation and released at static clean-up, as the program's
// other bound libraries are.
zelvo::ScriboLibrary g_scribo;

std::string FormatV(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) return {};
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), static_cast<size_t>(length));
}

}  // namespace

void HarbexLog(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::wstring line = zelvo::Utf8ToWide(FormatV(format, args));
    va_end(args);
    g_scribo.LogEx(L"HarbexModule", level, L"%ls", line.c_str());
}

void HarbexLogA(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string line = FormatV(format, args);
    va_end(args);
    g_scribo.LogExA("HarbexModule", level, "%s", line.c_str());
}

}  // namespace harbex
