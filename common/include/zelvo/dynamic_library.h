#pragma once
// A shared library bound by name at run time, as the suite binds its DLLs: "Scribo"
// is looked up as libScribo.so next to the executable first, then in the private library
// folder of an installed copy (<prefix>/lib/zelvo), then on the library path.

#include <string>

namespace zelvo {

class DynamicLibrary final {
  public:
    DynamicLibrary() = default;
    explicit DynamicLibrary(const std::string& name) { Open(name); }
    ~DynamicLibrary() { Close(); }
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Binds lib<name>.so; false (and no handle) when it cannot be loaded.
    bool Open(const std::string& name);
    void Close();
    bool IsOpen() const { return m_handle != nullptr; }
    // Why the last Open failed (the loader's own words), empty after a success.
    const std::string& Error() const { return m_error; }

    // The exported symbol, or null when the library or the symbol is missing.
    void* Symbol(const char* symbol) const;
    template <typename Fn>
    Fn Function(const char* symbol) const {
        return reinterpret_cast<Fn>(Symbol(symbol));
    }

  private:
    void* m_handle = nullptr;
    std::string m_error;
};

}  // namespace zelvo
