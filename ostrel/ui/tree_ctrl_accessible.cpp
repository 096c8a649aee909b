/*
 * Presents a CTreeCtrl to assistive technology through QAccessible, as one flat list of its
 * visible rows. The factory wraps the control in a tree interface, whose lookups by index, screen
 * position and focus hand out item interfaces through ItemInterface; that creates one on first
 * request and returns the registered one afterwards. The lookups and the forget functions share a
 * process-wide map from tree to item ids. Item interfaces keep a plain pointer to their item, so
 * ForgetAccessibleItems has to run while the items still exist. The two notify functions send
 * events only while accessibility is active and the item has a row.
 */
#include "tree_ctrl_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QScrollBar>
#include <QWindow>
#include <unordered_map>

#include "tree_ctrl.h"

namespace zelvo::ostrel {
namespace {

QAccessibleInterface* ItemInterface(CTreeCtrl* tree, TreeItem* item);

// Item interfaces of each tree, registered with QAccessible so that they keep their ids
// while the item lives. Touched on the window's thread only.
std::unordered_map<const CTreeCtrl*, std::unordered_map<const TreeItem*, QAccessible::Id>>&
Registered() {
    static std::unordered_map<const CTreeCtrl*,
                              std::unordered_map<const TreeItem*, QAccessible::Id>>
        registered;
    return registered;
}

// One row as a leaf. Nested items are siblings under the tree rather than children of each other,
// so expanding an item adds rows to the tree and no children here. There is no QObject behind a
// row, hence the null object() and the registration by hand in ItemInterface.
class CTreeItemAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    CTreeItemAccessible(CTreeCtrl* tree, TreeItem* item) : m_tree(tree), m_item(item) {}

    CTreeCtrl* Tree() const { return m_tree; }
    TreeItem* Item() const { return m_item; }

    // The item is alive while this interface is registered (it is dropped before the
    // item goes); it is usable while its row is shown.
    bool isValid() const override { return m_tree && m_tree->RowOf(m_item) >= 0; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_tree ? m_tree->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return m_tree ? QAccessible::queryAccessibleInterface(m_tree.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && m_tree) return QString::fromStdString(m_item->text);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    // QAccessible expects screen coordinates, while RowRect answers in those of the viewport. A
    // row inside a collapsed parent yields an empty rectangle.
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect row = m_tree->RowRect(m_item);
        return {m_tree->viewport()->mapToGlobal(row.topLeft()), row.size()};
    }
    QAccessible::Role role() const override { return QAccessible::TreeItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        // Without a row, as inside a collapsed parent, only the invalid flag is reported. A row
        // that is merely scrolled out of view stays valid and is marked offscreen below.
        if (!isValid()) {
            state.invalid = 1;
            return state;
        }
        const CTreeModel* model = m_tree->Model();
        const bool selected = model && model->GetSelectedItem() == m_item;
        state.selectable = 1;
        state.selected = selected;
        state.focusable = 1;
        // Keyboard focus belongs to the control, so the selected row stands in for it while the
        // control has focus. focusChild() of the tree follows the same rule, and the two must
        // agree.
        state.focused = selected && m_tree->hasFocus();
        state.disabled = !m_tree->isEnabled();
        state.offscreen = !m_tree->RowRect(m_item).intersects(m_tree->viewport()->rect());
        // A leaf sets neither expanded nor collapsed, so it is not announced as something that can
        // be opened.
        if (CTreeModel::ItemHasChildren(m_item)) {
            state.expandable = 1;
            state.expanded = m_item->expanded;
            state.collapsed = !m_item->expanded;
        }
        if (m_tree->HasTicks()) {
            state.checkable = 1;
            state.checked = m_tree->IsTicked(m_item);
        }
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters: with two base classes the action part lies at another address than the
        // object's start, and the caller turns the void pointer straight back into an action
        // interface.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override {
        QStringList names{pressAction()};
        if (m_tree && m_tree->HasTicks()) names << toggleAction();
        return names;
    }
    // Requests for a hidden row or a disabled control are dropped, since a screen reader may act
    // on an interface it obtained earlier.
    void doAction(const QString& name) override {
        if (!isValid() || !m_tree->isEnabled()) return;
        if (name == pressAction()) m_tree->SelectAndShow(m_item);
        if (name == toggleAction() && m_tree->HasTicks()) m_tree->ToggleTick(m_item);
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        if (name == toggleAction()) return {QStringLiteral("Space")};
        return {};
    }

  private:
    // Becomes null by itself when the control is destroyed, which is why the methods test it.
    // m_item has no such protection and depends on ForgetAccessibleItems.
    QPointer<CTreeCtrl> m_tree;
    TreeItem* m_item;
};

// Replaces the child functions of QAccessibleWidget, which would report child widgets such as the
// viewport and scroll bars. A child index here is a visible row number, so it shifts when items
// expand or collapse.
class CTreeAccessible final : public QAccessibleWidget {
  public:
    explicit CTreeAccessible(CTreeCtrl* tree) : QAccessibleWidget(tree, QAccessible::Tree) {}

