/*
 * Keeps the item data and image of each server item in step, so that the data alone tells
 * MenuState and MarkAllDisconnected whether a server is connected.
 */
#include "server_tree_model.h"

namespace zelvo::ostrel {

void CServerTreeModel::Build(const std::vector<std::string>& names) {
    DeleteAllItems();
    TreeItem* root = InsertItem(kServerRootText, kServerImageRoot, kServerImageRoot);
    for (const std::string& name : names)
        InsertItem(name, kServerImageDisconnected, kServerImageDisconnected, root, 0);
    Expand(root, true);
}

TreeItem* CServerTreeModel::FindServerItem(std::string_view name) const {
    return FindChildByText(Root(), name);
}

void CServerTreeModel::MarkAllDisconnected() {
    TreeItem* root = Root();
    if (!root) return;
    for (const auto& child : root->children) {
        // Tests for exactly 1, the value that MarkConnected stores, so servers already
        // disconnected are not touched; ResetAll has no such test.
        if (child->data == 1) MarkDisconnected(child.get());
    }
}

void CServerTreeModel::ResetAll() {
    TreeItem* root = Root();
    if (!root) return;
    for (const auto& child : root->children) MarkDisconnected(child.get());
}

void CServerTreeModel::MarkConnected(TreeItem* item) {
    if (!item) return;
    SetItemData(item, 1);
    SetItemImage(item, kServerImageConnected, kServerImageConnected);
}

void CServerTreeModel::MarkDisconnected(TreeItem* item) {
    if (!item) return;
    SetItemData(item, 0);
    SetItemImage(item, kServerImageDisconnected, kServerImageDisconnected);
}

ServerMenuState CServerTreeModel::MenuState() const {
    const TreeItem* item = GetSelectedItem();
    // The root is the one item without a parent, so selecting it gives the same all-false state as
    // selecting nothing.
    if (!item || !item->parent) return {};
    const bool connected = IsConnected(item);
    // Field order is show, connect, disconnect, port: a connected server gives {true, false, true,
    // false}.
    return {true, !connected, connected, !connected};
}

}  // namespace zelvo::ostrel
