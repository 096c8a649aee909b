// The tree controls and the transfer list driven with real mouse input: where a click
// ticks, what it posts, which popup menu entries are usable.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <vector>

#include "channel_tree_ctrl.h"
#include "ostrel_engine.h"
#include "ostrel_ids.h"
#include "server_tree_ctrl.h"
#include "transfer_list_ctrl.h"
#include "zelvo/test/sandbox.h"

namespace zelvo::ostrel {
namespace {

using zelvo::test::WaitFor;

// Keeps both parameters next to the id, because the tests check what a message carries as well as
// how many arrive.
struct Posted {
    uint32_t msg;
    zelvo::WPARAM wParam;
    zelvo::LPARAM lParam;
};

// A message window that records what reaches it.
class Recorder final {
  public:
    // The handler captures `this`, so a Recorder has to stay at one address for as long as its
    // window can receive messages.
    Recorder()
        : m_window([this](uint32_t msg, zelvo::WPARAM w, zelvo::LPARAM l) {
              m_messages.push_back({msg, w, l});
              return zelvo::LRESULT{0};
          }) {}
    zelvo::MessageWindow* Window() { return &m_window; }
    // Runs the queued Qt events first, so a message that was posted but not yet delivered still
    // counts. Without that, a test could see an empty list right after a click.
    std::vector<Posted> Drain() {
        QCoreApplication::sendPostedEvents();
        std::vector<Posted> out;
        // The swap leaves m_messages empty, so the next Drain returns just what came in after this
        // one.
        out.swap(m_messages);
        return out;
    }

  private:
    // Declared before the window, so it is built earlier and destroyed later; the handler never
    // writes to a vector that is gone.
    std::vector<Posted> m_messages;
    zelvo::MessageWindow m_window;
};

// The point is in viewport coordinates, the same space the controls' rectangle functions are used
// in here. The click goes to the viewport because that child widget of a scroll area takes the
// mouse events.
void ClickAt(QWidget* viewport, const QPoint& point) {
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, point);
}

// Root "Channel/File" with two channels of two files each; file i has data i.
class ChannelTreeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The model gets the address of the vector, not its contents, so the vector can be sized
        // on the next line and the tests can read the ticks straight from m_flags.
        m_model.SetFileFlags(&m_flags);
        m_flags.assign(4, 0);
        m_root = m_model.InsertRoot();
        for (int channel = 0; channel < 2; ++channel) {
            // Channels carry kTreeNoData instead of an index, since the slots of m_flags belong to
            // files. The text counts from 1, so channel 0 reads "Channel 01".
            m_channels[channel] =
                m_model.InsertItem(ChannelItemText(channel + 1), 0, 0, m_root, kTreeNoData);
            for (int file = 0; file < 2; ++file) {
                // One number serves as the item's data, its slot in m_flags and its place in
                // m_files. Channel 1, file 0 gives 1 * 2 + 0 = 2, with the text "09_02_00".
                const int data = channel * 2 + file;
                m_files[data] = m_model.InsertItem("09_0" + std::to_string(data) + "_00", 0, 0,
                                                   m_channels[channel], data);
            }
            m_model.Expand(m_channels[channel], true);
        }
        // With the root and both channels open, all seven rows are visible. Rows under a folded
        // item have a null rectangle, and a click aimed at one would miss.
        m_model.Expand(m_root, true);
        m_tree.SetChannelModel(&m_model);
        m_tree.SetOwner(m_recorder.Window());
        m_tree.resize(260, 300);
        m_tree.show();
        // A fatal failure in SetUp makes gtest skip the test body, so no test sends clicks to a
        // window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_tree));
    }
    QWidget* View() { return m_tree.viewport(); }

    std::vector<int32_t> m_flags;
    CChannelTreeModel m_model;
    TreeItem* m_root = nullptr;
    TreeItem* m_channels[2] = {};
    TreeItem* m_files[4] = {};
    Recorder m_recorder;
    // Last member, so it is destroyed first, while the model and the owner window it points to
    // still exist.
    CChannelTreeCtrl m_tree;
};

