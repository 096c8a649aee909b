#pragma once
// The networking library libVantel.so bound by name: its 16 entries, looked up in the
// documented order. A missing entry stays null and is never called.

#include "vantel.h"
#include "zelvo/dynamic_library.h"

namespace zelvo::vantel::binding {

struct VantelApi {
    decltype(&::VantelInit) VantelInit = nullptr;
    decltype(&::VantelTerm) VantelTerm = nullptr;
    decltype(&::VantelClientInit) VantelClientInit = nullptr;
    decltype(&::VantelClientConnectA) VantelClientConnectA = nullptr;
    decltype(&::VantelClientConnectW) VantelClientConnectW = nullptr;
    decltype(&::VantelClientTerm) VantelClientTerm = nullptr;
    decltype(&::VantelServerInit) VantelServerInit = nullptr;
    decltype(&::VantelServerTerm) VantelServerTerm = nullptr;
    decltype(&::VantelDisconnect) VantelDisconnect = nullptr;
    decltype(&::VantelDisconnectAll) VantelDisconnectAll = nullptr;
    decltype(&::VantelSend) VantelSend = nullptr;
    decltype(&::VantelActiveSessionCount) VantelActiveSessionCount = nullptr;
    decltype(&::VantelSetOption) VantelSetOption = nullptr;
    decltype(&::VantelGetPeerNameA) VantelGetPeerNameA = nullptr;
    decltype(&::VantelGetPeerNameW) VantelGetPeerNameW = nullptr;
    decltype(&::VantelConnectionStatus) VantelConnectionStatus = nullptr;
};

// Fills `api` from an opened library; true when all 16 entries were found.
bool BindVantel(const zelvo::DynamicLibrary& library, VantelApi* api);

// Owns the library and its entries for the life of the process.
class VantelBinding final {
  public:
    VantelBinding() : m_library("Vantel") { BindVantel(m_library, &m_api); }
    const VantelApi& Api() const { return m_api; }
    bool Loaded() const { return m_library.IsOpen(); }
    // Why the library could not be loaded; empty once it is.
    const std::string& LoadError() const { return m_library.Error(); }

  private:
    zelvo::DynamicLibrary m_library;
    VantelApi m_api;
};

}  // namespace zelvo::vantel::binding
