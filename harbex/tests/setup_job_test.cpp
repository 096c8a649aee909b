// The remote set-up without a window (headless), against the library's stand-in.

#include "setup_job.h"

#include <gtest/gtest.h>

#include "fake_kesh.h"
#include "zelvo/test/sandbox.h"

namespace zelvo::harbex {
namespace {

class RecordingSetupView final : public SetupView {
  public:
    std::vector<QString> errors;
    bool closed = false;
    int window = 0;  // stands for the host window

    void* HostWindow() override { return &window; }
    void ShowError(const QString& reason) override { errors.push_back(reason); }
    void Close() override { closed = true; }
};

class SetupJobTest : public zelvo::test::SandboxedTest {
  protected:
    void SetUp() override {
        SandboxedTest::SetUp();
        InstallFakeKesh(m_kesh);
        m_params = ParseCommandLine("/setup=1 /ip=127.0.0.1 /port=9000 /user=admin");
    }
    KeshLibrary m_kesh;
    HarbexParams m_params;
    RecordingSetupView m_view;
};

TEST_F(SetupJobTest, EndsOfTheSetup) {
    const struct {
        const char* name;
        int type, value;
        bool closes;
        std::vector<QString> errors;
    } cases[] = {
        {"normal end", NotifyDisconnect, 0, true, {}},
        {"error end", NotifyDisconnect, -1, true, {"the DVR closed the connection"}},
        {"late connect failure", NotifyConnect, -1, false, {}},
        {"view loaded", NotifySetupLoad, 0, false, {}},
    };
    for (const auto& c : cases) {
        InstallFakeKesh(m_kesh);
        m_view = RecordingSetupView{};
        {
            SetupJob job(m_kesh, m_params, 8, m_view);
            FakeKesh().callback = &SetupJob::SetupNotify;
            FakeKesh().context = &job;
            ASSERT_TRUE(job.Connect()) << c.name;
            EXPECT_EQ(FakeKesh().calls,
                      (std::vector<std::string>{"set_login", "set_wnd", "setup_connect"}))
                << c.name;
            FakeKesh().reason = "the DVR closed the connection";
            FakeKesh().Notify(c.type, c.value);
            // The notification, then the close that it posts.
            zelvo::PumpOneMessage();
            zelvo::PumpOneMessage();
            EXPECT_EQ(m_view.closed, c.closes) << c.name;
            EXPECT_EQ(m_view.errors, c.errors) << c.name;
        }
        EXPECT_EQ(FakeKesh().Count("setup_delete"), 1) << c.name;
    }
}

TEST_F(SetupJobTest, RefusedLoginStillHostsTheLibrarysView) {
    FakeKesh().loginResult = -1;
    SetupJob job(m_kesh, m_params, 8, m_view);
    EXPECT_FALSE(job.Connect());
    EXPECT_EQ(FakeKesh().Count("set_wnd"), 1);  // so that the view can say why
    EXPECT_EQ(FakeKesh().Count("setup_connect"), 0);
    EXPECT_FALSE(m_view.closed);
}

}  // namespace
}  // namespace zelvo::harbex
