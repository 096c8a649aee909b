#pragma once
// What the synchronisation tests set up alike: a sandbox that is the current folder (the
// client reads Kronvel.ini there), libVantel bound and started, the process-wide settings
// at their defaults, and the code under test wired to its window, view, clock and log.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "clock.h"
#include "recording_log.h"
#include "settings.h"
#include "vantel_binding.h"
#include "zelvo/test/sandbox.h"
#include "zelvo/window_message.h"

namespace zelvo::kronvel::testing {

class SyncFixture : public zelvo::test::SandboxedTest {
  protected:
    void SetUp() override {
        SandboxedTest::SetUp();
        m_oldFolder = std::filesystem::current_path();
        std::filesystem::current_path(Sandbox());
        // Other tests of the same binary leave their values behind.
        g_szServer.clear();
        g_nTimerHours = kDefaultTimerHours;
        g_nRangeMin = kDefaultRangeMin;
        g_nRangeMax = kDefaultRangeMax;
        ASSERT_TRUE(m_vantel.Loaded())
            << "libVantel.so not found beside the tests: " << m_vantel.LoadError();
        Api().VantelInit();
        m_started = true;
    }
    void TearDown() override {
        // A binding that failed to load has no entries to call.
        if (m_started) Api().VantelTerm();
        std::filesystem::current_path(m_oldFolder);
        SandboxedTest::TearDown();
    }
    const vantel::binding::VantelApi& Api() const { return m_vantel.Api(); }

  private:
    vantel::binding::VantelBinding m_vantel;
    std::filesystem::path m_oldFolder;
    bool m_started = false;
};

// `Subject` (TimeSync, SyncService) built as the program builds it, over a clock that
// stands still at the real time, a `View` of the test's, a log that keeps its lines and
// a window whose messages go to the subject.
template <typename Subject, typename View>
struct Wired {
    explicit Wired(const vantel::binding::VantelApi& api)
        : clock(SystemFileTimeNow()),
          window([this](uint32_t m, zelvo::WPARAM w, zelvo::LPARAM l) -> zelvo::LRESULT {
              subject->HandleMessage(m, w, l);
              return 0;
          }),
          subject(std::make_unique<Subject>(api, clock, view, window, &log)) {}

    FakeClock clock;
    View view;
    RecordingLog log;
    zelvo::MessageWindow window;
    std::unique_ptr<Subject> subject;
};

}  // namespace zelvo::kronvel::testing