TEST_F(ChannelTreeTest, OnlyAClickOnTheIconTicks) {
    struct Case {
        const char* where;
        bool ticks;
    };
    const Case cases[] = {{"icon", true}, {"label", false}, {"indent", false}, {"right", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        TreeItem* file = m_files[0];
        const QRect icon = m_tree.IconRect(file);
        const QRect label = m_tree.LabelRect(file);
        QPoint point;
        if (std::string(c.where) == "icon") point = icon.center();
        if (std::string(c.where) == "label") point = label.center();
        // Same height as the icon, so the click lands on the file's row and just the horizontal
        // position differs from the ticking case.
        if (std::string(c.where) == "indent") point = {2, icon.center().y()};
        if (std::string(c.where) == "right") point = {label.right() + 20, icon.center().y()};
        ClickAt(View(), point);
        EXPECT_EQ(CChannelTreeModel::IsTicked(file), c.ticks);
        EXPECT_EQ(m_flags[0], c.ticks ? 1 : 0);
        // The same click toggles the tick off again. The check after it runs for every case, so a
        // tick left over from one case cannot pass for the result of the next.
        if (c.ticks) ClickAt(View(), point);  // back to unticked for the next case
        EXPECT_FALSE(CChannelTreeModel::IsTicked(file));
    }
}

TEST_F(ChannelTreeTest, TickingAChannelTicksItsFilesAndTheRootAndPostsTheChannel) {
    ClickAt(View(), m_tree.IconRect(m_channels[1]).center());
    EXPECT_TRUE(CChannelTreeModel::IsTicked(m_channels[1]));
    EXPECT_TRUE(CChannelTreeModel::IsTicked(m_root));
    // Channel 1 holds files 2 and 3, so the last two slots are set. The root is ticked although
    // channel 0 is not: one ticked branch is enough.
    EXPECT_EQ(m_flags, (std::vector<int32_t>{0, 0, 1, 1}));
    const auto posted = m_recorder.Drain();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].msg, WM_CHANNEL_CHOSEN);
    // The message carries the item's address, which is valid just as long as the item stays in the
    // model.
    EXPECT_EQ(posted[0].wParam, reinterpret_cast<zelvo::WPARAM>(m_channels[1]));

    // Unticking the channel's last ticked file unticks the channel and the root, and a
    // file item posts nothing.
    ClickAt(View(), m_tree.IconRect(m_files[2]).center());
    // File 2 is now unticked but file 3 is still ticked, and one ticked file keeps the channel
    // ticked.
    EXPECT_TRUE(CChannelTreeModel::IsTicked(m_channels[1]));
    ClickAt(View(), m_tree.IconRect(m_files[3]).center());
    EXPECT_FALSE(CChannelTreeModel::IsTicked(m_channels[1]));
    EXPECT_FALSE(CChannelTreeModel::IsTicked(m_root));
    EXPECT_EQ(m_flags, (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_TRUE(m_recorder.Drain().empty());
}

TEST_F(ChannelTreeTest, TheRootIconTicksEverythingAndTheButtonOnlyFolds) {
    ClickAt(View(), m_tree.IconRect(m_root).center());
    EXPECT_EQ(m_flags, (std::vector<int32_t>{1, 1, 1, 1}));
    EXPECT_TRUE(m_recorder.Drain().empty());  // the root is not a channel

    ClickAt(View(), m_tree.ButtonRect(m_channels[0]).center());
    EXPECT_FALSE(m_channels[0]->expanded);
    EXPECT_TRUE(m_tree.RowRect(m_files[0]).isNull());  // folded away
    // Folding hides the files but leaves the ticks as they were.
    EXPECT_TRUE(CChannelTreeModel::IsTicked(m_channels[0]));
}

TEST_F(ChannelTreeTest, RightClickSelectsAndShowsNoMenu) {
    const QPoint point = m_tree.LabelRect(m_files[1]).center();
    QTest::mouseClick(View(), Qt::RightButton, Qt::NoModifier, point);
    EXPECT_EQ(m_model.GetSelectedItem(), m_files[1]);
    // QTest::mouseClick sends a press and a release but no context menu event, so that event is
    // built and sent by hand.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, point, View()->mapToGlobal(point));
    QCoreApplication::sendEvent(View(), &menu);
    EXPECT_TRUE(m_tree.findChildren<QMenu*>().isEmpty());
}

TEST_F(ChannelTreeTest, ManyItemsScroll) {
    // The data values 100 to 159 lie outside the four slots of m_flags, so this test scrolls to
    // and hits these items but does not tick them.
    for (int i = 0; i < 60; ++i) m_model.InsertItem("10_00_00", 0, 0, m_channels[0], 100 + i);
    QCoreApplication::processEvents();
    EXPECT_GT(m_tree.verticalScrollBar()->maximum(), 0);
    // The last item scrolled into view is hit where it is drawn.
    TreeItem* last = m_channels[0]->children.back().get();
    // The second channel and its two files still follow this item, so at the maximum it sits three
    // rows above the end of the tree.
    m_tree.verticalScrollBar()->setValue(m_tree.verticalScrollBar()->maximum());
    unsigned flags = 0;
    // IconRect is asked after scrolling, so the rectangle and the hit test must both take the
    // scroll offset into account to agree.
    EXPECT_EQ(m_tree.HitTest(m_tree.IconRect(last).center(), &flags), last);
    EXPECT_EQ(flags, TVHT_ONITEMICON);
}

// Keyboard only: the arrows move the selection row by row, Space ticks as the icon does.
TEST_F(ChannelTreeTest, ArrowsMoveAndSpaceTicksAsTheIconDoes) {
    m_tree.setFocus();
    QTest::keyClick(&m_tree, Qt::Key_Home);
    EXPECT_EQ(m_model.GetSelectedItem(), m_root);
    // Two steps down from the root: first to channel 0, then to its first file.
    QTest::keyClick(&m_tree, Qt::Key_Down);
    QTest::keyClick(&m_tree, Qt::Key_Down);
    EXPECT_EQ(m_model.GetSelectedItem(), m_files[0]);
    QTest::keyClick(&m_tree, Qt::Key_Space);
    EXPECT_EQ(m_flags, (std::vector<int32_t>{1, 0, 0, 0}));
    EXPECT_TRUE(CChannelTreeModel::IsTicked(m_channels[0]));
    EXPECT_TRUE(m_recorder.Drain().empty());  // a file item posts nothing

    QTest::keyClick(&m_tree, Qt::Key_Up);
    QTest::keyClick(&m_tree, Qt::Key_Space);  // the channel: all its files, and it is chosen
    // File 0 had already made the channel ticked, so the first Space on the channel unticks it and
    // clears its files. The second Space then sets both.
    EXPECT_EQ(m_flags, (std::vector<int32_t>{0, 0, 0, 0}));
    QTest::keyClick(&m_tree, Qt::Key_Space);
    EXPECT_EQ(m_flags, (std::vector<int32_t>{1, 1, 0, 0}));
    const auto posted = m_recorder.Drain();
    // Both presses on the channel posted, the unticking one too. That differs from a channel that
    // loses its tick through its files, which posts nothing.
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].msg, WM_CHANNEL_CHOSEN);
    EXPECT_EQ(posted[1].wParam, reinterpret_cast<zelvo::WPARAM>(m_channels[0]));

    QTest::keyClick(&m_tree, Qt::Key_End);
    EXPECT_EQ(m_model.GetSelectedItem(), m_files[3]);
    m_tree.setEnabled(false);
    QTest::keyClick(&m_tree, Qt::Key_Space);  // a disabled tree takes no keys
    // End had selected file 3, so its slot is the one a Space that got through would have set.
    EXPECT_EQ(m_flags[3], 0);
}

