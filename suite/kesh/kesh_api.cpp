// The exports of libKesh.so: a table of handles, each one session.

#include "kesh/kesh_api.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "kesh_session.h"

// extern "C" keeps the plain name that programs look up at run time, and the visibility attribute
// exports it even when the library is built with hidden symbols.
#define KESH_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using zelvo::kesh::kErrArgument;
using zelvo::kesh::kErrState;
using zelvo::kesh::KeshSession;
using zelvo::kesh::kOk;
using zelvo::kesh::SessionKind;

// Guards the table and the counter. Waiting for a worker must happen outside it.
std::mutex g_mutex;
// Shared pointers, so that a call in progress keeps its session alive while another thread deletes
// the handle.
std::map<int, std::shared_ptr<KeshSession>> g_sessions;
int g_nextHandle = 1;

int NewSession(SessionKind kind) {
    auto session = std::make_shared<KeshSession>(kind, zelvo::kesh::WindowSetupViews());
    std::lock_guard lock(g_mutex);
    if (g_nextHandle == INT32_MAX) g_nextHandle = 1;
    const int handle = g_nextHandle++;
    g_sessions[handle] = std::move(session);
    return handle;
}

// The copy is made under the lock, so the session stays valid for the caller even if its handle is
// removed right after; null for an unknown handle.
std::shared_ptr<KeshSession> Find(int handle) {
    std::lock_guard lock(g_mutex);
    const auto it = g_sessions.find(handle);
    return it == g_sessions.end() ? nullptr : it->second;
}

int Delete(int handle) {
    std::shared_ptr<KeshSession> session;
    {
        std::lock_guard lock(g_mutex);
        const auto it = g_sessions.find(handle);
        if (it == g_sessions.end()) return kErrArgument;
        // From inside its own notification a session cannot wait for itself to end.
        if (it->second->OnWorkerThread()) return kErrState;
        // Out of the table first, so that no new call finds it. A notification still running on
        // the worker may call into this interface and need g_mutex; waiting for it with the lock
        // held would deadlock.
        session = std::move(it->second);
        g_sessions.erase(it);
    }
    session->Shutdown();  // outside the lock: it waits for the worker
    return kOk;
}

// Runs `call` on the session of `handle`, or answers kErrArgument for an unknown handle.
template <typename Call>
int With(int handle, Call call) {
    const auto session = Find(handle);
    return session ? call(*session) : kErrArgument;
}

// Cuts the text to size - 1 bytes and ends it with a NUL: "abcdef" in a buffer of 4 becomes "abc".
int CopyText(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0) return kErrArgument;
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return kOk;
}

}  // namespace

// Nothing to prepare: the table is a static object, and each session starts its worker with its
// first task.
KESH_EXPORT int kesh_init(void) {
    return kOk;
}

KESH_EXPORT int kesh_exit(void) {
    std::map<int, std::shared_ptr<KeshSession>> left;
    {
        std::lock_guard lock(g_mutex);
        // All sessions are checked before one is removed, so a refusal leaves the table as it was.
        for (const auto& [handle, session] : g_sessions) {
            if (session->OnWorkerThread()) return kErrState;  // called from a notification
        }
        // Emptied under the lock and shut down after it, for the same reason as in Delete().
        left.swap(g_sessions);
    }
    for (auto& [handle, session] : left) session->Shutdown();
    return kOk;
}

KESH_EXPORT int kesh_backup_new(int, int kind) {
    if (kind != KeshKindAvi && kind != KeshKindPackage) return kErrArgument;
    return NewSession(kind == KeshKindAvi ? SessionKind::Avi : SessionKind::Package);
}

KESH_EXPORT int kesh_setup_new(int) {
    return NewSession(SessionKind::Setup);
}

KESH_EXPORT int kesh_set_cb(int handle, KeshNotifyFn fn, void* context) {
    return With(handle, [&](KeshSession& s) {
        s.SetCallback(fn, context);
        return kOk;
    });
}

KESH_EXPORT int kesh_set_login(int handle, const char* address, int port, const char* user,
                               const char* password, int timeoutSeconds) {
    return With(handle, [&](KeshSession& s) {
        return s.SetLogin(address, port, user, password, timeoutSeconds);
    });
}

