// Tick rules of the channel tree and the marks and menu of the server tree.

#include <gtest/gtest.h>

#include "channel_tree_model.h"
#include "server_tree_model.h"

namespace zelvo::ostrel::test {
namespace {

// Root with two channels: channel 1 has files 0, 1, 2; channel 2 has file 3.
class ChannelTreeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tree.SetFileFlags(&flags);
        tree.SetChangeCallback([this](TreeChange, const TreeItem*) { ++changes; });
        root = tree.InsertRoot();
        ch1 = tree.InsertItem(ChannelItemText(1), 0, 0, root);
        ch2 = tree.InsertItem(ChannelItemText(2), 0, 0, root);
        for (int i = 0; i < 3; ++i)
            files.push_back(tree.InsertItem("10_00_0" + std::to_string(i), 0, 0, ch1, i));
        files.push_back(tree.InsertItem("11_00_00", 0, 0, ch2, 3));
        flags.assign(4, 0);
    }

    // Ticks shown by root, ch1, ch2, files 0-3; then the flags.
    std::string Ticks() const {
        std::string s;
        for (const TreeItem* item : {root, ch1, ch2, files[0], files[1], files[2], files[3]})
            s += CChannelTreeModel::IsTicked(item) ? '1' : '0';
        s += ' ';
        for (int32_t f : flags) s += static_cast<char>('0' + f);
        return s;
    }

    CChannelTreeModel tree;
    std::vector<int32_t> flags;
    TreeItem* root = nullptr;
    TreeItem* ch1 = nullptr;
    TreeItem* ch2 = nullptr;
    std::vector<TreeItem*> files;
    int changes = 0;
};

TEST_F(ChannelTreeTest, ClickingAChannelTicksItsFilesAndTheRoot) {
    EXPECT_EQ(tree.ClickIcon(ch1), ch1);  // a channel: WM_CHANNEL_CHOSEN for it
    EXPECT_EQ(Ticks(), "1101110 1110");
    EXPECT_GT(changes, 0);
    EXPECT_EQ(tree.ClickIcon(ch1), ch1);
    EXPECT_EQ(Ticks(), "0000000 0000");
}

TEST_F(ChannelTreeTest, UntickingTheLastFileUnticksChannelAndRoot) {
    EXPECT_EQ(tree.ClickIcon(files[1]), nullptr);  // no message for a file
    EXPECT_EQ(Ticks(), "1100100 0100");
    tree.ClickIcon(files[3]);
    EXPECT_EQ(Ticks(), "1110101 0101");
    tree.ClickIcon(files[1]);
    EXPECT_EQ(Ticks(), "1010001 0001");  // channel 2 keeps the root ticked
    tree.ClickIcon(files[3]);
    EXPECT_EQ(Ticks(), "0000000 0000");
}

TEST_F(ChannelTreeTest, ClickingTheRootTicksEverything) {
    EXPECT_EQ(tree.ClickIcon(root), nullptr);
    EXPECT_EQ(Ticks(), "1111111 1111");
    tree.ClickIcon(files[0]);
    EXPECT_EQ(Ticks(), "1110111 0111");  // channel 1 still has ticked files
    tree.ClickIcon(root);
    EXPECT_EQ(Ticks(), "0000000 0000");
}

TEST_F(ChannelTreeTest, SetCheckAndCheckAll) {
    tree.SetCheck(files[2], 1);
    EXPECT_EQ(Ticks(), "1100010 0010");
    tree.SetCheck(files[3], 5);
    EXPECT_EQ(Ticks(), "1110011 0011");
    tree.SetCheck(files[2], 0);
    EXPECT_EQ(Ticks(), "1010001 0001");
    tree.CheckAll(1);
    EXPECT_EQ(Ticks(), "1111111 1111");
    tree.CheckAll(0);
    EXPECT_EQ(Ticks(), "0000000 0000");
}