// A screen reader finds every visible row as a tree item with its text, its tick as
// the checked state, its selection and expansion, and can tick it.
TEST_F(ChannelTreeTest, ScreenReaderSeesTheRowsAndTheirTicks) {
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&m_tree);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->role(), QAccessible::Tree);
    // The rows form one flat list whatever their depth: 1 root + 2 channels + 4 files = 7.
    ASSERT_EQ(tree->childCount(), 7);
    const char* texts[] = {"Channel/File", "Channel 01", "09_00_00", "09_01_00",
                           "Channel 02",   "09_02_00",   "09_03_00"};
    for (int row = 0; row < 7; ++row) {
        QAccessibleInterface* item = tree->child(row);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->role(), QAccessible::TreeItem);
        EXPECT_EQ(item->text(QAccessible::Name), QString(texts[row]));
        EXPECT_EQ(tree->indexOfChild(item), row);
        EXPECT_EQ(item->parent(), tree);
        EXPECT_TRUE(item->state().checkable);
        EXPECT_FALSE(item->state().checked);
    }
    EXPECT_TRUE(tree->child(1)->state().expandable);
    EXPECT_TRUE(tree->child(1)->state().expanded);
    EXPECT_FALSE(tree->child(2)->state().expandable);
    // The same row gives the same interface; a point on a row finds it.
    EXPECT_EQ(tree->child(3), tree->child(3));
    // childAt takes screen coordinates, hence the mapping. File 1 is row 3, after the root,
    // channel 0 and file 0.
    const QPoint onRow = m_tree.viewport()->mapToGlobal(m_tree.LabelRect(m_files[1]).center());
    EXPECT_EQ(tree->childAt(onRow.x(), onRow.y()), tree->child(3));

    QAccessibleInterface* file = tree->child(2);
    QAccessibleActionInterface* actions = file->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(m_flags[0], 1);
    EXPECT_TRUE(file->state().checked);
    EXPECT_TRUE(tree->child(1)->state().checked);  // its channel shows ticked too
    // Press selects the row, while toggle changed its tick; the two actions are kept apart.
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(file->state().selected);
    m_tree.setFocus();
    EXPECT_EQ(tree->focusChild(), file);

    // Folding a channel takes its rows out; deleting items leaves no stale row behind.
    m_model.Expand(m_channels[0], false);
    // Two file rows are gone, 7 - 2 = 5, so the second channel moves up from row 4 to row 2.
    EXPECT_EQ(tree->childCount(), 5);
    EXPECT_EQ(tree->child(2)->text(QAccessible::Name), QString("Channel 02"));
    m_model.DeleteAllItems();
    // From here m_root, m_channels and m_files point to deleted items, so the checks go through
    // the accessible tree alone.
    EXPECT_EQ(tree->childCount(), 0);
    EXPECT_EQ(tree->child(0), nullptr);
}