// The session kind must fit the call, so a set-up handle is refused here and connects through
// kesh_setup_connect().
KESH_EXPORT int kesh_backup_connect(int handle) {
    return With(handle, [](KeshSession& s) {
        return s.Kind() == SessionKind::Setup ? kErrState : s.Connect();
    });
}

KESH_EXPORT int kesh_setup_connect(int handle) {
    return With(handle, [](KeshSession& s) {
        return s.Kind() == SessionKind::Setup ? s.Connect() : kErrState;
    });
}

// Any nonzero answer means connected, so an unknown handle gives 0 and not an error code.
KESH_EXPORT int kesh_connected(int handle) {
    const auto session = Find(handle);
    return session && session->Connected() ? 1 : 0;
}

KESH_EXPORT int kesh_get_reason(int handle, char* buffer, int size) {
    return With(handle, [&](KeshSession& s) { return CopyText(s.Reason(), buffer, size); });
}

// The answer is a count, so an unknown handle gives 0 here as well.
KESH_EXPORT int kesh_backup_num_date(int handle) {
    const auto session = Find(handle);
    return session ? session->DateCount() : 0;
}

KESH_EXPORT int kesh_backup_get_time(int handle, int index, KeshDateRecord* record) {
    return With(handle, [&](KeshSession& s) { return s.DateRecord(index, record); });
}

KESH_EXPORT int kesh_backup_set_cam(int handle, uint32_t channelBits, int) {
    return With(handle, [&](KeshSession& s) { return s.SetChannels(channelBits); });
}

KESH_EXPORT int kesh_backup_set_from(int handle, int dateIndex, int seconds) {
    return With(handle, [&](KeshSession& s) { return s.SetFrom(dateIndex, seconds); });
}

KESH_EXPORT int kesh_backup_set_to(int handle, int dateIndex, int seconds) {
    return With(handle, [&](KeshSession& s) { return s.SetTo(dateIndex, seconds); });
}

KESH_EXPORT int kesh_backup_set_name(int handle, const char* path) {
    return With(handle, [&](KeshSession& s) { return s.SetTarget(path); });
}

KESH_EXPORT int kesh_backup_set_replace(int handle, int replace) {
    return With(handle, [&](KeshSession& s) { return s.SetReplace(replace); });
}

// Returns once the task is queued; the size can be read after NotifyEstimateEnd with 0.
KESH_EXPORT int kesh_backup_esti(int handle) {
    return With(handle, [](KeshSession& s) { return s.Estimate(); });
}

// A target that exists already is refused by the return value; failures after that arrive as
// NotifyBackupEnd.
KESH_EXPORT int kesh_backup_start(int handle) {
    return With(handle, [](KeshSession& s) { return s.Start(); });
}

// Reads 0 while an estimate runs, because RunEstimate() resets the figure when it begins.
KESH_EXPORT int kesh_backup_get_range(int handle, int, int, int, int, double* size) {
    return With(handle, [&](KeshSession& s) {
        if (!size) return kErrArgument;
        *size = s.EstimatedBytes();
        return kOk;
    });
}

KESH_EXPORT int kesh_backup_get_name(int handle, char* buffer, int size) {
    return With(handle, [&](KeshSession& s) { return CopyText(s.CurrentName(), buffer, size); });
}

// Does not wait: the export ends a little later and reports NotifyBackupEnd.
KESH_EXPORT int kesh_backup_stop(int handle) {
    return With(handle, [](KeshSession& s) { return s.Stop(); });
}

// Queued behind earlier tasks, so it does not cut a running export short.
KESH_EXPORT int kesh_backup_disconnect(int handle) {
    return With(handle, [](KeshSession& s) { return s.Disconnect(); });
}

KESH_EXPORT int kesh_backup_delete(int handle) {
    return Delete(handle);
}

// The view is made on the calling thread, not on the worker; for a QWidget parent this has to be
// the GUI thread.
KESH_EXPORT int kesh_setup_set_wnd(int handle, void* window, int, int, int, int) {
    return With(handle, [&](KeshSession& s) { return s.SetWindow(window); });
}

KESH_EXPORT int kesh_setup_disconnect(int handle) {
    return With(handle, [](KeshSession& s) { return s.Disconnect(); });
}

KESH_EXPORT int kesh_setup_delete(int handle) {
    return Delete(handle);
}
