#pragma once
// Why something of the engine ended: one value for every way a file, a job, a search or
// a session ends, naming what failed (the link and host:port, the path, the system's
// error number). Front ends put it in their own words; none reads another's texts.

#include <cerrno>
#include <cstdint>
#include <string>

namespace zelvo::ostrel {

// The two links of a session: control (port P, login and keep-alive) and data (P+2).
enum class Link { None, Control, Data };

enum class EndKind {
    None,  // nothing failed: completed, searched, closed as asked
    // A link could not be made (link, host, port, error).
    ConnectRefused,   // nothing listens on the port
    ConnectTimedOut,  // the connect got no answer
    NoRoute,          // the host or its network cannot be reached
    UnknownHost,      // the host name does not resolve
    ConnectFailed,    // another connect error
    // The peer.
    LinkLost,      // an open link closed (link, host, port; error 0: the peer closed it)
    NotADvr,       // the peer sent bytes that are not DVR frames (link, host, port)
    LoginRefused,  // the control link stands, but no login reply came (host, port; detail: user)
    ListRefused,   // a day or file list broke the order of its parts (detail: which and why)
    NoSuchFile,    // the DVR has no file at the index asked for
    BlocksWrongLength,  // the DVR kept sending blocks of the wrong length (block, path)
    BlocksEmpty,        // ... blocks without payload (block, path)
    BlocksWrongNumber,  // ... blocks with another number than asked for (block, path)
    DvrSilent,          // no block came for a request asked again and again (block, path)
    BadFileInfo,        // the file info named a start time that is no time (detail: its value)
    // The disk.
    WriteFailed,  // a file or folder could not be made or written (path, error)
    NameTaken,    // a different file has the target's name (path)
    // The DVR's folder (path) holds another record's backups (detail: whose, what to do).
    FolderOfAnotherRecord,
    // Decisions.
    Existed,        // the target is there with the DVR's size; nothing was sent (path)
    Declined,       // the front end declined the file (a kept ".tmp" not resumed, a dry run)
    StoppedByUser,  // a stop, a cancel, or a session closed on request (detail: why)
};

struct EndCause {
    EndKind kind = EndKind::None;
    Link link = Link::None;
    std::string host;
    int port = 0;
    int error = 0;  // errno value; 0 when there is none
    std::string path;
    uint32_t block = 0;  // number of the block of a block fault
    std::string detail;

    bool Failed() const { return kind != EndKind::None && kind != EndKind::Existed; }
    bool operator==(const EndCause&) const = default;
};

// The cause of a connect that failed with `error` (an errno value; -1: the name does not
// resolve).
inline EndCause ConnectCause(Link link, const std::string& host, int port, int error) {
    EndKind kind = EndKind::ConnectFailed;
    switch (error) {
        case -1:
            kind = EndKind::UnknownHost;
            break;
        case ECONNREFUSED:
            kind = EndKind::ConnectRefused;
            break;
        case ETIMEDOUT:
            kind = EndKind::ConnectTimedOut;
            break;
        case EHOSTUNREACH:
        case ENETUNREACH:
        case EHOSTDOWN:
        case ENETDOWN:
            kind = EndKind::NoRoute;
            break;
        default:
            break;
    }
    return {.kind = kind, .link = link, .host = host, .port = port, .error = error < 0 ? 0 : error};
}

// A stable lower-case name of each kind ("connect-refused"), for scripts and logs.
constexpr const char* EndKindName(EndKind kind) {
    switch (kind) {
        case EndKind::None:
            return "none";
        case EndKind::ConnectRefused:
            return "connect-refused";
        case EndKind::ConnectTimedOut:
            return "connect-timed-out";
        case EndKind::NoRoute:
            return "no-route";
        case EndKind::UnknownHost:
            return "unknown-host";
        case EndKind::ConnectFailed:
            return "connect-failed";
        case EndKind::LinkLost:
            return "link-lost";
        case EndKind::NotADvr:
            return "not-a-dvr";
        case EndKind::LoginRefused:
            return "login-refused";
        case EndKind::ListRefused:
            return "list-refused";
        case EndKind::NoSuchFile:
            return "no-such-file";
        case EndKind::BlocksWrongLength:
            return "blocks-wrong-length";
        case EndKind::BlocksEmpty:
            return "blocks-empty";
        case EndKind::BlocksWrongNumber:
            return "blocks-wrong-number";
        case EndKind::DvrSilent:
            return "dvr-silent";
        case EndKind::WriteFailed:
            return "write-failed";
        case EndKind::BadFileInfo:
            return "bad-file-info";
        case EndKind::NameTaken:
            return "name-taken";
        case EndKind::FolderOfAnotherRecord:
            return "folder-of-another-record";
        case EndKind::Existed:
            return "existed";
        case EndKind::Declined:
            return "declined";
        case EndKind::StoppedByUser:
            return "stopped";
    }
    return "none";
}

constexpr const char* LinkName(Link link) {
    switch (link) {
        case Link::Control:
            return "control";
        case Link::Data:
            return "data";
        case Link::None:
            break;
    }
    return "";
}

}  // namespace zelvo::ostrel