// The fixture is itself the tree's owner. Commands arrive as direct calls and are logged in order
// in m_commands, so there is no queue to drain as with Recorder.
class ServerTreeTest : public ::testing::Test, public IServerTreeOwner {
  protected:
    void SetUp() override {
        m_model.Build({"north", "south"});
        m_tree.SetServerModel(&m_model);
        m_tree.SetOwner(this);
        m_tree.resize(240, 200);
        m_tree.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_tree));
    }
    void OnServerConnect() override { m_commands.push_back("connect"); }
    void OnServerDisconnect() override { m_commands.push_back("disconnect"); }
    void OnServerPort() override { m_commands.push_back("port"); }

    // The model owns the item and the index is not checked, so `i` must be 0 or 1 with the two
    // servers built in SetUp.
    TreeItem* Server(int i) { return m_model.Root()->children[static_cast<size_t>(i)].get(); }
    // A right click at `point` as the platform delivers it: the press, then the menu.
    QMenu* RightClick(const QPoint& point) {
        // The press comes first because it selects the row, and the menu's entries are enabled
        // according to the selected item.
        QTest::mouseClick(m_tree.viewport(), Qt::RightButton, Qt::NoModifier, point);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, point,
                               m_tree.viewport()->mapToGlobal(point));
        QCoreApplication::sendEvent(m_tree.viewport(), &menu);
        return m_tree.PopupMenu();
    }
    // Looks the entry up by the object name derived from its command id, not by its text. The
    // result is null if the menu has no such entry.
    static QAction* Command(QMenu* menu, int id) {
        return menu->findChild<QAction*>(ControlName(id));
    }

    CServerTreeModel m_model;
    CServerTreeCtrl m_tree;
    std::vector<std::string> m_commands;
};

