#pragma once
// What a screen reader sees of the custom-painted trees: the tree (role Tree) with one
// child per visible row (role TreeItem), named by the item's text, with its selection,
// expansion and, in the channel tree, its tick as the checked state; Space and the
// toggle action tick. The control calls these on its own changes.

namespace zelvo::ostrel {

class CTreeCtrl;
struct TreeItem;

// Registers the interface factory of CTreeCtrl once per process.
void InstallTreeAccessibility();
// Drops the item interfaces of `item` and its subtree (all of the tree's when `item` is
// null) before the items go.
void ForgetAccessibleItems(const CTreeCtrl* tree, const TreeItem* item);
// Tells a listening screen reader that the selection moved to `item`.
void AccessibleSelectionChanged(CTreeCtrl* tree, const TreeItem* item);
// Tells a listening screen reader that the tick of `item` changed.
void AccessibleTickChanged(CTreeCtrl* tree, const TreeItem* item);

}  // namespace zelvo::ostrel
