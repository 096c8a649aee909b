#pragma once
// A view without windows: every event is dropped, a notice is answered Ok, a file is
// taken, and a Yes/No/Cancel question is answered Cancel, as a box closed unanswered
// (a kept ".tmp" is left alone, a stop does not happen); nothing is selected. Programs and
// harnesses that drive the engine without widgets derive from it and override only what they watch
// or answer.

#include <cstdint>
#include <string>
#include <vector>

#include "engine_view.h"

namespace zelvo::ostrel {

class NullEngineView : public IEngineView {
  public:
    void OnEvent(const EngineEvent&) override {}
    Answer Ask(const Question& question) override {
        switch (question.kind) {
            case QuestionKind::ResumePartial:
            case QuestionKind::KeepPartialOnStop:
                return Answer::Cancel;
            case QuestionKind::TakeFile:
                return Answer::Yes;
            default:
                return Answer::Ok;
        }
    }
    void ShowTransferList(const std::vector<TransferListRow>&) override {}
    std::vector<int> SelectedTransferItems() const override { return {}; }
    void MarkServerConnected(const std::string&) override {}
    void MarkAllServersDisconnected() override {}
    std::string SelectedServerName() const override { return {}; }
    void FillSearchModes(int, int) override {}
    void FocusCalendar() override {}
    void SetChannelTreeBusy(bool) override {}
};

}  // namespace zelvo::ostrel