TEST_F(ServerTreeTest, PopupMenuEnablingFollowsTheSelectedItem) {
    m_model.MarkConnected(Server(0));
    struct Case {
        const char* name;
        int row;  // -1 root, -2 empty space
        bool shown;
        bool connect, disconnect, port;
    };
    const Case cases[] = {
        {"root", -1, false, false, false, false},
        {"empty space", -2, false, false, false, false},
        {"connected", 0, true, false, true, false},
        {"not connected", 1, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPoint point;
        // The negative rows are sorted out first, as Server() would use them as an index. The
        // empty point is five pixels above the bottom edge, below the three rows.
        if (c.row == -1)
            point = m_tree.LabelRect(m_model.Root()).center();
        else if (c.row == -2)
            point = {10, m_tree.viewport()->height() - 5};
        else
            point = m_tree.LabelRect(Server(c.row)).center();
        QMenu* menu = RightClick(point);
        // Checks both directions: a menu where none belongs fails as well as a missing one.
        ASSERT_EQ(menu != nullptr, c.shown);
        if (!menu) continue;
        EXPECT_EQ(m_model.GetSelectedItem(), Server(c.row));
        EXPECT_EQ(Command(menu, ID_SERVER_CONNECT)->isEnabled(), c.connect);
        EXPECT_EQ(Command(menu, ID_SERVER_DISCONNECT)->isEnabled(), c.disconnect);
        EXPECT_EQ(Command(menu, ID_SERVER_PORT)->isEnabled(), c.port);
        EXPECT_EQ(Command(menu, ID_SERVER_CONNECT)->text(), QString("Connect (&C)"));
        menu->close();
    }
    // One right click opens one menu.
    RightClick(m_tree.LabelRect(Server(1)).center());
    // Queued events run before the count, so a second menu opened late would be counted too.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_tree.findChildren<QMenu*>().size(), 1);
}

TEST_F(ServerTreeTest, ConnectMarksEveryServerDisconnectedFirst) {
    m_model.MarkConnected(Server(0));
    QMenu* menu = RightClick(m_tree.LabelRect(Server(1)).center());
    ASSERT_NE(menu, nullptr);
    Command(menu, ID_SERVER_CONNECT)->trigger();
    EXPECT_EQ(m_commands, std::vector<std::string>{"connect"});
    for (int i = 0; i < 2; ++i) {
        // Server 0 loses its old mark, and server 1 does not gain one from the command: a server
        // shows as connected after a call to MarkConnected.
        EXPECT_EQ(Server(i)->image, kServerImageDisconnected);
        EXPECT_EQ(Server(i)->data, 0);
    }
}

TEST_F(ServerTreeTest, DisconnectUnmarksTheSelectedServer) {
    m_model.MarkConnected(Server(0));
    QMenu* menu = RightClick(m_tree.LabelRect(Server(0)).center());
    ASSERT_NE(menu, nullptr);
    Command(menu, ID_SERVER_DISCONNECT)->trigger();
    EXPECT_EQ(m_commands, std::vector<std::string>{"disconnect"});
    EXPECT_FALSE(CServerTreeModel::IsConnected(Server(0)));
}

class TransferListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_list.InsertColumns();
        m_list.SetOwner(m_recorder.Window());
        m_list.ShowItems(
            {{"north", "1", "09_00_00", "Waiting"}, {"north", "2", "09_10_00", "Waiting"}});
        m_list.resize(560, 240);
        m_list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_list));
    }
    // Sends the menu event without a mouse press, unlike the server tree's RightClick, so a
    // selection made by the test is still there when the menu opens.
    QMenu* MenuAt(const QPoint& point) {
        QContextMenuEvent menu(QContextMenuEvent::Mouse, point,
                               m_list.viewport()->mapToGlobal(point));
        QCoreApplication::sendEvent(m_list.viewport(), &menu);
        return m_list.PopupMenu();
    }

    Recorder m_recorder;
    CTransferListCtrl m_list;
};

