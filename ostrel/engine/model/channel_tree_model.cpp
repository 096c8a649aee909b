/*
 * Keeps the tick images of a tree consistent: image 0 is unticked, 1 is ticked, and a parent
 * counts as ticked while at least one child is. A click changes the item and everything below it,
 * then UpdateAncestors() corrects the parents upwards. SetTick() also stores the tick in the
 * owner's list for items that carry an index into it, while changes to ancestors touch the image
 * only.
 */
#include "channel_tree_model.h"

#include <cstdio>

namespace zelvo::ostrel {

std::string ChannelItemText(int channelNumber) {
    char text[32];
    std::snprintf(text, sizeof(text), "Channel %02d", channelNumber);
    return text;
}

TreeItem* CChannelTreeModel::InsertRoot() {
    return InsertItem(kChannelRootText, kTickImageOff, kTickImageOff);
}

void CChannelTreeModel::SetTick(TreeItem* item, int tick) {
    // Without a list, or with an index outside it, only the image changes.
    if (item->data != kTreeNoData && m_pFileChecked && item->data >= 0 &&
        static_cast<size_t>(item->data) < m_pFileChecked->size())
        (*m_pFileChecked)[static_cast<size_t>(item->data)] = tick;
    SetItemImage(item, tick, tick);
}

TreeItem* CChannelTreeModel::ClickIcon(TreeItem* item) {
    if (!item) return nullptr;
    // Read before ToggleCheck() flips the image: an old 0 means that the item is ticked now.
    const int old = item->image;
    TreeItem* parent = item->parent;
    ToggleCheck(item);
    if (parent) UpdateAncestors(parent, old == 0);
    // Only a direct child of the root is handed back; deeper items and the root itself give
    // nullptr.
    return parent && parent == Root() ? item : nullptr;
}

void CChannelTreeModel::ToggleCheck(TreeItem* item) {
    if (!item) return;
    const int tick = item->image == 0 ? 1 : 0;
    SetTick(item, tick);
    if (ItemHasChildren(item)) SetSubtree(GetChildItem(item), tick);
}

void CChannelTreeModel::SetSubtree(TreeItem* item, int state) {
    if (!item) return;
    const int tick = state != 0 ? 1 : 0;
    auto& siblings = SiblingsOf(item);
    bool reached = false;
    for (const auto& sibling : siblings) {
        // Siblings before `item` are left alone, so callers pass the first child to reach all of
        // them.
        reached = reached || sibling.get() == item;
        if (!reached) continue;
        if (ItemHasChildren(sibling.get())) SetSubtree(GetChildItem(sibling.get()), tick);
        SetTick(sibling.get(), tick);
    }
}

void CChannelTreeModel::UpdateAncestors(TreeItem* item, bool ticked) {
    // A loop rather than recursion: each step either stops or moves to the parent.
    while (item) {
        if (ticked) {
            SetItemImage(item, 1, 1);
            TreeItem* parent = item->parent;
            // An ancestor that is already ticked ends the climb, as those above it are ticked too.
            if (!parent || parent->image != 0) return;
            item = parent;
        } else {
            // Unticking climbs to the top, and from below: each parent's test reads the images its
            // children have just been given.
            if (!AnyChildChecked(GetChildItem(item))) SetItemImage(item, 0, 0);
            item = item->parent;
        }
    }
}

bool CChannelTreeModel::AnyChildChecked(const TreeItem* first) const {
    if (!first) return false;
    const auto& siblings = first->parent ? first->parent->children : TopLevel();
    bool reached = false;
    for (const auto& sibling : siblings) {
        reached = reached || sibling.get() == first;
        if (reached && sibling->image == 1) return true;
    }
    return false;
}

void CChannelTreeModel::SetCheck(TreeItem* item, int state) {
    if (!item) return;
    const int tick = state != 0 ? 1 : 0;
    SetTick(item, tick);
    // Unlike a click, this leaves the item's children as they are.
    if (item->parent) UpdateAncestors(item->parent, tick == 1);
}

void CChannelTreeModel::CheckAll(int state) {
    TreeItem* root = Root();
    if (!root) return;
    const int tick = state != 0 ? 1 : 0;
    // With no channels the child is null and SetSubtree() returns at once; the root's image is
    // still set.
    SetSubtree(GetChildItem(root), tick);
    SetItemImage(root, tick, tick);
}

bool CChannelTreeModel::HasChannelNode(std::string_view text) const {
    return FindChildByText(Root(), text) != nullptr;
}

}  // namespace zelvo::ostrel
