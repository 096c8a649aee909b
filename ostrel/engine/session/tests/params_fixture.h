#pragma once
// The model's sandbox with a record store, and session parameters whose window hooks
// record what they were asked to do.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_probe.h"
#include "model_fixture.h"
#include "null_engine_view.h"
#include "session_params.h"
#include "stolvar/server_store.h"

namespace zelvo::ostrel::test {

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

class ParamsTest : public ModelTest {
  protected:
    void PutServer(int32_t id, const std::string& name, const std::string& address) {
        std::string error;
        auto store = zelvo::stolvar::ServerStore::Open(
            zelvo::stolvar::DatabasePath(), zelvo::stolvar::ServerStore::Mode::ReadWrite, &error);
        ASSERT_TRUE(store) << error;
        ASSERT_TRUE(store->Put({id, name, address, "admin", "pw"}, &error)) << error;
    }
};

}  // namespace zelvo::ostrel::test