TEST_F(TransferListTest, FourCentredColumns) {
    QAbstractItemModel* model = m_list.model();
    ASSERT_EQ(model->columnCount(), 4);
    const char* headings[] = {"Server Name", "Channel", "File Name", "State"};
    const int widths[] = {120, 80, 150, 150};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), QString(headings[c]));
        EXPECT_EQ(m_list.columnWidth(c), widths[c]);
        EXPECT_EQ(model->index(1, c).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    }
    EXPECT_EQ(m_list.CellText(1, 2), QString("09_10_00"));
    EXPECT_EQ(m_list.selectionMode(), QAbstractItemView::ExtendedSelection);
}

TEST_F(TransferListTest, AChangedRowSignalsOnlyItsChangedCells) {
    // The spies are attached after SetUp has filled the list, so the first fill is not in their
    // counts.
    QSignalSpy changed(m_list.model(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(m_list.model(), &QAbstractItemModel::modelReset);
    m_list.UpdateItem(1, {"north", "2", "09_10_00", "Transmitting"});
    ASSERT_EQ(changed.size(), 1);
    // The signal's first two arguments are the top left and bottom right corners of the changed
    // area. Both being (1, 3) means a single cell, the state of the second row.
    const auto from = changed[0][0].value<QModelIndex>();
    const auto to = changed[0][1].value<QModelIndex>();
    EXPECT_EQ(std::pair(from.row(), from.column()), std::pair(1, 3));
    EXPECT_EQ(std::pair(to.row(), to.column()), std::pair(1, 3));
    EXPECT_EQ(m_list.CellText(1, 3), QString("Transmitting"));
    EXPECT_EQ(m_list.CellText(0, 3), QString("Waiting"));

    m_list.UpdateItem(1, {"north", "2", "09_10_00", "Transmitting"});  // nothing new
    // Valid rows are 0 and 1. An update for row 2 is dropped: it neither adds a row nor signals.
    m_list.UpdateItem(2, {"north", "3", "09_20_00", "Waiting"});       // no such row
    EXPECT_EQ(changed.size(), 1);
    // A model reset would also clear the view's selection, so updating in place lets the user keep
    // the selected rows.
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(m_list.model()->rowCount(), 2);
}

TEST_F(TransferListTest, CancelIsOfferedOnlyOverARowAndPostsOnce) {
    EXPECT_EQ(MenuAt({10, m_list.viewport()->height() - 5}), nullptr);

    m_list.selectRow(0);
    // Adds to the selection instead of replacing it, and the Rows flag widens the one index to its
    // whole row, giving rows 0 and 1.
    m_list.selectionModel()->select(m_list.model()->index(1, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(m_list.SelectedRows(), (std::vector<int>{0, 1}));
    QMenu* menu = MenuAt(m_list.visualRect(m_list.model()->index(1, 3)).center());
    ASSERT_NE(menu, nullptr);
    QAction* cancel = menu->findChild<QAction*>(ControlName(ID_TRANSFER_CANCEL));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QString("&Cancel"));
    cancel->trigger();
    const auto posted = m_recorder.Drain();
    // Two rows are selected but one message is posted, and its zero parameters do not say which
    // rows are meant.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].msg, WM_CANCEL_SELECTED);
    EXPECT_EQ(posted[0].wParam, 0u);
    EXPECT_EQ(posted[0].lParam, 0);
}

}  // namespace
}  // namespace zelvo::ostrel
