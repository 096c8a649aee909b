#pragma once
// A sandbox with a record store and a program folder, and session parameters whose
// window hooks record what they were asked to do.

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "session_params.h"
#include "stolvar/server_store.h"
#include "zelvo/test/sandbox.h"

namespace ostrel::test {

using zelvo::test::ScopedTimeZone;

class RecordingParams final : public CSessionParams {
  public:
    std::vector<std::string> messages;
    std::vector<std::pair<int, int>> refills;  // (kind, mode)
    std::string selectedText;
    int channelTreeCleared = 0;

  protected:
    int ShowPlainMessage(const std::string& text, int) override {
        messages.push_back(text);
        return 1;
    }
    void RefillSearchModes(int kind, int mode) override { refills.emplace_back(kind, mode); }
    std::string SelectedServerText() override { return selectedText; }
    void ClearChannelTree() override { ++channelTreeCleared; }
};

class ParamsTest : public zelvo::test::SandboxedTest {
  protected:
    void SetUp() override {
        SandboxedTest::SetUp();
        m_zone.emplace("Europe/Berlin");
        AppDir();
    }
    void TearDown() override {
        m_zone.reset();
        SandboxedTest::TearDown();
    }

    std::string AppDir() {
        const auto dir = Sandbox() / "app";
        std::filesystem::create_directories(dir);
        return dir.string() + "/";
    }

    void PutServer(int32_t id, const std::string& name, const std::string& address) {
        std::string error;
        auto store = stolvar::ServerStore::Open(stolvar::DatabasePath(),
                                                stolvar::ServerStore::Mode::ReadWrite, &error);
        ASSERT_TRUE(store) << error;
        ASSERT_TRUE(store->Put({id, name, address, "admin", "pw"}, &error)) << error;
    }

    std::optional<ScopedTimeZone> m_zone;
};

}  // namespace ostrel::test
