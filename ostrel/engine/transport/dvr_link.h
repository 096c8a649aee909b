#pragma once
// A link to a DVR: a TCP client socket (TRWSocket) whose connect result and peer close
// arrive as window messages, a reader thread (ReadLoop) that cuts the byte stream into
// frames and hands each one to the notify window, and a locked send path (CDvrLink).
//
// Hand-over of frames: the reader resets the link's frame event, posts WM_DVR_FRAME
// (wParam = the event as zelvo::ManualResetEvent*, lParam = pointer to the frame inside
// the receive buffer) and touches nothing else until the handler calls Set() on the
// event. The handler must Set() it on every path. Frames of type 28 go to the block sink
// on the reader thread instead, and frames of type 5 are dropped, on a link with a sink.
//
// The receive buffer and the frame event live as long as the TRWSocket, so that a frame
// message still queued after Disconnect() points to valid memory. The reader fills two
// buffers of the capacity in turn (moving a frame that is not complete yet to the
// other), so that the blocks handed to the sink stay in place for a while after
// WriteBlock returned (see CBlockSink::ReleaseTo). A handler that can
// outlive the CDvrLink itself (the link was deleted) must not use the frame or event of
// a WM_DVR_FRAME whose wParam is not the event of a link it still holds.

#include <zelvo/manual_reset_event.h>
#include <zelvo/window_message.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "dvr_protocol.h"

namespace zelvo::ostrel {

// Link messages to the notify window.
inline constexpr uint32_t WM_DVR_FRAME = zelvo::WM_USER + 202;      // 1226
inline constexpr uint32_t WM_DVR_CLOSED = zelvo::WM_USER + 203;     // 1227
inline constexpr uint32_t WM_DVR_CONNECTED = zelvo::WM_USER + 205;  // 1229
static_assert(WM_DVR_FRAME == 1226 && WM_DVR_CLOSED == 1227 && WM_DVR_CONNECTED == 1229);

// Socket event words in the lParam of WM_DVR_CONNECTED and WM_DVR_CLOSED: the event in the
// low 16 bits, an errno value in the high 16 bits (0 = success).
inline constexpr uint32_t FD_CONNECT = 0x10;
inline constexpr uint32_t FD_CLOSE = 0x20;
constexpr uint32_t SocketEventOf(zelvo::LPARAM lParam) {
    return static_cast<uint32_t>(lParam) & 0xFFFF;
}
constexpr int SocketErrorOf(zelvo::LPARAM lParam) {
    return static_cast<int>((static_cast<uint32_t>(lParam) >> 16) & 0xFFFF);
}
constexpr zelvo::LPARAM MakeSocketEvent(uint32_t event, int error) {
    return static_cast<zelvo::LPARAM>(event | (static_cast<uint32_t>(error & 0xFFFF) << 16));
}

inline constexpr int kControlLinkCapacity = 5000;
inline constexpr int kDataLinkCapacity = 300000;
inline constexpr int kMaxSendChunk = 10000;  // bytes per send() call

// Receiver of data blocks on a started link, and of the frames it handles on the reader
// thread itself. It must outlive the link's reader: StopReader calls it last.
class CBlockSink {
  public:
    virtual ~CBlockSink() = default;
    // Called on the reader thread with a whole type-28 frame (its length in its header).
    virtual void WriteBlock(const uint8_t* frame) = 0;
    // Called on the reader thread with every other frame that would be posted; true when
    // the sink has dealt with it there (it is then not posted). A frame that only feeds
    // state of the sink's own costs no hand-over to the window thread this way.
    virtual bool TakeFrame(const uint8_t* frame) {
        (void)frame;
        return false;
    }
    // A sink may go on reading the bytes of the frames handed to WriteBlock after it
    // returned (a hash worker). The reader then asks it before it reuses them: it takes
    // BufferMark() when it leaves a buffer and calls ReleaseTo(that mark) before it
    // writes into that buffer again, which returns once the sink is done with every
    // byte handed to it before the mark. StopReader releases everything at the end.
    virtual uint64_t BufferMark() { return 0; }
    // After each receive: whether it took everything the socket held (it asked for more
    // than had come), which tells that the reader keeps up with the peer.
    virtual void Received(bool drained) { (void)drained; }
    virtual void ReleaseTo(uint64_t mark) { (void)mark; }
};

class TRWSocket final {
  public:
    TRWSocket();
    ~TRWSocket();
    TRWSocket(const TRWSocket&) = delete;
    TRWSocket& operator=(const TRWSocket&) = delete;

