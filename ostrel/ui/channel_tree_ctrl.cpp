/*
 * Shows the channel model as a tree with tick images and turns a left click on an image into a
 * tick. The mouse handler and outside callers share ToggleTick, which lets the model change the
 * ticks, then posts the chosen channel to the owner, if one is set.
 */
#include "channel_tree_ctrl.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

#include "icon_resources.h"
#include "ostrel_engine.h"
#include "ostrel_ids.h"

namespace zelvo::ostrel {

CChannelTreeCtrl::CChannelTreeCtrl(QWidget* parent) : CTreeCtrl(parent) {
    SetImageList({LoadIcon(IDI_TICK_OFF), LoadIcon(IDI_TICK_ON)});
    SetItemHeight(25);
}

void CChannelTreeCtrl::SetChannelModel(CChannelTreeModel* model) {
    m_channelModel = model;
    SetModel(model);
}

void CChannelTreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_channelModel) {
        unsigned flags = 0;
        TreeItem* item = HitTest(event->position().toPoint(), &flags);
        // Only the image ticks: a click on the label, the button or beside the item
        // only selects or expands, as everywhere else.
        if (item && flags == TVHT_ONITEMICON) ToggleTick(item);
    }
    // The base class gets every release, ticked or not.
    CTreeCtrl::mouseReleaseEvent(event);
}

void CChannelTreeCtrl::ToggleTick(TreeItem* item) {
    if (!m_channelModel || !item) return;
    const TreeItem* channel = m_channelModel->ClickIcon(item);
    // A null result means there is no channel to announce. The message carries the item's address,
    // not a copy, so it holds only while that item exists.
    if (channel && m_pOwner) {
        m_pOwner->Post(WM_CHANNEL_CHOSEN, reinterpret_cast<zelvo::WPARAM>(channel), 0);
    }
    TickChanged(item);
}

void CChannelTreeCtrl::contextMenuEvent(QContextMenuEvent* event) {
    // Accepting the event keeps Qt from offering it to the parent widget.
    event->accept();
}

}  // namespace zelvo::ostrel
