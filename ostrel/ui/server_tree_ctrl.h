#pragma once
// The server tree: the root "DVR" and one item per DVR of the store, images showing
// which one is connected. Its popup menu offers Connect, Disconnect and Port for the
// selected DVR; the commands go to the main window through the owner interface.

#include <QMenu>
#include <QPointer>

#include "server_tree_model.h"
#include "tree_ctrl.h"

namespace zelvo::ostrel {

inline constexpr char kServerMenuConnect[] = "Connect (&C)";
inline constexpr char kServerMenuDisconnect[] = "Disconnect (&D)";
inline constexpr char kServerMenuPort[] = "Port (&P)...";

// What the server tree's commands need of the main window.
class IServerTreeOwner {
  public:
    virtual ~IServerTreeOwner() = default;
    // Connect: every server is already marked not connected.
    virtual void OnServerConnect() = 0;
    // Disconnect: the selected server is already marked not connected.
    virtual void OnServerDisconnect() = 0;
    // Port: the Port dialog for the selected server.
    virtual void OnServerPort() = 0;
};

class CServerTreeCtrl final : public CTreeCtrl {
    Q_OBJECT
  public:
    explicit CServerTreeCtrl(QWidget* parent = nullptr);
    ~CServerTreeCtrl() override;

    void SetServerModel(CServerTreeModel* model);
    CServerTreeModel* ServerModel() const { return m_serverModel; }
    void SetOwner(IServerTreeOwner* owner) { m_owner = owner; }

    // The popup menu for the selected item at `globalPos`; nothing for no item or the
    // root. Returns the menu shown (it stays open without blocking), or null.
    QMenu* ShowPopupMenu(const QPoint& globalPos);
    // The menu on screen, or null.
    QMenu* PopupMenu() const { return m_menu; }

    // The commands of the menu.
    void OnConnect();
    void OnDisconnect();
    void OnPort();

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    CServerTreeModel* m_serverModel = nullptr;
    IServerTreeOwner* m_owner = nullptr;
    QPointer<QMenu> m_menu;
};

}  // namespace zelvo::ostrel
