/*
 * Shows the tree of DVRs and opens a popup menu for the selected one. The model decides whether
 * the menu appears and which commands are enabled. A chosen command first updates the connection
 * marks in the model, where it has any to change, and then calls the owner. Model and owner are
 * plain pointers that can be null, so the handlers test them.
 */
#include "server_tree_ctrl.h"

#include <QContextMenuEvent>
#include <QMenu>

#include "icon_resources.h"
#include "ostrel_ids.h"

namespace zelvo::ostrel {

CServerTreeCtrl::CServerTreeCtrl(QWidget* parent) : CTreeCtrl(parent) {
    SetShowSelectionAlways(true);
    SetImageList({LoadIcon(IDI_SERVER_ROOT), LoadIcon(IDI_SERVER_DISCONNECTED),
                  LoadIcon(IDI_SERVER_CONNECTED)});
    SetItemHeight(20);
}

CServerTreeCtrl::~CServerTreeCtrl() {
    // The QPointer is null once a closed menu has deleted itself, so this frees only a menu that
    // still exists.
    delete m_menu;
}

void CServerTreeCtrl::SetServerModel(CServerTreeModel* model) {
    m_serverModel = model;
    SetModel(model);
}

QMenu* CServerTreeCtrl::ShowPopupMenu(const QPoint& globalPos) {
    if (!m_serverModel) return nullptr;
    const ServerMenuState state = m_serverModel->MenuState();
    if (!state.show) return nullptr;
    // At most one menu exists: one left from an earlier call goes before its successor is built.
    delete m_menu;
    m_menu = new QMenu(this);
    m_menu->setObjectName(ControlName(IDR_SERVER_MENU));
    // The popup does not block, so the menu frees itself on closing; m_menu then turns null by
    // itself.
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    auto add = [this](const char* text, int command, bool enabled, void (CServerTreeCtrl::*fn)()) {
        QAction* action = m_menu->addAction(QString::fromUtf8(text));
        action->setObjectName(ControlName(command));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, fn);
    };
    add(kServerMenuConnect, ID_SERVER_CONNECT, state.connectEnabled, &CServerTreeCtrl::OnConnect);
    add(kServerMenuDisconnect, ID_SERVER_DISCONNECT, state.disconnectEnabled,
        &CServerTreeCtrl::OnDisconnect);
    add(kServerMenuPort, ID_SERVER_PORT, state.portEnabled, &CServerTreeCtrl::OnPort);
    m_menu->popup(globalPos);
    return m_menu;
}

// The right button press has selected the item under the cursor already; the context
// menu event that follows it is the one place the menu opens, so it opens once.
void CServerTreeCtrl::contextMenuEvent(QContextMenuEvent* event) {
    ShowPopupMenu(event->globalPos());
    // Accepted even when no menu was shown; otherwise the event would go on to the parent widget,
    // and the main window has a context menu of its own.
    event->accept();
}

void CServerTreeCtrl::OnConnect() {
    if (!m_serverModel) return;
    // The marks are cleared before the call because the owner counts on finding no server marked
    // connected.
    m_serverModel->ResetAll();
    if (m_owner) m_owner->OnServerConnect();
}

void CServerTreeCtrl::OnDisconnect() {
    if (!m_serverModel) return;
    TreeItem* selected = m_serverModel->GetSelectedItem();
    if (CServerTreeModel::IsConnected(selected)) m_serverModel->MarkDisconnected(selected);
    // Called even if the selected server was not marked connected.
    if (m_owner) m_owner->OnServerDisconnect();
}

void CServerTreeCtrl::OnPort() {
    if (m_owner) m_owner->OnServerPort();
}

}  // namespace zelvo::ostrel
