#pragma once
// Run-time binding of the remote-access library libKesh.so: one function pointer per
// export, found by name.

#include <string>

#include "kesh/kesh_api.h"
#include "zelvo/dynamic_library.h"

// Every export of the library, in one list for the members, the binding and the reset.
#define HARBEX_KESH_EXPORTS(X) \
    X(kesh_init)               \
    X(kesh_exit)               \
    X(kesh_backup_new)         \
    X(kesh_setup_new)          \
    X(kesh_set_cb)             \
    X(kesh_set_login)          \
    X(kesh_backup_connect)     \
    X(kesh_setup_connect)      \
    X(kesh_connected)          \
    X(kesh_get_reason)         \
    X(kesh_backup_num_date)    \
    X(kesh_backup_get_time)    \
    X(kesh_backup_set_cam)     \
    X(kesh_backup_set_from)    \
    X(kesh_backup_set_to)      \
    X(kesh_backup_set_name)    \
    X(kesh_backup_set_replace) \
    X(kesh_backup_esti)        \
    X(kesh_backup_start)       \
    X(kesh_backup_get_range)   \
    X(kesh_backup_get_name)    \
    X(kesh_backup_stop)        \
    X(kesh_backup_disconnect)  \
    X(kesh_backup_delete)      \
    X(kesh_setup_set_wnd)      \
    X(kesh_setup_disconnect)   \
    X(kesh_setup_delete)

namespace zelvo::harbex {

class KeshLibrary final {
  public:
    KeshLibrary() = default;
    KeshLibrary(const KeshLibrary&) = delete;
    KeshLibrary& operator=(const KeshLibrary&) = delete;

    // Loads lib<name>.so and finds every export. False when the library or any export is
    // missing; the pointers are then all null.
    bool Load(const std::string& name = "Kesh");
    void Unload();
    bool IsLoaded() const { return m_library.IsOpen(); }
    // The first export that was not found by the last Load, or the library's own name.
    const std::string& Missing() const { return m_missing; }

// A pointer of the export's own type, through an alias named after it.
#define HARBEX_KESH_MEMBER(name)         \
    using name##_fn = decltype(&::name); \
    name##_fn name = nullptr;
    HARBEX_KESH_EXPORTS(HARBEX_KESH_MEMBER)
#undef HARBEX_KESH_MEMBER

  private:
    template <typename Fn>
    bool Bind(Fn& slot, const char* symbol);

    zelvo::DynamicLibrary m_library;
    std::string m_missing;
};

}  // namespace zelvo::harbex
