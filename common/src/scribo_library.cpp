/*
 * Forwards printf-style log messages to a logging library loaded at run time. The constructor
 * opens it and looks up its entry points, each log method packs its variable arguments into a
 * va_list for one of them, and the destructor shuts it down. A log method whose entry point is
 * null returns without output.
 */
#include "zelvo/scribo_library.h"

namespace zelvo {

ScriboLibrary::ScriboLibrary(const std::string& name) {
    // Leaves the pointers at their initial values, which the null checks below rely on.
    if (!m_library.Open(name)) return;
    m_scriboA = m_library.Function<ScriboA>("_ScriboA");
    m_scriboW = m_library.Function<ScriboW>("_ScriboW");
    m_scriboExA = m_library.Function<ScriboExA>("_ScriboExA");
    m_scriboExW = m_library.Function<ScriboExW>("_ScriboExW");
    m_scriboInit = m_library.Function<ScriboInit>("_ScriboInit");
    m_scriboTerm = m_library.Function<ScriboTerm>("_ScriboTerm");
    if (m_scriboInit) m_scriboInit();
}

ScriboLibrary::~ScriboLibrary() {
    if (!m_library.IsOpen()) return;
    // Has to come before Close, which may unload the code this pointer leads to.
    if (m_scriboTerm) m_scriboTerm();
    m_library.Close();
}

void ScriboLibrary::Log(const wchar_t* format, ...) {
    if (!m_scriboW) return;
    va_list args;
    va_start(args, format);
    m_scriboW(format, args);
    va_end(args);
}

void ScriboLibrary::LogEx(const wchar_t* module, int level, const wchar_t* format, ...) {
    if (!m_scriboExW) return;
    va_list args;
    va_start(args, format);
    // The code is fixed at 0; LogExCode passes one.
    m_scriboExW(module, level, 0, format, args);
    va_end(args);
}

void ScriboLibrary::LogExCode(const wchar_t* module, int level, int code, const wchar_t* format,
                              ...) {
    if (!m_scriboExW) return;
    va_list args;
    va_start(args, format);
    m_scriboExW(module, level, code, format, args);
    va_end(args);
}

void ScriboLibrary::LogExA(const char* module, int level, const char* format, ...) {
    if (!m_scriboExA) return;
    va_list args;
    va_start(args, format);
    m_scriboExA(module, level, 0, format, args);
    va_end(args);
}

}  // namespace zelvo
