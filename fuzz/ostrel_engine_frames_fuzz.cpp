// DVR frames as the engine's window receives them while connected: day lists, file
// lists, login replies and file infos in any order, then the messages they post.
// Input: first byte = DVR kind and mask width, then frames as [length:2][bytes].

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine_probe.h"
#include "file_key.h"
#include "null_engine_view.h"
#include "ostrel_engine.h"

namespace {

// Declines every question and has the first two rows selected.
class DecliningView final : public zelvo::ostrel::NullEngineView {
  public:
    zelvo::ostrel::Answer Ask(const zelvo::ostrel::Question&) override {
        return zelvo::ostrel::Answer::Cancel;
    }
    std::vector<int> SelectedTransferItems() const override { return {0, 1}; }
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
    DecliningView view;
    zelvo::ostrel::COstrelEngine engine(&view);
    // The state of a session after its login, which the frames then work on.
    using zelvo::ostrel::EngineProbe;
    EngineProbe::m_bConnected(engine) = 1;
    engine.Params().SetDvrKind(data[0] & 1);
    EngineProbe::m_bWideMasks(engine) = (data[0] >> 1) & 1;
    EngineProbe::m_bAutoSelect(engine) = (data[0] >> 2) & 1;
    EngineProbe::m_nChannelCount(engine) = data[0] >> 3;
    EngineProbe::m_timeStart(engine.Params()) = 1767600000;  // a day in January 2026
    EngineProbe::m_timeEnd(engine.Params()) = EngineProbe::m_timeStart(engine.Params()) + 86399;
    size_t at = 1;
    while (at + 2 <= size) {
        const size_t length = data[at] | (data[at + 1] << 8);
        at += 2;
        if (length < zelvo::dvr::kFrameHeaderSize || at + length > size) break;
        std::vector<uint8_t> frame(data + at, data + at + length);
        at += length;
        zelvo::dvr::StoreLe32(frame.data() + 4, static_cast<uint32_t>(frame.size()));
        engine.Window()->Send(zelvo::ostrel::WM_DVR_FRAME, 0,
                              reinterpret_cast<zelvo::LPARAM>(frame.data()));
        QCoreApplication::sendPostedEvents();
    }
    // Whatever the lists held, every file item's key reads back as it was written, so
    // that a ticked file is never left out of the queue or sent as another one.
    for (const std::string& key : EngineProbe::m_arrFileKeys(engine)) {
        const auto read = zelvo::ostrel::FileKey::Parse(key);
        if (!read || read->Format() != key) __builtin_trap();
    }
    EngineProbe::BuildQueueFromSelection(engine);
    EngineProbe::CancelSelectedRows(engine);
    return 0;
}
