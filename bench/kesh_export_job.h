#pragma once
// One libKesh export of a simulator's whole first day, channel 1, into a folder, timed
// from the connect to the end (login and search included, as for ostrel-backup): the
// reference rate of the backup benchmarks.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kesh/kesh_api.h"

namespace zelvo::bench {

struct KeshWaiter {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::pair<int, int>> seen;
};

inline int OnKeshNotify(void* context, int type, int value) {
    auto* waiter = static_cast<KeshWaiter*>(context);
    std::lock_guard lock(waiter->mutex);
    waiter->seen.emplace_back(type, value);
    waiter->cv.notify_all();
    return 0;
}

inline bool WaitKesh(KeshWaiter& waiter, int type, int* value) {
    std::unique_lock lock(waiter.mutex);
    return waiter.cv.wait_for(lock, std::chrono::seconds(300), [&] {
        for (const auto& [t, v] : waiter.seen) {
            if (t == type) {
                *value = v;
                return true;
            }
        }
        return false;
    });
}

// Seconds of the export from the simulator at `port` into `folder` (removed after), or -1.
inline double KeshSeconds(int port, const char* password, const std::string& folder) {
    KeshWaiter waiter;
    const auto start = std::chrono::steady_clock::now();
    const int handle = kesh_backup_new(0, KeshKindAvi);
    kesh_set_cb(handle, &OnKeshNotify, &waiter);
    kesh_set_login(handle, "127.0.0.1", port, "admin", password, 10);
    kesh_backup_connect(handle);
    int value = 0;
    if (!WaitKesh(waiter, NotifyDateList, &value) || value < 1) {
        kesh_backup_delete(handle);
        return -1;
    }
    const std::string out = folder + "/";
    kesh_backup_set_cam(handle, 1, 0);
    kesh_backup_set_from(handle, 0, 0);
    kesh_backup_set_to(handle, 0, 86400);
    kesh_backup_set_name(handle, out.c_str());
    kesh_backup_start(handle);
    const bool ended = WaitKesh(waiter, NotifyBackupEnd, &value);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    kesh_backup_delete(handle);
    std::filesystem::remove_all(folder);
    return ended && value == 0 ? seconds : -1;
}

}  // namespace zelvo::bench
