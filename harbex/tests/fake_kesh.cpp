/*
 * Fills the library's function table with lambdas that log a call name, keep the arguments a test
 * checks and return results the test has preset. The lambdas capture nothing and reach one shared
 * state through FakeKesh(). InstallFakeKesh resets that state, so presets belong after it and
 * before the step that reads them. Plain queries such as kesh_connected leave no entry in the call
 * log.
 */
#include "fake_kesh.h"

#include <algorithm>
#include <cstring>

namespace zelvo::harbex {

FakeKeshState& FakeKesh() {
    static FakeKeshState state;
    return state;
}

int FakeKeshState::Count(const std::string& call) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

namespace {

// Returns 0 so that a lambda can log and report success in one expression.
int Record(const char* call) {
    FakeKesh().calls.push_back(call);
    return 0;
}

// Cuts the text to fit and terminates it: with size 5, "abcdefg" becomes "abcd". The size must be
// at least 1.
int Copy(const std::string& text, char* buffer, int size) {
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return 0;
}

}  // namespace

void InstallFakeKesh(KeshLibrary& k) {
    // Assigns into the existing object, so references to it stay valid while presets, log and
    // callback return to their defaults.
    FakeKesh() = FakeKeshState{};
    k.kesh_init = [] { return Record("init"); };
    k.kesh_exit = [] { return Record("exit"); };
    // The comma operator logs first and then yields the handle, 7 here and 8 for the setup.
    k.kesh_backup_new = [](int, int kind) { return Record(kind == 1 ? "new avi" : "new exe"), 7; };
    k.kesh_setup_new = [](int) { return Record("setup_new"), 8; };
    k.kesh_set_cb = [](int, KeshNotifyFn fn, void* context) {
        FakeKesh().callback = fn;
        FakeKesh().context = context;
        return Record("set_cb");
    };
    k.kesh_set_login = [](int, const char*, int, const char*, const char* password, int) {
        FakeKesh().password = password;
        Record("set_login");
        return FakeKesh().loginResult;
    };
    k.kesh_backup_connect = [](int) { return Record("connect"), FakeKesh().connectResult; };
    k.kesh_setup_connect = [](int) { return Record("setup_connect"), FakeKesh().connectResult; };
    k.kesh_connected = [](int) { return FakeKesh().connected; };
    k.kesh_get_reason = [](int, char* buffer, int size) {
        return Copy(FakeKesh().reason, buffer, size);
    };
    k.kesh_backup_num_date = [](int) { return static_cast<int>(FakeKesh().records.size()); };
    k.kesh_backup_get_time = [](int, int index, KeshDateRecord* record) {
        // A bad index fails without touching the record.
        if (index < 0 || index >= static_cast<int>(FakeKesh().records.size())) return -1;
        *record = FakeKesh().records[static_cast<size_t>(index)];
        return 0;
    };
    k.kesh_backup_set_cam = [](int, uint32_t bits, int) {
        FakeKesh().channels = bits;
        return Record("set_cam");
    };
    k.kesh_backup_set_from = [](int, int index, int seconds) {
        FakeKesh().fromIndex = index;
        FakeKesh().from = seconds;
        return Record("set_from");
    };
    k.kesh_backup_set_to = [](int, int, int seconds) {
        FakeKesh().to = seconds;
        return Record("set_to");
    };
    k.kesh_backup_set_name = [](int, const char* name) {
        FakeKesh().name = name;
        return Record("set_name");
    };
    k.kesh_backup_esti = [](int) { return Record("esti"), FakeKesh().estiResult; };
    k.kesh_backup_set_replace = [](int, int replace) {
        FakeKesh().replace = replace;
        return Record("set_replace");
    };
    k.kesh_backup_start = [](int) {
        Record("start");
        FakeKeshState& fake = FakeKesh();
        // A refused start is in the log too. A nonzero replace lets one start through and is then
        // cleared, so the next one is refused again while the target exists.
        if (fake.targetExists && fake.replace == 0) return static_cast<int>(KeshErrTargetExists);
        fake.replace = 0;
        return fake.startResult;
    };
    k.kesh_backup_get_range = [](int, int, int, int, int, double* size) {
        *size = FakeKesh().range;
        return 0;
    };
    k.kesh_backup_get_name = [](int, char* buffer, int size) {
        return Copy(FakeKesh().currentName, buffer, size);
    };
    k.kesh_backup_stop = [](int) { return Record("stop"); };
    k.kesh_backup_disconnect = [](int) { return Record("disconnect"); };
    k.kesh_backup_delete = [](int) { return Record("delete"); };
    k.kesh_setup_set_wnd = [](int, void*, int, int, int, int) { return Record("set_wnd"); };
    k.kesh_setup_disconnect = [](int) { return Record("setup_disconnect"); };
    k.kesh_setup_delete = [](int) { return Record("setup_delete"); };
}

}  // namespace zelvo::harbex
