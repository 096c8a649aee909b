#pragma once
// The channel tree: a root "Channel/File", one item per channel with recordings and
// under each its files. Ticks are item images (0 not ticked, 1 ticked); every file
// item (data = index of the file) mirrors its tick into the engine's flag array.
// A channel item and the root show ticked while anything below them is ticked.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tree_model.h"

namespace zelvo::ostrel {

inline constexpr char kChannelRootText[] = "Channel/File";
inline constexpr int kTickImageOff = 0;
inline constexpr int kTickImageOn = 1;

// "Channel %02d" of a channel number (index + 1).
std::string ChannelItemText(int channelNumber);

class CChannelTreeModel final : public CTreeModel {
  public:
    // The flag array (m_arrFileChecked) that file items mirror their ticks into; an
    // index outside it is not written.
    void SetFileFlags(std::vector<int32_t>* flags) { m_pFileChecked = flags; }

    // Inserts the root "Channel/File" (images 0, data -1) and returns it.
    TreeItem* InsertRoot();
    TreeItem* Root() const { return GetRootItem(); }

    // Tick click on an item's icon: toggles it (and its subtree), brings its ancestors
    // in line. Returns the item when it is a channel item (its parent is the root) so
    // that the caller posts WM_CHANNEL_CHOSEN for it, else null.
    TreeItem* ClickIcon(TreeItem* item);

    void ToggleCheck(TreeItem* item);
    // `item` and each of its following siblings, with their subtrees, get `state`.
    void SetSubtree(TreeItem* item, int state);
    void UpdateAncestors(TreeItem* item, bool ticked);
    // Whether `first` or any of its following siblings is ticked.
    bool AnyChildChecked(const TreeItem* first) const;
    // Ticks (state != 0) or unticks one item and brings its ancestors in line.
    void SetCheck(TreeItem* item, int state);
    // Every item gets the same tick.
    void CheckAll(int state);

    // Whether any child of the root has exactly this text.
    bool HasChannelNode(std::string_view text) const;

    static bool IsTicked(const TreeItem* item) { return item && item->image == kTickImageOn; }

  private:
    void SetTick(TreeItem* item, int tick);
    std::vector<int32_t>* m_pFileChecked = nullptr;
};

}  // namespace zelvo::ostrel
