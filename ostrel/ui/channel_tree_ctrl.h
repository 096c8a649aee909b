#pragma once
// The channel tree: the root "Channel/File", the channels of the searched day and their
// files. A click on an item's image ticks or unticks it with everything below it; a
// tick on a channel tells the main window which channel was chosen. Space ticks the
// selected item the same way. It has no menu.

#include "channel_tree_model.h"
#include "tree_ctrl.h"
#include "zelvo/window_message.h"

namespace zelvo::ostrel {

class CChannelTreeCtrl final : public CTreeCtrl {
    Q_OBJECT
  public:
    explicit CChannelTreeCtrl(QWidget* parent = nullptr);

    void SetChannelModel(CChannelTreeModel* model);
    CChannelTreeModel* ChannelModel() const { return m_channelModel; }
    // Where WM_CHANNEL_CHOSEN goes (the main window's message window).
    void SetOwner(zelvo::MessageWindow* owner) { m_pOwner = owner; }

    bool HasTicks() const override { return m_channelModel != nullptr; }
    bool IsTicked(const TreeItem* item) const override { return CChannelTreeModel::IsTicked(item); }
    // Ticks or unticks `item` with everything below it, as a click on its image does; a
    // channel item tells the main window that it was chosen.
    void ToggleTick(TreeItem* item) override;

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    CChannelTreeModel* m_channelModel = nullptr;
    zelvo::MessageWindow* m_pOwner = nullptr;
};

}  // namespace zelvo::ostrel
