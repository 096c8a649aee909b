// The set-up view of libKesh.so inside a caller's window, against the DVR simulator.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "dvrsim_process.h"
#include "kesh_client.h"
#include "setup_view.h"

namespace kesh::test {
namespace {

TEST(KeshSetupTexts, KindAndVersion) {
    EXPECT_EQ(DvrKindText(105), "DVR (login reply 105)");
    EXPECT_EQ(DvrKindText(2), "VADA (login reply 2)");
    // One byte per part, highest first: 03, 01, 00, 01.
    EXPECT_EQ(VersionText(0x03010001), "3.1.0.1 (0x03010001)");
}

class KeshSetupTest : public zelvo::test::SandboxedTest {};

TEST_F(KeshSetupTest, ShowsTheDvrAndEndsOnRequest) {
    dvrsim::DvrsimProcess sim({"--kind", "vada-wide", "--channels", "16"});
    ASSERT_TRUE(sim.IsListening()) << sim.ErrorText();
    QWidget window;
    window.resize(800, 600);
    window.show();
    // Declared after the window, so an early return from a failed ASSERT deletes the handle and
    // its view while the window still exists.
    KeshClient client(0);
    EXPECT_NE(kesh_backup_connect(client.Handle()), 0);  // a set-up handle exports nothing
    ASSERT_EQ(kesh_set_login(client.Handle(), "127.0.0.1", sim.Port(), "admin", "", 5), 0);
    ASSERT_EQ(kesh_setup_set_wnd(client.Handle(), &window, -1, -1, -1, -1), 0);
    ASSERT_EQ(kesh_setup_connect(client.Handle()), 0);
    ASSERT_EQ(client.WaitFor(NotifyConnect), 0) << client.Reason();
    EXPECT_EQ(client.WaitFor(NotifySetupLoad), 0);
    auto* info = window.findChild<QLabel*>("keshSetupInfo");
    ASSERT_NE(info, nullptr);
    // The text is queued to the window's thread and may follow the notifications, so the label is
    // watched instead of read once.
    ASSERT_TRUE(zelvo::test::WaitFor([&] { return info->text().contains("Channels: 16"); }))
        << info->text().toStdString();
    EXPECT_TRUE(info->text().contains("VADA (login reply 2)"));
    EXPECT_TRUE(info->text().contains("3.1.0.1 (0x03010001)"));
    // The user name given at login must not show up in the caller's window.
    EXPECT_FALSE(info->text().contains("admin"));

    QTest::mouseClick(window.findChild<QPushButton*>("keshSetupEnd"), Qt::LeftButton);
    EXPECT_EQ(client.WaitFor(NotifyDisconnect), 0);
    client.Delete();
    // Deleting the handle has to take the view out of the window, which belongs to the caller and
    // lives on.
    EXPECT_EQ(window.findChild<QWidget*>("keshSetupView"), nullptr);
}

TEST_F(KeshSetupTest, WindowMustBeAWidget) {
    KeshClient client(0);
    // A valid QObject that is no QWidget shows that the type is checked, not only null.
    QObject notAWidget;
    EXPECT_NE(kesh_setup_set_wnd(client.Handle(), &notAWidget, -1, -1, -1, -1), 0);
    EXPECT_NE(kesh_setup_set_wnd(client.Handle(), nullptr, -1, -1, -1, -1), 0);
}

}  // namespace
}  // namespace kesh::test
