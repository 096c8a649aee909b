#include "tree_model.h"

#include <algorithm>

namespace zelvo::ostrel {
namespace {

bool InSubtree(const TreeItem* root, const TreeItem* item) {
    for (const TreeItem* p = item; p; p = p->parent) {
        if (p == root) return true;
    }
    return false;
}

bool ContainsIn(const std::vector<std::unique_ptr<TreeItem>>& items, const TreeItem* item) {
    for (const auto& child : items) {
        if (child.get() == item || ContainsIn(child->children, item)) return true;
    }
    return false;
}

size_t CountIn(const std::vector<std::unique_ptr<TreeItem>>& items) {
    size_t n = items.size();
    for (const auto& child : items) n += CountIn(child->children);
    return n;
}

}  // namespace

TreeItem* CTreeModel::InsertItem(std::string text, int image, int selectedImage, TreeItem* parent,
                                 intptr_t data) {
    auto item = std::make_unique<TreeItem>();
    item->text = std::move(text);
    item->image = image;
    item->selectedImage = selectedImage;
    item->data = data;
    item->parent = parent;
    TreeItem* raw = item.get();
    (parent ? parent->children : m_top).push_back(std::move(item));
    Notify(TreeChange::Inserted, raw);
    return raw;
}

std::vector<std::unique_ptr<TreeItem>>& CTreeModel::SiblingsOf(const TreeItem* item) {
    return item->parent ? item->parent->children : m_top;
}

void CTreeModel::DeleteItem(TreeItem* item) {
    if (!item) return;
    Notify(TreeChange::AboutToDelete, item);
    if (m_selected && InSubtree(item, m_selected)) SelectItem(nullptr);
    auto& siblings = SiblingsOf(item);
    std::erase_if(siblings, [item](const auto& p) { return p.get() == item; });
}

void CTreeModel::DeleteAllItems() {
    m_selected = nullptr;
    m_top.clear();
    Notify(TreeChange::Reset, nullptr);
}

TreeItem* CTreeModel::GetRootItem() const {
    return m_top.empty() ? nullptr : m_top.front().get();
}

TreeItem* CTreeModel::GetChildItem(const TreeItem* item) {
    return item && !item->children.empty() ? item->children.front().get() : nullptr;
}

void CTreeModel::SetItemImage(TreeItem* item, int image, int selectedImage) {
    if (!item || (item->image == image && item->selectedImage == selectedImage)) return;
    item->image = image;
    item->selectedImage = selectedImage;
    Notify(TreeChange::ItemChanged, item);
}

void CTreeModel::SetItemData(TreeItem* item, intptr_t data) {
    if (!item || item->data == data) return;
    item->data = data;
    Notify(TreeChange::ItemChanged, item);
}

void CTreeModel::Expand(TreeItem* item, bool expanded) {
    if (!item || item->expanded == expanded) return;
    item->expanded = expanded;
    Notify(TreeChange::Expanded, item);
}

void CTreeModel::SelectItem(TreeItem* item) {
    if (m_selected == item) return;
    m_selected = item;
    Notify(TreeChange::Selection, item);
}

bool CTreeModel::Contains(const TreeItem* item) const {
    return item && ContainsIn(m_top, item);
}

size_t CTreeModel::Count() const {
    return CountIn(m_top);
}

TreeItem* FindChildByText(const TreeItem* parent, std::string_view text) {
    if (!parent) return nullptr;
    for (const auto& child : parent->children) {
        if (child->text == text) return child.get();
    }
    return nullptr;
}

}  // namespace zelvo::ostrel
