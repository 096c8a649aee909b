#pragma once
// libVantel.so: the suite's networking library, client and server. Programs bind it by
// name at run time; every entry has C linkage. Each message travels as a 32-bit
// little-endian length followed by that many bytes; a message above the object's size
// limit closes its connection. Events reach the object's callback from the library's
// own thread, one at a time and in order.

#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uintptr_t VANTEL_HANDLE;

// Event codes handed to the callback.
enum {
    VANTEL_EVENT_INITIALISED = 0,     // the object is ready (connection -1)
    VANTEL_EVENT_CONNECT_FAILED = 1,  // a connect could not be made
    VANTEL_EVENT_DISCONNECTED = 2,    // an open connection was closed (by either side)
    VANTEL_EVENT_SENT = 3,            // one message of VantelSend has been written
    VANTEL_EVENT_CONNECTED = 4,       // a client connected, or a server accepted a peer
    VANTEL_EVENT_RECEIVED = 5,        // data/length hold one whole message
};

// States reported by VantelConnectionStatus: 0 and 1 mean a new connect may be made.
enum {
    VANTEL_STATE_UNUSED = 0,
    VANTEL_STATE_CLOSED = 1,
    VANTEL_STATE_CONNECTING = 2,
    VANTEL_STATE_CONNECTED = 3,
    VANTEL_STATE_CLOSING = 4,
};

// Options of VantelSetOption.
enum {
    VANTEL_OPTION_MAX_MESSAGE = 1,         // size limit in bytes (1 .. 0xFFFFFFFF)
    VANTEL_OPTION_NO_DELAY = 2,            // 1 (default): send small messages at once
    VANTEL_OPTION_CONNECT_TIMEOUT_MS = 3,  // client connects; default 10000
};

// The data pointer of VANTEL_EVENT_RECEIVED is valid only during the call.
typedef void (*VantelEventProc)(void* context, int connection, int event, const void* data,
                                uint32_t length);

// 32 words in the platform's layout; the two pointer words are pointer-sized here.
typedef struct CLIENT_INIT_PARAMS {
    uint32_t reserved0;
    uint32_t connectionCount;  // word 1: connections 0 .. count-1 (1 .. 4096)
    uint32_t reserved2;
    uint32_t maxMessageSize;  // word 3: size limit in bytes; 0 gives 100 MiB
    uint32_t reserved4;
    VantelEventProc eventProc;  // word 5
    void* context;              // word 6
    uint32_t reserved[25];
} CLIENT_INIT_PARAMS;

typedef struct SERVER_INIT_PARAMS {
    const char* bindAddress;  // numeric address; null or empty gives 127.0.0.1
    uint16_t port;
    uint32_t maxSessions;     // 0 gives 1024
    uint32_t maxMessageSize;  // 0 gives 100 MiB
    VantelEventProc eventProc;
    void* context;
    uint32_t reserved[8];
} SERVER_INIT_PARAMS;

// All entries return 0 for success and a negative value for failure unless told.
int VantelInit(void);  // starts the library's thread; counted, pair with VantelTerm
int VantelTerm(void);  // the last one ends every object and joins the thread
// A client handle, or 0 when the library is not initialised or the block is invalid.
VANTEL_HANDLE VantelClientInit(const CLIENT_INIT_PARAMS* params);
int VantelClientConnectA(VANTEL_HANDLE client, int connection, const char* host, int port);
int VantelClientConnectW(VANTEL_HANDLE client, int connection, const wchar_t* host, int port);
// Ends the object; once it returns its callback is never called again.
int VantelClientTerm(VANTEL_HANDLE client);
// A listening server handle, or 0 when the address cannot be bound.
VANTEL_HANDLE VantelServerInit(const SERVER_INIT_PARAMS* params);
int VantelServerTerm(VANTEL_HANDLE server);
int VantelDisconnect(VANTEL_HANDLE handle, int connection);
int VantelDisconnectAll(VANTEL_HANDLE handle);
// Queues `count` buffers. With `gather` 1 they travel as one message, else one each.
// The two reserved values must be 0. Fails when a message exceeds the size limit.
int VantelSend(VANTEL_HANDLE handle, int connection, const void* const* buffers,
               const uint32_t* lengths, int count, int gather, int reserved1, int reserved2);
// Number of open connections, or a negative value for an unknown handle.
int VantelActiveSessionCount(VANTEL_HANDLE handle);
int VantelSetOption(VANTEL_HANDLE handle, int option, int64_t value);
// The peer's numeric address (terminated, cut to fit) and port of an open connection.
int VantelGetPeerNameA(VANTEL_HANDLE handle, int connection, char* address, int size, int* port);
int VantelGetPeerNameW(VANTEL_HANDLE handle, int connection, wchar_t* address, int size, int* port);
int VantelConnectionStatus(VANTEL_HANDLE handle, int connection, int* state);

#ifdef __cplusplus
}
#endif
