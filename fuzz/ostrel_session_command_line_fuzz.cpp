// Command lines of the backup client as a second start or the suite may hand them
// over: any text, through every step of parsing, against a store that knows any id.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "session_params.h"

namespace {

class AnyIdTable final : public zelvo::stolvar::IServerTable {
  public:
    void Release(int) override {}
    void Prepare(int) override {}
    int GetCount() override { return 1; }
    bool GetAt(int index, const zelvo::stolvar::SERVER_RECORD** record) override {
        *record = index == 0 ? &m_record : nullptr;
        return index == 0;
    }
    bool FindByName(const char* name, const zelvo::stolvar::SERVER_RECORD** record) override {
        *record = std::strcmp(name, m_record.szName) == 0 ? &m_record : nullptr;
        return *record != nullptr;
    }
    bool FindById(int id, const zelvo::stolvar::SERVER_RECORD** record) override {
        // Odd ids are unknown, so both outcomes of the lookup are reached.
        m_record.nId = id;
        *record = id % 2 == 0 ? &m_record : nullptr;
        return *record != nullptr;
    }

  private:
    zelvo::stolvar::SERVER_RECORD m_record{0, 0, "Lobby", "127.0.0.1", "admin", "pw"};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    zelvo::ostrel::CommandLineValues values;
    if (zelvo::ostrel::SplitCommandLine(text, &values)) {
        (void)zelvo::ostrel::LocalTimeFromStamp(values.sdate);
        (void)zelvo::ostrel::SafeFolderName(values.product);
    }
    AnyIdTable table;
    zelvo::ostrel::CSessionParams params;  // no view: messages are answered IDOK
    params.SetAppDir("/nonexistent-zelvo-fuzz/");
    params.SetServerTable(&table);
    params.ParseCommandLine(text);
    params.ParseCommandText(text);
    if (params.SearchMode() < 0 || params.SearchMode() >= zelvo::dvr::kSearchModeCount ||
        params.Channel() < 0)
        __builtin_trap();
    const std::string safe = zelvo::ostrel::SafeFolderName(text);
    if (safe.empty() || safe == "." || safe == ".." || safe.find('/') != std::string::npos)
        __builtin_trap();
    params.SetServerTable(nullptr);
    return 0;
}
