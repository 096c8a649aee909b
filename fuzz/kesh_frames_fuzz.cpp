// libKesh's frame reader on an arbitrary byte stream from a DVR.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "dvr_connection.h"
#include "dvr_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;  // what one socket pair buffers without a reader
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    const int bufferSize = 1 << 20;
    ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
    if (size > 0 && ::write(fds[0], data, size) != static_cast<ssize_t>(size)) {
        ::close(fds[0]);
        ::close(fds[1]);
        return 0;
    }
    ::close(fds[0]);
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    zelvo::kesh::DvrConnection link(-1);
    link.Adopt(fds[1]);
    const uint8_t* frame = nullptr;
    size_t length = 0;
    while (link.Receive(std::chrono::milliseconds(0), &frame, &length) ==
           zelvo::kesh::DvrConnection::Status::Ok) {
        // Every frame handed out is whole, framed and never a filler.
        if (length < zelvo::dvr::kFrameHeaderSize || zelvo::dvr::FrameLength(frame) != length ||
            zelvo::dvr::LoadLe32(frame) != zelvo::dvr::kDvrMagic ||
            zelvo::dvr::FrameType(frame) == zelvo::dvr::DVR_FILLER) {
            __builtin_trap();
        }
        zelvo::dvr::ReadDataBlock(frame, length);
        zelvo::dvr::ReadFileListPart(frame, length);
    }
    return 0;
}