    // Creates the socket, the frame event (signalled) and the receive buffer when missing.
    // 0, or an errno value. A socket that is already open returns 0 at once.
    int Open(zelvo::MessageWindow* notifyWnd);
    // Starts a non-blocking connect; `address` is a dotted IPv4 number or a host name.
    // 0 when under way or done (the outcome arrives as WM_DVR_CONNECTED), EINPROGRESS is
    // reported as 0; -1 when the name does not resolve; otherwise the errno value.
    int Connect(const std::string& address, int port);
    // Shuts down sending, discards what is pending, closes the socket.
    void Close();
    // on: watch only for the peer's close (WM_DVR_CLOSED); off: watch nothing.
    int SelectClose(bool on);
    // Writes at most 10000 bytes per call while the reader runs and the socket is
    // connected. 1 when done (bytes not sent because the link stopped are dropped), -1 on
    // an invalid socket or a send error (report line written).
    int Send(const uint8_t* data, int length);
    // Signals the frame event and starts ReadLoop; false when the thread cannot start.
    // The socket becomes blocking for receiving (sends never block: they pass
    // MSG_DONTWAIT), so that the reader waits in recv() itself.
    bool StartReader(CBlockSink* sink);
    // Stops and joins the reader thread. A reader blocked in recv() is woken by shutting
    // the socket's receiving side: the socket reads nothing more afterwards (it is closed
    // next).
    void StopReader();

    void SetCapacity(int capacity) { m_nCapacity = capacity; }
    int Handle() const { return m_hSocket.load(); }
    bool IsConnected() const { return m_bConnected.load(); }
    zelvo::ManualResetEvent* FrameEvent() const { return m_hFrameEvent.get(); }
    // Whether the peer of this connection has sent bytes that do not begin with a
    // frame's magic "PJSP" (read by the reader already, or still waiting in the socket):
    // it speaks something other than the DVR protocol.
    bool PeerSpokeOtherwise() const;
    // The errno of the reader's failed receive on this connection (0: none).
    int ReadError() const { return m_nReadError.load(); }

  private:
    // What the reader does after one step of its loop.
    enum class ReadStep { Go, Stop, Fail };
    // Bytes held in the receive buffer: [start, filled) is not consumed yet.
    struct ReadState {
        uint8_t* buffer = nullptr;
        size_t capacity = 0;
        size_t filled = 0;
        size_t start = 0;
        uint64_t otherMark = 0;  // the sink's mark when the other buffer was left
    };

    void ReadLoop();
    // Each blocks without a time limit; false when the stop was asked for meanwhile.
    bool WaitFrameReleased() const;
    // Blocks until StopReader.
    void WaitForStop() const;
    // Receives at most the buffer's free space, waiting for the first byte.
    ReadStep ReceiveMore(int fd, ReadState& state);
    // Hands out every whole frame in the buffer, one after the other.
    ReadStep DeliverFrames(ReadState& state);
    void DeliverFrame(const uint8_t* frame);
    // Once the free space behind the unconsumed bytes runs short, moves them to the
    // front of the other buffer and goes on there: the frames handed out of this one
    // stay in place for the sink until the reader comes back to it.
    ReadStep Compact(ReadState& state);
    void Report(const char* format, int value);

    std::unique_ptr<zelvo::ManualResetEvent> m_hFrameEvent;
    zelvo::MessageWindow* m_hNotifyWnd = nullptr;
    std::atomic<int> m_bConnected{0};
    std::atomic<int> m_hSocket{-1};
    char m_szLog[100] = {};
    std::atomic<int> m_bRun{0};
    std::thread m_hThread;
    std::unique_ptr<uint8_t[]> m_pBuffer;
    std::unique_ptr<uint8_t[]> m_pSpare;  // the reader alternates between the two
    int m_nBufferSize = 0;                // size of each (the capacity they were made with)
    int m_nCapacity = kControlLinkCapacity;
    // The header candidate being examined. The frame handed out is not kept: it travels
    // in its WM_DVR_FRAME (lParam).
    const uint8_t* m_pScan = nullptr;
    std::atomic<CBlockSink*> m_pSink{nullptr};
    // Signalled by StopReader, for a reader that waits for the stop after the peer's close.
    int m_wakeFd = -1;
    // The first bytes of the connection, for PeerSpokeOtherwise.
    mutable std::mutex m_csGreeting;
    uint8_t m_greeting[4] = {};
    size_t m_nGreeting = 0;
    std::atomic<int> m_nReadError{0};
};

class CDvrLink final {
  public:
    CDvrLink();
    ~CDvrLink();
    CDvrLink(const CDvrLink&) = delete;
    CDvrLink& operator=(const CDvrLink&) = delete;

    void Configure(zelvo::MessageWindow* notifyWnd, int capacity);
    // 0 when the attempt is under way or done, else the error (see TRWSocket::Connect).
    int Connect(const std::string& address, int port);
    // On a successful WM_DVR_CONNECTED: watch for close only and start the reader.
    // 0, or the error of the notification change (the reader is then not started).
    int Start(CBlockSink* sink);
    // Writes `length` into the frame's length field and sends it whole under the send
    // lock. Nothing happens for a null frame, length 0 or a link that is not started.
    int Send(uint8_t* frame, int length);
    int Send(dvr::Frame& frame) { return Send(frame.data(), static_cast<int>(frame.size())); }
    void Disconnect();

    bool IsStarted() const { return m_bStarted.load(); }
    TRWSocket& Socket() { return m_socket; }
    zelvo::ManualResetEvent* FrameEvent() const { return m_socket.FrameEvent(); }

  private:
    zelvo::MessageWindow* m_hNotifyWnd = nullptr;
    std::atomic<int> m_bStarted{0};
    std::mutex m_csSend;
    TRWSocket m_socket;
};

}  // namespace zelvo::ostrel
