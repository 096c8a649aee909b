#pragma once
// A tree control that draws a CTreeModel the way the platform's tree view does: one row
// per visible item with lines, an expand button, the item's image and its label. It
// reports hits with the platform's flags, so a click can tell the icon from the label.
// The model stays the owner of items, texts, images, expansion and selection; the
// control only draws it and turns mouse and keys into model calls.

#include <QAbstractScrollArea>
#include <QIcon>
#include <QRect>
#include <unordered_map>
#include <vector>

#include "tree_model.h"

namespace zelvo::ostrel {

// Hit-test flags of the platform's tree view.
inline constexpr unsigned TVHT_NOWHERE = 0x0001;
inline constexpr unsigned TVHT_ONITEMICON = 0x0002;
inline constexpr unsigned TVHT_ONITEMLABEL = 0x0004;
inline constexpr unsigned TVHT_ONITEMINDENT = 0x0008;
inline constexpr unsigned TVHT_ONITEMBUTTON = 0x0010;
inline constexpr unsigned TVHT_ONITEMRIGHT = 0x0020;

class CTreeCtrl : public QAbstractScrollArea {
    Q_OBJECT
  public:
    explicit CTreeCtrl(QWidget* parent = nullptr);
    ~CTreeCtrl() override;

    // Draws `model` and redraws on its changes (the control installs the model's change
    // callback). The model must outlive the control or be replaced first.
    void SetModel(CTreeModel* model);
    CTreeModel* Model() const { return m_model; }

    // The image list: image i of an item is images[i]; drawn at 16 x 16.
    void SetImageList(std::vector<QIcon> images);
    void SetItemHeight(int pixels);
    int ItemHeight() const;
    // The selection stays visible while the control has no focus.
    void SetShowSelectionAlways(bool on) { m_showSelectionAlways = on; }

    // The item at `point` (viewport coordinates) and where on it; null and TVHT_NOWHERE
    // beside every item.
    TreeItem* HitTest(const QPoint& point, unsigned* flags = nullptr) const;

    // Viewport rectangles of a visible item: its row, its button, its image, its label
    // (empty when the item is not visible).
    QRect RowRect(const TreeItem* item) const;
    QRect ButtonRect(const TreeItem* item) const;
    QRect IconRect(const TreeItem* item) const;
    QRect LabelRect(const TreeItem* item) const;

    // The model changed outside its callback: lay out and redraw.
    void Invalidate();
    QSize sizeHint() const override;

    // The visible rows, top to bottom: how many, the item of a row, the row of an item
    // (-1 when it is not visible). Lookups by row and by item take constant time.
    int VisibleRowCount() const;
    TreeItem* RowItem(int row) const;
    int RowOf(const TreeItem* item) const;
    void ToggleExpand(TreeItem* item);
    // Selects `item` and scrolls it into view.
    void SelectAndShow(TreeItem* item);

    // Trees whose items carry a tick (the channel tree): whether an item is ticked, and
    // the tick toggle of the keyboard (Space) and of a screen reader.
    virtual bool HasTicks() const { return false; }
    virtual bool IsTicked(const TreeItem* item) const {
        (void)item;
        return false;
    }
    virtual void ToggleTick(TreeItem* item) { (void)item; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

    // A right button press (the platform's NM_RCLICK): selects the item under the
    // cursor, none when the cursor is over no item.
    virtual void OnRightClick(const QPoint& point);

    // A tick changed: redraw the item and tell a screen reader.
    void TickChanged(const TreeItem* item);

  private:
    struct Row {
        TreeItem* item;
        int depth;
    };
    void OnModelChange(TreeChange change, const TreeItem* item);
    // Redraws the row of `item` only (nothing when it is not visible).
    void UpdateRow(const TreeItem* item);
    void EnsureLayout() const;
    void AddRows(TreeItem* item, int depth) const;
    int RowRight(const TreeItem* item, int depth) const;
    int ItemLeft(int depth) const;
    int Indent() const { return 19; }
    void UpdateScrollBars() const;
    void PaintRow(QPainter& painter, const Row& row, int top) const;

    CTreeModel* m_model = nullptr;
    std::vector<QIcon> m_images;
    int m_itemHeight = 0;  // 0: the font's height plus a small margin
    bool m_showSelectionAlways = false;
    mutable bool m_dirty = true;  // the visible rows must be laid out again
    mutable std::vector<Row> m_rows;
    mutable std::unordered_map<const TreeItem*, int> m_rowOf;
    mutable int m_contentWidth = 0;
    const TreeItem* m_lastSelected = nullptr;
};

}  // namespace zelvo::ostrel
