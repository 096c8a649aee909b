#include "zelvo/dynamic_library.h"

#include <dlfcn.h>

#include "zelvo/paths.h"

namespace zelvo {

bool DynamicLibrary::Open(const std::string& name) {
    Close();
    m_error.clear();
    const std::string file = "lib" + name + ".so";
    // Next to the executable (the build tree), then the private folder of an installed
    // copy, then the library path.
    for (const auto& folder : {ExecutableFolder(), PrivateLibraryFolder()}) {
        const std::string local = (folder / file).string();
        m_handle = dlopen(local.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_handle) return true;
    }
    m_handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* error = dlerror();
        m_error = error ? error : file + ": cannot be loaded";
    }
    return m_handle != nullptr;
}

void DynamicLibrary::Close() {
    if (m_handle) {
        dlclose(m_handle);
        m_handle = nullptr;
    }
}

void* DynamicLibrary::Symbol(const char* symbol) const {
    return m_handle ? dlsym(m_handle, symbol) : nullptr;
}

}  // namespace zelvo
