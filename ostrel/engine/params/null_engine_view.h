#pragma once
// A view without windows: every call does nothing, every message box is answered IDOK,
// nothing is selected. Programs and harnesses that drive the engine without widgets
// derive from it and override only what they watch or answer.

#include <cstdint>
#include <string>
#include <vector>

#include "engine_view.h"

namespace ostrel {

class NullEngineView : public IEngineView {
  public:
    void ApplyControlStates(const ControlStates&) override {}
    int ShowMessage(int, const std::string&, const std::string&, int) override {
        return 1;  // IDOK
    }
    void ShowTransferList(const std::vector<TransferListItem>&) override {}
    std::vector<int> SelectedTransferItems() const override { return {}; }
    void SetControlText(int, const std::string&) override {}
    void SetProgress(int64_t, int64_t) override {}
    void MarkServerConnected(const std::string&) override {}
    void MarkAllServersDisconnected() override {}
    std::string SelectedServerName() const override { return {}; }
    void FillSearchModes(int, int) override {}
    void FocusCalendar() override {}
    void SetChannelTreeBusy(bool) override {}
};

}  // namespace ostrel
