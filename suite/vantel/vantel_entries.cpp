// The 16 exported entries of libVantel.so. Handles are numbers looked up in a table,
// so a stale or made-up handle is refused instead of followed.

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "frame_reader.h"
#include "peer.h"
#include "runtime.h"
#include "vantel.h"
#include "zelvo/text_convert.h"

// Turns the C calls of the library into calls on client and server objects that callers know just
// by number. The two init entries build an object, put it in one mutex-guarded table and hand back
// its handle. Later calls look the handle up, hold a shared reference while they work, and pass
// the request to the object. VantelInit has to come first, because without a running io context
// both init entries return 0. Failure is 0 where a handle is returned and -1 elsewhere.
#define VANTEL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kFailed = -1;
constexpr uint32_t kMaxConnections = 4096;

std::mutex g_tableMutex;
std::map<VANTEL_HANDLE, std::shared_ptr<zelvo::vantel::Peer>> g_objects;
// Starts at 1 because 0 is what the init entries return on failure. It only counts up, so an ended
// object's number is not handed out again and a stale handle finds nothing.
VANTEL_HANDLE g_nextHandle = 1;

VANTEL_HANDLE Register(std::shared_ptr<zelvo::vantel::Peer> peer) {
    std::lock_guard lock(g_tableMutex);
    const VANTEL_HANDLE handle = g_nextHandle++;
    g_objects[handle] = std::move(peer);
    return handle;
}

std::shared_ptr<zelvo::vantel::Peer> Find(VANTEL_HANDLE handle) {
    std::lock_guard lock(g_tableMutex);
    const auto it = g_objects.find(handle);
    return it == g_objects.end() ? nullptr : it->second;
}

// The cast yields null both for an unknown handle and for one of the other kind, so a server
// handle given to a client call fails like a missing one.
template <typename T>
std::shared_ptr<T> FindAs(VANTEL_HANDLE handle) {
    return std::dynamic_pointer_cast<T>(Find(handle));
}

template <typename T>
int TermObject(VANTEL_HANDLE handle) {
    std::shared_ptr<zelvo::vantel::Peer> peer;
    {
        std::lock_guard lock(g_tableMutex);
        const auto it = g_objects.find(handle);
        if (it == g_objects.end() || !std::dynamic_pointer_cast<T>(it->second)) return kFailed;
        peer = std::move(it->second);
        g_objects.erase(it);
    }
    peer->Terminate();
    return 0;
}

template <typename Char>
int CopyName(const std::basic_string<Char>& name, Char* out, int size) {
    if (!out || size <= 0) return kFailed;
    const size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
    std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n), out);
    out[n] = Char(0);
    return 0;
}

}  // namespace

VANTEL_EXPORT int VantelInit(void) {
    zelvo::vantel::StartRuntime();
    return 0;
}

VANTEL_EXPORT int VantelTerm(void) {
    // The last user ends every object still open, then the library's thread.
    const bool stopped = zelvo::vantel::StopRuntime([] {
        std::map<VANTEL_HANDLE, std::shared_ptr<zelvo::vantel::Peer>> all;
        {
            std::lock_guard lock(g_tableMutex);
            all.swap(g_objects);
        }
        for (auto& entry : all) entry.second->Terminate();
    });
    return stopped ? 0 : kFailed;
}

VANTEL_EXPORT VANTEL_HANDLE VantelClientInit(const CLIENT_INIT_PARAMS* params) {
    asio::io_context* io = zelvo::vantel::Io();
    if (!io || !params || params->connectionCount == 0 ||
        params->connectionCount > kMaxConnections) {
        return 0;
    }
    auto client = std::make_shared<zelvo::vantel::Client>(*io, *params);
    const VANTEL_HANDLE handle = Register(client);
    client->Announce();
    return handle;
}

VANTEL_EXPORT int VantelClientConnectA(VANTEL_HANDLE client, int connection, const char* host,
                                       int port) {
    const auto peer = FindAs<zelvo::vantel::Client>(client);
    if (!peer || !host) return kFailed;
    return peer->Connect(connection, host, port) ? 0 : kFailed;
}