TEST_F(ChannelTreeTest, FileIndexOutsideTheFlagsIsNotWritten) {
    TreeItem* stray = tree.InsertItem("12_00_00", 0, 0, ch2, 99);
    tree.ClickIcon(stray);
    EXPECT_TRUE(CChannelTreeModel::IsTicked(stray));
    EXPECT_EQ(flags.size(), 4u);
    tree.SetFileFlags(nullptr);
    tree.CheckAll(1);  // no flag array at all: ticks only
    EXPECT_TRUE(CChannelTreeModel::IsTicked(files[0]));
}

TEST_F(ChannelTreeTest, FindsChildrenByExactText) {
    EXPECT_EQ(FindChildByText(root, "Channel 02"), ch2);
    EXPECT_EQ(FindChildByText(root, "channel 02"), nullptr);
    EXPECT_EQ(FindChildByText(ch1, "10_00_01"), files[1]);
    EXPECT_TRUE(tree.HasChannelNode("Channel 01"));
    EXPECT_FALSE(tree.HasChannelNode("Channel 1"));
    EXPECT_EQ(ChannelItemText(16), "Channel 16");
    tree.DeleteAllItems();
    EXPECT_FALSE(tree.HasChannelNode("Channel 01"));
    EXPECT_EQ(tree.Count(), 0u);
}

TEST_F(ChannelTreeTest, DeletingASubtreeClearsASelectionInsideIt) {
    tree.SelectItem(files[1]);
    tree.DeleteItem(ch1);
    EXPECT_EQ(tree.GetSelectedItem(), nullptr);
    EXPECT_TRUE(tree.Contains(ch2));
    EXPECT_FALSE(tree.Contains(ch1));
    EXPECT_EQ(tree.Count(), 3u);
}

class ServerTreeTest : public ::testing::Test {
  protected:
    void SetUp() override { tree.Build({"Lobby", "Gate", "lobby"}); }
    CServerTreeModel tree;
};

TEST_F(ServerTreeTest, BuildsTheRootAndOneItemPerServer) {
    TreeItem* root = tree.Root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text, "DVR");
    EXPECT_EQ(root->data, kTreeNoData);
    EXPECT_TRUE(root->expanded);
    ASSERT_EQ(root->children.size(), 3u);
    for (const auto& item : root->children) {
        EXPECT_EQ(item->image, kServerImageDisconnected);
        EXPECT_EQ(item->data, 0);
    }
    EXPECT_EQ(tree.FindServerItem("lobby"), root->children[2].get());
    EXPECT_EQ(tree.FindServerItem("Nowhere"), nullptr);
}

TEST_F(ServerTreeTest, MarksAndMenu) {
    TreeItem* gate = tree.FindServerItem("Gate");
    TreeItem* lobby = tree.FindServerItem("Lobby");
    EXPECT_FALSE(tree.MenuState().show);  // nothing selected
    tree.SelectItem(tree.Root());
    EXPECT_FALSE(tree.MenuState().show);

    tree.MarkConnected(gate);
    EXPECT_EQ(gate->image, kServerImageConnected);
    EXPECT_EQ(gate->selectedImage, kServerImageConnected);
    tree.SelectItem(gate);
    const ServerMenuState connected = tree.MenuState();
    EXPECT_TRUE(connected.show);
    EXPECT_FALSE(connected.connectEnabled);
    EXPECT_TRUE(connected.disconnectEnabled);
    EXPECT_FALSE(connected.portEnabled);

    tree.SelectItem(lobby);
    const ServerMenuState idle = tree.MenuState();
    EXPECT_TRUE(idle.connectEnabled);
    EXPECT_FALSE(idle.disconnectEnabled);
    EXPECT_TRUE(idle.portEnabled);

    tree.MarkAllDisconnected();
    EXPECT_EQ(gate->image, kServerImageDisconnected);
    EXPECT_EQ(gate->data, 0);
}

}  // namespace
}  // namespace zelvo::ostrel::test
