#pragma once
// A sandbox with a record store and a program folder, and session parameters whose
// window hooks record what they were asked to do.

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "engine_probe.h"
#include "null_engine_view.h"
#include "session_params.h"
#include "stolvar/server_store.h"
#include "zelvo/test/sandbox.h"

namespace zelvo::ostrel::test {

using zelvo::test::ScopedTimeZone;

// The view of the parameters: records the boxes and the refills of the search modes,
// and names a server as the selected one.
class ParamsViewRecorder : public NullEngineView {
  public:
    std::vector<Question> messages;
    std::vector<std::pair<int, int>> refills;  // (kind, mode)
    std::string selectedText;

    Answer Ask(const Question& question) override {
        messages.push_back(question);
        return Answer::Ok;
    }
    void FillSearchModes(int kind, int mode) override { refills.emplace_back(kind, mode); }
    std::string SelectedServerName() const override { return selectedText; }
};

// Session parameters shown through their own recorder.
class RecordingParams final : public ParamsViewRecorder, public CSessionParams {
  public:
    RecordingParams() : CSessionParams(this) {}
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
        auto store = zelvo::stolvar::ServerStore::Open(
            zelvo::stolvar::DatabasePath(), zelvo::stolvar::ServerStore::Mode::ReadWrite, &error);
        ASSERT_TRUE(store) << error;
        ASSERT_TRUE(store->Put({id, name, address, "admin", "pw"}, &error)) << error;
    }

    std::optional<ScopedTimeZone> m_zone;
};

}  // namespace zelvo::ostrel::test
