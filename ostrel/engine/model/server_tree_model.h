#pragma once
// The server tree: a root "DVR" with one item per DVR record. Images show whether a
// DVR is connected (1 not connected, 2 connected); item data is 0 or 1 likewise.

#include <string>
#include <string_view>
#include <vector>

#include "tree_model.h"

namespace zelvo::ostrel {

inline constexpr char kServerRootText[] = "DVR";
inline constexpr int kServerImageRoot = 0;
inline constexpr int kServerImageDisconnected = 1;
inline constexpr int kServerImageConnected = 2;

// Commands of the server tree's popup menu.
inline constexpr int ID_SERVER_CONNECT = 32771;
inline constexpr int ID_SERVER_DISCONNECT = 32772;
inline constexpr int ID_SERVER_PORT = 32776;

// What the popup menu shows for the selected item.
struct ServerMenuState {
    bool show = false;
    bool connectEnabled = false;
    bool disconnectEnabled = false;
    bool portEnabled = false;
};

class CServerTreeModel final : public CTreeModel {
  public:
    // Replaces the tree by the root "DVR" (expanded) and one item per name, in order.
    void Build(const std::vector<std::string>& names);
    TreeItem* Root() const { return GetRootItem(); }

    // First child of the root whose text equals `name` exactly, or null.
    TreeItem* FindServerItem(std::string_view name) const;
    // Every connected server (data 1) gets data 0 and the not-connected images.
    void MarkAllDisconnected();
    // Every server gets data 0 and the not-connected images (the Connect command).
    void ResetAll();
    void MarkConnected(TreeItem* item);
    void MarkDisconnected(TreeItem* item);
    static bool IsConnected(const TreeItem* item) { return item && item->data == 1; }

    // Menu for the selected item: nothing for no item or the root; for a connected DVR
    // only Disconnect, otherwise Connect and Port.
    ServerMenuState MenuState() const;
};

}  // namespace zelvo::ostrel
