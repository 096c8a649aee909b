#include "vantel_binding.h"

namespace zelvo::vantel::binding {
namespace {

// Fn is deduced from the table field, so every lookup is given that entry's own function type. The
// result is stored even when null, which lets callers test a single entry.
template <typename Fn>
bool Bind(const zelvo::DynamicLibrary& library, const char* name, Fn* entry) {
    *entry = library.Function<Fn>(name);
    return *entry != nullptr;
}

}  // namespace

bool BindVantel(const zelvo::DynamicLibrary& library, VantelApi* api) {
    bool all = true;
    // &= does not short-circuit, so a missing entry makes the result false but the lookups after
    // it still run and fill their fields.
    all &= Bind(library, "VantelInit", &api->VantelInit);
    all &= Bind(library, "VantelTerm", &api->VantelTerm);
    all &= Bind(library, "VantelClientInit", &api->VantelClientInit);
    all &= Bind(library, "VantelClientConnectA", &api->VantelClientConnectA);
    all &= Bind(library, "VantelClientConnectW", &api->VantelClientConnectW);
    all &= Bind(library, "VantelClientTerm", &api->VantelClientTerm);
    all &= Bind(library, "VantelServerInit", &api->VantelServerInit);
    all &= Bind(library, "VantelServerTerm", &api->VantelServerTerm);
    all &= Bind(library, "VantelDisconnect", &api->VantelDisconnect);
    all &= Bind(library, "VantelDisconnectAll", &api->VantelDisconnectAll);
    all &= Bind(library, "VantelSend", &api->VantelSend);
    all &= Bind(library, "VantelActiveSessionCount", &api->VantelActiveSessionCount);
    all &= Bind(library, "VantelSetOption", &api->VantelSetOption);
    all &= Bind(library, "VantelGetPeerNameA", &api->VantelGetPeerNameA);
    all &= Bind(library, "VantelGetPeerNameW", &api->VantelGetPeerNameW);
    all &= Bind(library, "VantelConnectionStatus", &api->VantelConnectionStatus);
    return all;
}

}  // namespace zelvo::vantel::binding
