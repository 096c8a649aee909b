// DVR frames as the engine's window receives them while connected: day lists, file
// lists, login replies and file infos in any order, then the messages they post.
// Input: first byte = DVR kind and mask width, then frames as [length:2][bytes].

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ostrel_engine.h"

namespace {

class NullView final : public ostrel::IEngineView {
  public:
    void ApplyControlStates(const ostrel::ControlStates&) override {}
    int ShowMessage(int, const std::string&, const std::string&, int) override { return 2; }
    void ShowTransferList(const std::vector<ostrel::TransferListItem>&) override {}
    std::vector<int> SelectedTransferItems() const override { return {0, 1}; }
    void SetControlText(int, const std::string&) override {}
    void SetProgress(int64_t, int64_t) override {}
    void MarkServerConnected(const std::string&) override {}
    void MarkAllServersDisconnected() override {}
    std::string SelectedServerName() const override { return {}; }
    void FillSearchModes(int, int) override {}
    void FocusCalendar() override {}
    void SetChannelTreeBusy(bool) override {}
};

QCoreApplication* App() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return app;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    App();
    if (size < 1) return 0;
    NullView view;
    ostrel::COstrelEngine engine(&view);
    engine.m_bConnected = 1;
    engine.m_nDvrKind = data[0] & 1;
    engine.m_bWideMasks = (data[0] >> 1) & 1;
    engine.m_bAutoSelect = (data[0] >> 2) & 1;
    engine.m_nChannelCount = data[0] >> 3;
    engine.m_timeStart = 1767600000;  // a day in January 2026
    engine.m_timeEnd = engine.m_timeStart + 86399;
    size_t at = 1;
    while (at + 2 <= size) {
        const size_t length = data[at] | (data[at + 1] << 8);
        at += 2;
        if (length < ostrel::kFrameHeaderSize || at + length > size) break;
        std::vector<uint8_t> frame(data + at, data + at + length);
        at += length;
        ostrel::StoreLe32(frame.data() + 4, static_cast<uint32_t>(frame.size()));
        engine.OnWindowMessage(ostrel::WM_DVR_FRAME, 0,
                               reinterpret_cast<zelvo::LPARAM>(frame.data()));
        QCoreApplication::sendPostedEvents();
    }
    engine.BuildQueueFromSelection();
    engine.CancelSelectedRows();
    return 0;
}