VANTEL_EXPORT int VantelClientConnectW(VANTEL_HANDLE client, int connection, const wchar_t* host,
                                       int port) {
    if (!host) return kFailed;
    const std::string narrow = zelvo::WideToUtf8(host);
    return VantelClientConnectA(client, connection, narrow.c_str(), port);
}

VANTEL_EXPORT int VantelClientTerm(VANTEL_HANDLE client) {
    return TermObject<zelvo::vantel::Client>(client);
}

VANTEL_EXPORT VANTEL_HANDLE VantelServerInit(const SERVER_INIT_PARAMS* params) {
    asio::io_context* io = zelvo::vantel::Io();
    if (!io || !params) return 0;
    auto server = std::make_shared<zelvo::vantel::Server>(*io, *params);
    if (!server->Listen(params->bindAddress ? params->bindAddress : "", params->port)) return 0;
    const VANTEL_HANDLE handle = Register(server);
    server->Announce();
    return handle;
}

VANTEL_EXPORT int VantelServerTerm(VANTEL_HANDLE server) {
    return TermObject<zelvo::vantel::Server>(server);
}

VANTEL_EXPORT int VantelDisconnect(VANTEL_HANDLE handle, int connection) {
    const auto peer = Find(handle);
    return peer && peer->Disconnect(connection) ? 0 : kFailed;
}

VANTEL_EXPORT int VantelDisconnectAll(VANTEL_HANDLE handle) {
    const auto peer = Find(handle);
    if (!peer) return kFailed;
    peer->DisconnectAll();
    return 0;
}

VANTEL_EXPORT int VantelSend(VANTEL_HANDLE handle, int connection, const void* const* buffers,
                             const uint32_t* lengths, int count, int gather, int reserved1,
                             int reserved2) {
    const auto peer = Find(handle);
    if (!peer || !buffers || !lengths || count <= 0 || reserved1 != 0 || reserved2 != 0) {
        return kFailed;
    }
    const uint64_t limit = peer->MaxMessage();
    std::vector<std::vector<uint8_t>> frames;
    if (gather) {
        std::vector<std::pair<const void*, uint32_t>> parts;
        uint64_t total = 0;
        for (int i = 0; i < count; ++i) {
            if (!buffers[i] && lengths[i]) return kFailed;
            total += lengths[i];
            parts.emplace_back(buffers[i], lengths[i]);
        }
        if (total > limit) return kFailed;
        frames.push_back(zelvo::vantel::FrameMessage(parts));
    } else {
        for (int i = 0; i < count; ++i) {
            if ((!buffers[i] && lengths[i]) || lengths[i] > limit) return kFailed;
        }
        for (int i = 0; i < count; ++i)
            frames.push_back(zelvo::vantel::FrameMessage({{buffers[i], lengths[i]}}));
    }
    for (auto& frame : frames) {
        if (!peer->Send(connection, std::move(frame))) return kFailed;
    }
    return 0;
}

VANTEL_EXPORT int VantelActiveSessionCount(VANTEL_HANDLE handle) {
    const auto peer = Find(handle);
    return peer ? peer->ActiveCount() : kFailed;
}

VANTEL_EXPORT int VantelSetOption(VANTEL_HANDLE handle, int option, int64_t value) {
    const auto peer = Find(handle);
    return peer && peer->SetOption(option, value) ? 0 : kFailed;
}

VANTEL_EXPORT int VantelGetPeerNameA(VANTEL_HANDLE handle, int connection, char* address, int size,
                                     int* port) {
    const auto peer = Find(handle);
    std::string name;
    if (!peer || !peer->PeerName(connection, &name, port)) return kFailed;
    return CopyName(name, address, size);
}

VANTEL_EXPORT int VantelGetPeerNameW(VANTEL_HANDLE handle, int connection, wchar_t* address,
                                     int size, int* port) {
    const auto peer = Find(handle);
    std::string name;
    if (!peer || !peer->PeerName(connection, &name, port)) return kFailed;
    // Converting before the copy makes size count wide characters, not UTF-8 bytes.
    return CopyName(zelvo::Utf8ToWide(name), address, size);
}

VANTEL_EXPORT int VantelConnectionStatus(VANTEL_HANDLE handle, int connection, int* state) {
    const auto peer = Find(handle);
    if (!peer || !state) return kFailed;
    return peer->Status(connection, state) ? 0 : kFailed;
}
