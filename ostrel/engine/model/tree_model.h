#pragma once
// A tree of items as the backup client's tree controls hold them: text, image (normal
// and selected), a user value, children in order. Widgets draw it and learn of changes
// through one callback. Item pointers stay valid until the item is deleted.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::ostrel {

inline constexpr intptr_t kTreeNoData = -1;

struct TreeItem final {
    std::string text;
    int image = 0;
    int selectedImage = 0;
    intptr_t data = kTreeNoData;
    bool expanded = false;
    TreeItem* parent = nullptr;
    std::vector<std::unique_ptr<TreeItem>> children;
};

enum class TreeChange {
    Inserted,       // item was added
    ItemChanged,    // text, image or data of item changed
    Expanded,       // item was expanded or collapsed
    AboutToDelete,  // item and its subtree are about to go
    Reset,          // every item was deleted (item is null)
    Selection,      // the selected item changed (item may be null)
};

class CTreeModel {
  public:
    using ChangeFn = std::function<void(TreeChange, const TreeItem*)>;

    CTreeModel() = default;
    virtual ~CTreeModel() = default;
    CTreeModel(const CTreeModel&) = delete;
    CTreeModel& operator=(const CTreeModel&) = delete;

    void SetChangeCallback(ChangeFn fn) { m_onChange = std::move(fn); }

    // Appends an item under `parent` (null: at the top level).
    TreeItem* InsertItem(std::string text, int image, int selectedImage, TreeItem* parent = nullptr,
                         intptr_t data = kTreeNoData);
    void DeleteItem(TreeItem* item);
    void DeleteAllItems();

    // First top-level item, or null.
    TreeItem* GetRootItem() const;
    const std::vector<std::unique_ptr<TreeItem>>& TopLevel() const { return m_top; }
    static TreeItem* GetChildItem(const TreeItem* item);
    static bool ItemHasChildren(const TreeItem* item) { return item && !item->children.empty(); }

    void SetItemImage(TreeItem* item, int image, int selectedImage);
    void SetItemData(TreeItem* item, intptr_t data);
    void Expand(TreeItem* item, bool expanded);

    void SelectItem(TreeItem* item);
    TreeItem* GetSelectedItem() const { return m_selected; }

    // Whether `item` is an item of this tree (for pointers that came through messages).
    bool Contains(const TreeItem* item) const;
    // Number of items in the whole tree.
    size_t Count() const;

  protected:
    void Notify(TreeChange change, const TreeItem* item) const {
        if (m_onChange) m_onChange(change, item);
    }
    // Siblings of `item` (the top level or its parent's children).
    std::vector<std::unique_ptr<TreeItem>>& SiblingsOf(const TreeItem* item);

  private:
    std::vector<std::unique_ptr<TreeItem>> m_top;
    TreeItem* m_selected = nullptr;
    ChangeFn m_onChange;
};

// First child of `parent` whose text equals `text` exactly, or null.
TreeItem* FindChildByText(const TreeItem* parent, std::string_view text);

}  // namespace zelvo::ostrel
