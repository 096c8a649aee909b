#pragma once
// A stand-in for libKesh.so behind the same function table, for dialog tests: it records
// the calls and lets the test send the notifications.

#include <string>
#include <vector>

#include "kesh_library.h"

namespace zelvo::harbex {

struct FakeKeshState {
    int loginResult = 0;
    int connectResult = 0;
    int connected = 1;
    int startResult = 0;
    int estiResult = 0;
    bool targetExists = false;  // start refuses until replace is set
    int replace = 0;
    std::vector<KeshDateRecord> records;
    double range = 0;
    std::string reason;
    std::string currentName;
    // Recorded.
    KeshNotifyFn callback = nullptr;
    void* context = nullptr;
    std::vector<std::string> calls;
    uint32_t channels = 0;
    int fromIndex = -1;
    int from = -1;
    int to = -1;
    std::string name;
    std::string password;

    // Sends a notification as the library would.
    void Notify(int type, int value) const { callback(context, type, value); }
    int Count(const std::string& call) const;
};

// The one fake state, reset by InstallFakeKesh.
FakeKeshState& FakeKesh();
void InstallFakeKesh(KeshLibrary& library);

}  // namespace zelvo::harbex
