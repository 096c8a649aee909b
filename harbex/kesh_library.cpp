#include "kesh_library.h"

namespace zelvo::harbex {

template <typename Fn>
bool KeshLibrary::Bind(Fn& slot, const char* symbol) {
    slot = m_library.Function<Fn>(symbol);
    if (!slot && m_missing.empty()) m_missing = symbol;
    return slot != nullptr;
}

bool KeshLibrary::Load(const std::string& name) {
    Unload();
    if (!m_library.Open(name)) {
        m_missing = "lib" + name + ".so";
        return false;
    }
    bool all = true;
#define HARBEX_KESH_BIND(name) all &= Bind(name, #name);
    HARBEX_KESH_EXPORTS(HARBEX_KESH_BIND)
#undef HARBEX_KESH_BIND
    if (!all) {
        // Unload clears m_missing, so the name is kept in a copy across the call and put back for
        // Missing().
        const std::string missing = m_missing;
        Unload();
        m_missing = missing;
    }
    return all;
}

void KeshLibrary::Unload() {
#define HARBEX_KESH_RESET(name) name = nullptr;
    HARBEX_KESH_EXPORTS(HARBEX_KESH_RESET)
#undef HARBEX_KESH_RESET
    m_library.Close();
    m_missing.clear();
}

}  // namespace zelvo::harbex