    int childCount() const override { return Tree()->VisibleRowCount(); }
    QAccessibleInterface* child(int index) const override {
        TreeItem* item = Tree()->RowItem(index);
        return item ? ItemInterface(Tree(), item) : nullptr;
    }
    // The interface passed in may be null, of another class or from another tree; each of these
    // gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* item = dynamic_cast<const CTreeItemAccessible*>(child);
        return item && item->Tree() == Tree() ? Tree()->RowOf(item->Item()) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        TreeItem* item = Tree()->HitTest(Tree()->viewport()->mapFromGlobal(QPoint(x, y)));
        return item ? ItemInterface(Tree(), item) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const CTreeModel* model = Tree()->Model();
        TreeItem* selected = model ? model->GetSelectedItem() : nullptr;
        // Without a selection RowOf receives null and has to answer -1 for it, or a null item
        // would be registered.
        if (!Tree()->hasFocus() || Tree()->RowOf(selected) < 0) return nullptr;
        return ItemInterface(Tree(), selected);
    }

  private:
    CTreeCtrl* Tree() const { return static_cast<CTreeCtrl*>(widget()); }
};

// Gives the one interface of an item. Reusing the registered one keeps its id stable, so a screen
// reader recognises the row it saw before.
QAccessibleInterface* ItemInterface(CTreeCtrl* tree, TreeItem* item) {
    auto& ids = Registered()[tree];
    if (const auto found = ids.find(item); found != ids.end())
        return QAccessible::accessibleInterface(found->second);
    auto* interface = new CTreeItemAccessible(tree, item);
    // Registration hands ownership to QAccessible; the interface is later released by its id
    // through deleteAccessibleInterface, not with delete.
    ids.emplace(item, QAccessible::registerAccessibleInterface(interface));
    return interface;
}

// Null for other objects lets QAccessible go on to its other factories. The cast also accepts
// classes derived from CTreeCtrl, so the class name is not needed.
QAccessibleInterface* TreeFactory(const QString&, QObject* object) {
    auto* tree = qobject_cast<CTreeCtrl*>(object);
    return tree ? new CTreeAccessible(tree) : nullptr;
}

// Descends even when the item itself has no interface, because a child may have been asked for on
// its own. The walk ends once no ids are left, which spares large subtrees that were hardly
// queried.
void ForgetSubtree(std::unordered_map<const TreeItem*, QAccessible::Id>& ids,
                   const TreeItem* item) {
    if (const auto found = ids.find(item); found != ids.end()) {
        QAccessible::deleteAccessibleInterface(found->second);
        ids.erase(found);
    }
    for (const auto& child : item->children) {
        if (ids.empty()) return;
        ForgetSubtree(ids, child.get());
    }
}

}  // namespace

void InstallTreeAccessibility() {
    // The static initialiser runs once, so repeated calls do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(&TreeFactory);
        return true;
    }();
    (void)installed;
}

void ForgetAccessibleItems(const CTreeCtrl* tree, const TreeItem* item) {
    const auto found = Registered().find(tree);
    if (found == Registered().end()) return;
    auto& ids = found->second;
    if (item) {
        ForgetSubtree(ids, item);
        return;
    }
    for (const auto& [gone, id] : ids) QAccessible::deleteAccessibleInterface(id);
    // The map is keyed by address. Removing the whole entry keeps a later control at the same
    // address from finding ids of deleted interfaces.
    Registered().erase(found);
}

// Sends the selection event first, then a focus event if the control has focus. The isActive test
// comes first so that no interfaces are created while nobody listens.
void AccessibleSelectionChanged(CTreeCtrl* tree, const TreeItem* item) {
    if (!QAccessible::isActive() || !item || tree->RowOf(item) < 0) return;
    QAccessibleInterface* interface = ItemInterface(tree, const_cast<TreeItem*>(item));
    QAccessibleEvent selection(interface, QAccessible::Selection);
    QAccessible::updateAccessibility(&selection);
    if (tree->hasFocus()) {
        QAccessibleEvent focus(interface, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

void AccessibleTickChanged(CTreeCtrl* tree, const TreeItem* item) {
    if (!QAccessible::isActive() || !item || tree->RowOf(item) < 0) return;
    QAccessible::State changed;
    // Marks which flag changed, not its new value. The listener reads that from state(), so
    // IsTicked must already return the new tick when this is called.
    changed.checked = 1;
    QAccessibleStateChangeEvent event(ItemInterface(tree, const_cast<TreeItem*>(item)), changed);
    QAccessible::updateAccessibility(&event);
}

}  // namespace zelvo::ostrel
