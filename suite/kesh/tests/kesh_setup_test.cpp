// The set-up view of libKesh.so inside a caller's window, against the DVR simulator.

#include <gtest/gtest.h>

#include <QLabel>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "dvrsim_process.h"
#include "kesh_client.h"

namespace zelvo::kesh::test {
namespace {

class KeshSetupTest : public zelvo::test::SandboxedTest {};

TEST_F(KeshSetupTest, ShowsTheDvrAndEndsOnRequest) {
    dvrsim::testing::DvrsimProcess sim({"--kind", "vada-wide", "--channels", "16"});
    ASSERT_TRUE(sim.IsListening()) << sim.ErrorText();
    QWidget window;
    window.resize(800, 600);
    window.show();
    KeshClient client(0);
    EXPECT_NE(kesh_backup_connect(client.Handle()), 0);  // a set-up handle exports nothing
    ASSERT_EQ(kesh_set_login(client.Handle(), "127.0.0.1", sim.Port(), "admin", "", 5), 0);
    ASSERT_EQ(kesh_setup_set_wnd(client.Handle(), &window, -1, -1, -1, -1), 0);
    ASSERT_EQ(kesh_setup_connect(client.Handle()), 0);
    ASSERT_EQ(client.WaitFor(NotifyConnect), 0) << client.Reason();
    EXPECT_EQ(client.WaitFor(NotifySetupLoad), 0);
    auto* info = window.findChild<QLabel*>("keshSetupInfo");
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(zelvo::test::WaitFor([&] { return info->text().contains("Channels: 16"); }))
        << info->text().toStdString();
    EXPECT_TRUE(info->text().contains("VADA (login reply 2)"));
    EXPECT_TRUE(info->text().contains("3.1.0.1 (0x03010001)"));
    EXPECT_FALSE(info->text().contains("admin"));

    QTest::mouseClick(window.findChild<QPushButton*>("keshSetupEnd"), Qt::LeftButton);
    EXPECT_EQ(client.WaitFor(NotifyDisconnect), 0);
    client.Delete();
    EXPECT_EQ(window.findChild<QWidget*>("keshSetupView"), nullptr);
}

// A set-up that cannot start says so in the view, with the library's reason, instead
// of "Connecting to ..." for ever or nothing at all.
TEST_F(KeshSetupTest, ViewShowsWhyTheSetupCouldNotStart) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DVRSIM_PASSWORD", "right");
    dvrsim::testing::DvrsimProcess sim({}, env);
    ASSERT_TRUE(sim.IsListening()) << sim.ErrorText();
    const struct {
        const char* name;
        int port;
        const char* password;
        const char* shown;
    } cases[] = {
        {"nothing listens", zelvo::test::FreeLoopbackPort(), "",
         "Connection failed: cannot connect to 127.0.0.1:"},
        {"login not answered", sim.Port(), "Secret9x",
         "Connection failed: the DVR did not answer the login (wrong user or password?)."},
        {"login refused at once", 65535, "Secret9x",
         "Login refused: the DVR port must lie between 1 and 65533 (the data port is P+2)."},
    };
    for (const auto& c : cases) {
        QWidget window;
        window.show();
        KeshClient client(0);
        const bool loginTaken =
            kesh_set_login(client.Handle(), "127.0.0.1", c.port, "admin", c.password, 1) == 0;
        ASSERT_EQ(kesh_setup_set_wnd(client.Handle(), &window, -1, -1, -1, -1), 0) << c.name;
        if (loginTaken) {
            ASSERT_EQ(kesh_setup_connect(client.Handle()), 0) << c.name;
            EXPECT_LT(client.WaitFor(NotifyConnect), 0) << c.name;
        }
        auto* info = window.findChild<QLabel*>("keshSetupInfo");
        ASSERT_NE(info, nullptr) << c.name;
        EXPECT_TRUE(zelvo::test::WaitFor([&] { return info->text().startsWith(c.shown); }))
            << c.name << ": " << info->text().toStdString();
        EXPECT_FALSE(info->text().contains("Secret9x")) << c.name;  // never the password
    }
}

TEST_F(KeshSetupTest, WindowMustBeAWidget) {
    KeshClient client(0);
    // A valid QObject that is no QWidget shows that the type is checked, not only null.
    QObject notAWidget;
    EXPECT_NE(kesh_setup_set_wnd(client.Handle(), &notAWidget, -1, -1, -1, -1), 0);
    EXPECT_NE(kesh_setup_set_wnd(client.Handle(), nullptr, -1, -1, -1, -1), 0);
}

}  // namespace
}  // namespace zelvo::kesh::test
