#pragma once
// Test helper: drives libKesh.so through its C interface and collects the notifications
// that arrive on the library's thread.

#include <chrono>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kesh/kesh_api.h"
#include "zelvo/test/sandbox.h"

namespace zelvo::kesh::test {

struct Event {
    int type;
    int value;
    bool operator==(const Event&) const = default;
};

class KeshClient final {
  public:
    // kind: KeshKindAvi, KeshKindPackage, or 0 for a set-up handle.
    explicit KeshClient(int kind) : m_isSetup(kind == 0) {
        m_handle = kind == 0 ? kesh_setup_new(0) : kesh_backup_new(0, kind);
        // The library gets this object's address as the callback context, so the object has to
        // stay where it is; copying is deleted for that reason.
        kesh_set_cb(m_handle, &KeshClient::OnNotify, this);
    }
    ~KeshClient() { Delete(); }
    KeshClient(const KeshClient&) = delete;
    KeshClient& operator=(const KeshClient&) = delete;

    int Handle() const { return m_handle; }
    void Delete() {
        if (m_handle > 0) (m_isSetup ? kesh_setup_delete : kesh_backup_delete)(m_handle);
        // Zeroing makes a second Delete, such as the destructor's after an explicit call, do
        // nothing.
        m_handle = 0;
    }

    std::vector<Event> Events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    // Waits until a notification of `type` arrived: its first value, INT32_MIN when none came.
    int WaitFor(int type, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
        int value = INT32_MIN;
        zelvo::test::WaitFor(
            [&] {
                std::lock_guard lock(m_mutex);
                for (const Event& e : m_events) {
                    if (e.type == type) {
                        value = e.value;
                        return true;
                    }
                }
                return false;
            },
            timeout);
        return value;
    }
    std::vector<int> ValuesOf(int type) const {
        std::vector<int> values;
        for (const Event& e : Events()) {
            if (e.type == type) values.push_back(e.value);
        }
        return values;
    }
    std::string Reason() const {
        char buffer[1000] = {};
        kesh_get_reason(m_handle, buffer, sizeof buffer);
        return buffer;
    }
    std::string Name() const {
        char buffer[4096] = {};
        kesh_backup_get_name(m_handle, buffer, sizeof buffer);
        return buffer;
    }

  private:
    static int OnNotify(void* context, int type, int value) {
        auto* self = static_cast<KeshClient*>(context);
        std::lock_guard lock(self->m_mutex);
        self->m_events.push_back({type, value});
        return 0;
    }

    int m_handle = 0;
    bool m_isSetup = false;
    mutable std::mutex m_mutex;
    std::vector<Event> m_events;
};

}  // namespace zelvo::kesh::test
