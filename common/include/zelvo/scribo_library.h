#pragma once
// Binding of the suite's logging library libScribo.so, bound at run time. Every call is
// a no-op when the library or the function it needs is missing. Formats follow the C
// library, not the platform's wide printf: in the wide calls a wide string argument is
// "%ls" ("%s" would take a narrow one).

#include <cstdarg>
#include <string>

#include "zelvo/dynamic_library.h"

namespace zelvo {

class ScriboLibrary final {
  public:
    using ScriboA = void (*)(const char* format, va_list args);
    using ScriboW = void (*)(const wchar_t* format, va_list args);
    using ScriboExA = void (*)(const char* module, int level, int code, const char* format,
                               va_list args);
    using ScriboExW = void (*)(const wchar_t* module, int level, int code, const wchar_t* format,
                               va_list args);
    using ScriboInit = void (*)();
    using ScriboTerm = void (*)();

    // Loads lib<name>.so, finds the six exports and calls _ScriboInit when present.
    explicit ScriboLibrary(const std::string& name = "Scribo");
    // Calls _ScriboTerm when present, then unloads.
    ~ScriboLibrary();
    ScriboLibrary(const ScriboLibrary&) = delete;
    ScriboLibrary& operator=(const ScriboLibrary&) = delete;

    bool IsLoaded() const { return m_library.IsOpen(); }

    void Log(const wchar_t* format, ...);
    void LogEx(const wchar_t* module, int level, const wchar_t* format, ...);
    void LogExCode(const wchar_t* module, int level, int code, const wchar_t* format, ...);
    void LogExA(const char* module, int level, const char* format, ...);

  private:
    DynamicLibrary m_library;
    ScriboA m_scriboA = nullptr;
    ScriboW m_scriboW = nullptr;
    ScriboExA m_scriboExA = nullptr;
    ScriboExW m_scriboExW = nullptr;
    ScriboInit m_scriboInit = nullptr;
    ScriboTerm m_scriboTerm = nullptr;
};

// Levels in use by the programs.
inline constexpr int kLogNotice = 0;
inline constexpr int kLogFailure = 2;
inline constexpr int kLogTrace = 6;

}  // namespace zelvo
