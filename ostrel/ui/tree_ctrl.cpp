/*
 * Draws a tree of items as a scrollable list of rows and turns mouse and keys into selecting and
 * expanding. Input changes only the model; its notifications come back to the view, which redraws
 * single rows or marks the whole layout stale. The layout, a flat list of the visible items with
 * an index from item to row, is rebuilt when next needed, so code that reads the rows must call
 * EnsureLayout() first. Painting and hit testing share the same rectangles, so a click meets what
 * is drawn.
 */
#include "tree_ctrl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "tree_ctrl_accessible.h"

namespace zelvo::ostrel {
namespace {

constexpr int kIconSize = 16;
constexpr int kIconGap = 3;     // between the image and the label
constexpr int kLabelPad = 3;    // inside the label's frame, on each side
constexpr int kButtonSize = 9;  // the +/- box

}  // namespace

CTreeCtrl::CTreeCtrl(QWidget* parent) : QAbstractScrollArea(parent) {
    InstallTreeAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// The model's callback captures this view, so it is removed before the view goes. The view does
// not own the model, which must still exist at this point unless SetModel(nullptr) was called.
CTreeCtrl::~CTreeCtrl() {
    if (m_model) m_model->SetChangeCallback({});
    ForgetAccessibleItems(this, nullptr);
}

void CTreeCtrl::SetModel(CTreeModel* model) {
    // The old model is unhooked first, or its later changes would still arrive here.
    if (m_model) m_model->SetChangeCallback({});
    m_model = model;
    if (m_model) {
        m_model->SetChangeCallback(
            [this](TreeChange change, const TreeItem* item) { OnModelChange(change, item); });
    }
    m_lastSelected = m_model ? m_model->GetSelectedItem() : nullptr;
    Invalidate();
}

void CTreeCtrl::OnModelChange(TreeChange change, const TreeItem* item) {
    switch (change) {
        case TreeChange::Inserted:
        case TreeChange::AboutToDelete:
        case TreeChange::Reset:
        case TreeChange::Expanded:
            // Items may go right after the notification, so the rows are only marked
            // stale here and rebuilt from the model when next needed.
            if (change == TreeChange::AboutToDelete || change == TreeChange::Reset)
                ForgetAccessibleItems(this, item);
            if (item == m_lastSelected || change == TreeChange::Reset) m_lastSelected = nullptr;
            Invalidate();
            return;
        case TreeChange::ItemChanged:
            // Rows stay where they are: only this one is drawn again, a little wider
            // perhaps.
            if (!m_dirty) {
                const int row = RowOf(item);
                if (row >= 0) {
                    const int right = RowRight(item, m_rows[static_cast<size_t>(row)].depth);
                    // The width only grows here: after a change to a shorter text the scroll range
                    // stays as it is until the next rebuild.
                    if (right > m_contentWidth) {
                        m_contentWidth = right;
                        UpdateScrollBars();
                    }
                }
            }
            UpdateRow(item);
            return;
        case TreeChange::Selection:
            // The notification names only the newly selected item; m_lastSelected supplies the row
            // that loses its highlight.
            UpdateRow(m_lastSelected);
            UpdateRow(item);
            m_lastSelected = item;
            AccessibleSelectionChanged(this, item);
            return;
    }
}

void CTreeCtrl::UpdateRow(const TreeItem* item) {
    if (!item) return;
    // With a stale layout the row's place is unknown, and asking for it would rebuild the rows in
    // the middle of a model change. The whole viewport is redrawn instead.
    if (m_dirty) {
        viewport()->update();
        return;
    }
    const QRect rect = RowRect(item);
    if (!rect.isNull() && rect.intersects(viewport()->rect())) viewport()->update(rect);
}

void CTreeCtrl::TickChanged(const TreeItem* item) {
    UpdateRow(item);
    AccessibleTickChanged(this, item);
}

void CTreeCtrl::SetImageList(std::vector<QIcon> images) {
    m_images = std::move(images);
    viewport()->update();
}

void CTreeCtrl::SetItemHeight(int pixels) {
    m_itemHeight = pixels;
    Invalidate();
}

// The largest of the set height, the font's need and the image's need wins. With a font 15 pixels
// high and no larger height set, that is max(19, 18) = 19, so neither text nor image is cut off.
int CTreeCtrl::ItemHeight() const {
    const int fontRow = fontMetrics().height() + 4;
    return std::max({m_itemHeight, fontRow, kIconSize + 2});
}

// Only marks the rows stale, so many changes in a row cost a single rebuild.
void CTreeCtrl::Invalidate() {
    m_dirty = true;
    viewport()->update();
}

QSize CTreeCtrl::sizeHint() const {
    return {160, 160};
}

// The right end of the row's content, measured without scrolling. With an indent of 20, an item at
// depth 1 ends at 40 + 16 + 3 + 6 + 2 = 67 pixels plus the width of its text.
int CTreeCtrl::RowRight(const TreeItem* item, int depth) const {
    const QFontMetrics metrics(font());
    return ItemLeft(depth) + kIconSize + kIconGap +
           metrics.horizontalAdvance(QString::fromStdString(item->text)) + 2 * kLabelPad + 2;
}

void CTreeCtrl::AddRows(TreeItem* item, int depth) const {
    // The list's size is the number of the row about to be added, so this has to come before
    // push_back().
    m_rowOf.emplace(item, static_cast<int>(m_rows.size()));
    m_rows.push_back({item, depth});
    m_contentWidth = std::max(m_contentWidth, RowRight(item, depth));
    // Items below a collapsed one get no row; RowOf() answers -1 for them.
    if (!item->expanded) return;
    for (const auto& child : item->children) AddRows(child.get(), depth + 1);
}

void CTreeCtrl::EnsureLayout() const {
    if (!m_dirty) return;
    // Cleared before the work starts: new scroll ranges can show or hide a scroll bar and so
    // resize the viewport, and resizeEvent() calls back into this method. It then finds the layout
    // marked as done, with the rows complete.
    m_dirty = false;
    m_rows.clear();
    m_rowOf.clear();
    m_contentWidth = 0;
    if (m_model) {
        for (const auto& top : m_model->TopLevel()) AddRows(top.get(), 0);
    }
    UpdateScrollBars();
}

void CTreeCtrl::UpdateScrollBars() const {
    const int rowHeight = ItemHeight();
    const int contentHeight = static_cast<int>(m_rows.size()) * rowHeight;
    QScrollBar* vertical = verticalScrollBar();
    vertical->setSingleStep(rowHeight);
    vertical->setPageStep(viewport()->height());
    // The range is what does not fit: 30 rows of 20 pixels in a viewport of 200 give 0 to 400. If
    // everything fits it is 0, and the bar stays hidden.
    vertical->setRange(0, std::max(0, contentHeight - viewport()->height()));
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setSingleStep(Indent());
    horizontal->setPageStep(viewport()->width());
    horizontal->setRange(0, std::max(0, m_contentWidth - viewport()->width()));
}

// Returns -1 for null and for an item that is not in the model or lies below a collapsed one.
int CTreeCtrl::RowOf(const TreeItem* item) const {
    EnsureLayout();
    const auto found = m_rowOf.find(item);
    return found == m_rowOf.end() ? -1 : found->second;
}

int CTreeCtrl::VisibleRowCount() const {
    EnsureLayout();
    return static_cast<int>(m_rows.size());
}

TreeItem* CTreeCtrl::RowItem(int row) const {
    EnsureLayout();
    return row >= 0 && static_cast<size_t>(row) < m_rows.size()
               ? m_rows[static_cast<size_t>(row)].item
               : nullptr;
}

// With lines at the root every level, the top one included, has a button column.
int CTreeCtrl::ItemLeft(int depth) const {
    // With an indent of 20 the image of a top-level item starts at 20 and that of an item at depth
    // 2 at 60.
    return (depth + 1) * Indent();
}

QRect CTreeCtrl::RowRect(const TreeItem* item) const {
    const int row = RowOf(item);
    if (row < 0) return {};
    const int height = ItemHeight();
    // Only the vertical scroll position counts; the rectangle spans the viewport's full width
    // however far the tree is scrolled sideways. Row 5 at height 20, scrolled by 30, has its top
    // at 70.
    return {0, row * height - verticalScrollBar()->value(), viewport()->width(), height};
}

// The whole button column of the row, one indent wide, which is larger than the box drawn in it.
// Items without children have this rectangle too; the callers test for children.
QRect CTreeCtrl::ButtonRect(const TreeItem* item) const {
    const int row = RowOf(item);
    if (row < 0) return {};
    const QRect rowRect = RowRect(item);
    const int left = ItemLeft(m_rows[row].depth) - Indent() - horizontalScrollBar()->value();
    return {left, rowRect.top(), Indent(), rowRect.height()};
}

QRect CTreeCtrl::IconRect(const TreeItem* item) const {
    const int row = RowOf(item);
    if (row < 0) return {};
    const QRect rowRect = RowRect(item);
    const int left = ItemLeft(m_rows[row].depth) - horizontalScrollBar()->value();
    return {left, rowRect.top() + (rowRect.height() - kIconSize) / 2, kIconSize, kIconSize};
}

QRect CTreeCtrl::LabelRect(const TreeItem* item) const {
    const QRect icon = IconRect(item);
    if (icon.isNull()) return {};
    const QRect rowRect = RowRect(item);
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(QString::fromStdString(item->text)) + 2 * kLabelPad;
    const int height = std::min(rowRect.height(), metrics.height() + 2);
    // QRect::right() is the last pixel inside, hence the + 1: an image at 40 ends at 55, and the
    // label starts at 55 + 1 + 3 = 59.
    return {icon.right() + 1 + kIconGap, rowRect.top() + (rowRect.height() - height) / 2, width,
            height};
}

// Takes a point in viewport coordinates and returns the item of its row, even when the point lies
// on the indent or right of the label. Callers that care about the part hit have to look at the
// flags, which may be null if they do not.
TreeItem* CTreeCtrl::HitTest(const QPoint& point, unsigned* flags) const {
    auto report = [flags](unsigned value) {
        if (flags) *flags = value;
    };
    EnsureLayout();
    const int height = ItemHeight();
    const int y = point.y() + verticalScrollBar()->value();
    // Integer division rounds towards zero, so without this test a point at y = -5 would land in
    // row 0.
    if (point.x() < 0 || point.y() < 0 || y < 0 || height <= 0) {
        report(TVHT_NOWHERE);
        return nullptr;
    }
    const size_t row = static_cast<size_t>(y / height);
    if (row >= m_rows.size()) {
        report(TVHT_NOWHERE);
        return nullptr;
    }
    TreeItem* item = m_rows[row].item;
    const QRect button = ButtonRect(item);
    const QRect icon = IconRect(item);
    const QRect label = LabelRect(item);
    if (point.x() < button.left()) {
        report(TVHT_ONITEMINDENT);
    } else if (point.x() <= button.right()) {
        // The button column of an item without children counts as indent, so a click there does
        // nothing.
        report(CTreeModel::ItemHasChildren(item) ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT);
    } else if (point.x() >= icon.left() && point.x() <= icon.right()) {
        report(TVHT_ONITEMICON);
    } else if (point.x() > icon.right() && point.x() <= label.right()) {
        // The label part starts right after the image and so includes the small gap between the
        // two.
        report(TVHT_ONITEMLABEL);
    } else {
        report(TVHT_ONITEMRIGHT);
    }
    return item;
}

void CTreeCtrl::PaintRow(QPainter& painter, const Row& row, int top) const {
    TreeItem* item = row.item;
    const int height = ItemHeight();
    const QRect button = ButtonRect(item);
    const QRect icon = IconRect(item);
    const QRect label = LabelRect(item);
    const int midY = top + height / 2;
    const int midX = button.left() + button.width() / 2;

    // Lines: from the parent's column down to this row, on to the next sibling, and
    // across to the image.
    QPen dotted(palette().color(QPalette::Mid), 1, Qt::DotLine);
    painter.setPen(dotted);
    const auto& siblings = item->parent ? item->parent->children : m_model->TopLevel();
    // The last sibling ends the vertical line, so it goes down to the row's middle only.
    const bool hasNext = !siblings.empty() && siblings.back().get() != item;
    // A child's line comes down from its parent, so it has an upper half even for the first child.
    // Only the first top-level item starts at the middle of its row.
    const bool hasPrev = item->parent || siblings.front().get() != item;
    painter.drawLine(midX, hasPrev ? top : midY, midX, hasNext ? top + height : midY);
    painter.drawLine(midX, midY, icon.left() - 2, midY);
    // Ancestors that have further siblings continue their lines through this row.
    int depth = row.depth - 1;
    // `depth` goes down together with `up`, so it remains that ancestor's own level and gives the
    // column of its line.
    for (const TreeItem* up = item->parent; up && depth >= 0; up = up->parent, --depth) {
        const auto& upSiblings = up->parent ? up->parent->children : m_model->TopLevel();
        if (!upSiblings.empty() && upSiblings.back().get() != up) {
            const int x =
                ItemLeft(depth) - Indent() + Indent() / 2 - horizontalScrollBar()->value();
            painter.drawLine(x, top, x, top + height);
        }
    }

    if (CTreeModel::ItemHasChildren(item)) {
        // A one-pixel pen draws an outline one pixel wider and higher than the rectangle given, so
        // 8 yields the 9 pixels of kButtonSize, from midX - 4 to midX + 4.
        const QRect box(midX - kButtonSize / 2, midY - kButtonSize / 2, kButtonSize - 1,
                        kButtonSize - 1);
        painter.setPen(palette().color(QPalette::Dark));
        painter.setBrush(palette().color(QPalette::Base));
        painter.drawRect(box);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawLine(box.left() + 2, midY, box.right() - 2, midY);
        // The second stroke turns the minus of an open item into the plus of a closed one.
        if (!item->expanded) painter.drawLine(midX, box.top() + 2, midX, box.bottom() - 2);
        painter.setBrush(Qt::NoBrush);
    }

    const bool selected = m_model->GetSelectedItem() == item;
    const int image = selected ? item->selectedImage : item->image;
    // An index outside the image list draws nothing, and the label keeps its place.
    if (image >= 0 && static_cast<size_t>(image) < m_images.size()) {
        m_images[static_cast<size_t>(image)].paint(&painter, icon);
    }

    const bool focused = hasFocus();
    // Without the focus the selected row is drawn like the others unless m_showSelectionAlways is
    // set, and then in the inactive colours.
    if (selected && (focused || m_showSelectionAlways)) {
        const QPalette::ColorGroup group = focused ? QPalette::Active : QPalette::Inactive;
        painter.fillRect(label, palette().color(group, QPalette::Highlight));
        painter.setPen(palette().color(group, QPalette::HighlightedText));
    } else {
        painter.setPen(
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    }
    painter.drawText(label.adjusted(kLabelPad, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     QString::fromStdString(item->text));
}

void CTreeCtrl::paintEvent(QPaintEvent* event) {
    (void)event;
    // The layout may change the scroll bars, so it is settled before the painter is opened and the
    // scroll position is read.
    EnsureLayout();
    QPainter painter(viewport());
    const int height = ItemHeight();
    // The first row may be partly scrolled out: at position 50 with rows of 20 it is row 2, drawn
    // from -10. The loop ends at the first row below the viewport, so the cost follows the visible
    // rows and not the size of the tree.
    const int first = std::max(0, verticalScrollBar()->value() / height);
    for (size_t i = static_cast<size_t>(first); i < m_rows.size(); ++i) {
        const int top = static_cast<int>(i) * height - verticalScrollBar()->value();
        if (top > viewport()->height()) break;
        PaintRow(painter, m_rows[i], top);
    }
}

void CTreeCtrl::ToggleExpand(TreeItem* item) {
    // Items without children are left alone, so callers need not test for them.
    if (!m_model || !CTreeModel::ItemHasChildren(item)) return;
    m_model->Expand(item, !item->expanded);
}

// Scrolls no further than needed to bring the whole row into view. An item without a row yields an
// empty rectangle with top 0 and bottom -1, which passes both tests and scrolls nothing.
void CTreeCtrl::SelectAndShow(TreeItem* item) {
    if (!m_model || !item) return;
    m_model->SelectItem(item);
    const QRect rect = RowRect(item);
    QScrollBar* vertical = verticalScrollBar();
    // A scroll redraws the whole viewport; otherwise the selection change has redrawn
    // the two rows it touched.
    if (rect.top() < 0) {
        vertical->setValue(vertical->value() + rect.top());
    } else if (rect.bottom() >= viewport()->height()) {
        // bottom() is the row's last pixel, hence the + 1: with a bottom of 219 in a viewport of
        // 200 the view moves by 20.
        vertical->setValue(vertical->value() + rect.bottom() - viewport()->height() + 1);
    }
}

void CTreeCtrl::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        OnRightClick(point);
        viewport()->update();
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    unsigned flags = 0;
    TreeItem* item = HitTest(point, &flags);
    if (!item) return;
    // The button only expands or collapses and leaves the selection alone, while image and label
    // select. Clicks on the indent or right of the label are ignored.
    if (flags == TVHT_ONITEMBUTTON) {
        ToggleExpand(item);
    } else if (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL)) {
        SelectAndShow(item);
    }
}

// Qt sends this event in place of the second press. Toggling on the button here as well lets each
// of two quick clicks count; on the label the first click has already selected the item.
void CTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    unsigned flags = 0;
    TreeItem* item = HitTest(event->position().toPoint(), &flags);
    if (item && ((flags & TVHT_ONITEMLABEL) || flags == TVHT_ONITEMBUTTON)) ToggleExpand(item);
}

void CTreeCtrl::OnRightClick(const QPoint& point) {
    if (!m_model) return;
    // The part hit is not looked at, so a right click anywhere in a row selects it, and one below
    // the last row passes null.
    m_model->SelectItem(HitTest(point));
}

// Keys handled here do not reach the base class, whose own arrow keys would scroll the view.
void CTreeCtrl::keyPressEvent(QKeyEvent* event) {
    if (!m_model) return QAbstractScrollArea::keyPressEvent(event);
    EnsureLayout();
    TreeItem* selected = m_model->GetSelectedItem();
    // -1 when nothing is selected or the selected item lies below a collapsed one; Up and Down
    // then start at the first row.
    const int row = RowOf(selected);
    const int last = static_cast<int>(m_rows.size()) - 1;
    switch (event->key()) {
        case Qt::Key_Up:
            if (row > 0)
                SelectAndShow(m_rows[static_cast<size_t>(row - 1)].item);
            else if (row < 0 && last >= 0)
                SelectAndShow(m_rows.front().item);
            return;
        case Qt::Key_Down:
            if (row >= 0 && row < last)
                SelectAndShow(m_rows[static_cast<size_t>(row) + 1].item);
            else if (row < 0 && last >= 0)
                SelectAndShow(m_rows.front().item);
            return;
        case Qt::Key_Left:
            // An open item is closed first; the next press then moves on to the parent.
            if (selected && selected->expanded)
                ToggleExpand(selected);
            else if (selected && selected->parent)
                SelectAndShow(selected->parent);
            return;
        case Qt::Key_Right:
            if (selected && !selected->expanded) ToggleExpand(selected);
            return;
        case Qt::Key_Home:
            if (last >= 0) SelectAndShow(m_rows.front().item);
            return;
        case Qt::Key_End:
            if (last >= 0) SelectAndShow(m_rows.back().item);
            return;
        case Qt::Key_Space:
            // The keyboard's tick: what a click on the item's image does.
            if (HasTicks() && selected && event->modifiers() == Qt::NoModifier) {
                // Space with a modifier key, or in a tree without ticks, goes to the base class
                // instead.
                ToggleTick(selected);
                return;
            }
            return QAbstractScrollArea::keyPressEvent(event);
        default:
            return QAbstractScrollArea::keyPressEvent(event);
    }
}

void CTreeCtrl::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The rows do not depend on the size; only the scroll ranges do.
    EnsureLayout();
    // EnsureLayout() sets the ranges only when it rebuilds, so with an up-to-date layout they have
    // to be adapted to the new size here.
    UpdateScrollBars();
}

void CTreeCtrl::scrollContentsBy(int dx, int dy) {
    (void)dx;
    (void)dy;
    // Rows are placed from the scroll bars' values at paint time, so the distances are not needed
    // and a redraw is enough.
    viewport()->update();
}

}  // namespace zelvo::ostrel
