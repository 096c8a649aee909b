#pragma once
// A CDvrLink connected to a loopback peer that the test writes to, and a notify window
// that records what the link posts.

#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zelvo/test/sandbox.h>
#include <zelvo/window_message.h>

#include <memory>
#include <vector>

#include "dvr_link.h"

namespace zelvo::ostrel::test {

struct Posted {
    uint32_t msg;
    zelvo::WPARAM wParam;
    zelvo::LPARAM lParam;
    std::vector<uint8_t> frame;  // copy of the frame of WM_DVR_FRAME
};

class RecordingSink final : public CBlockSink {
  public:
    void WriteBlock(const uint8_t* frame) override {
        blocks.emplace_back(frame, frame + dvr::FrameLength(frame));
    }
    std::vector<std::vector<uint8_t>> blocks;  // written on the reader thread; read after a wait
};

class LinkFixture : public zelvo::test::SandboxedTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Connects the link (capacity given) to the peer and starts it with `sink`.
    void ConnectAndStart(int capacity, CBlockSink* sink);
    // A sink that lives as long as the test's link: the reader calls it until it stops.
    template <class Sink>
    Sink& MakeSink() {
        auto sink = std::make_unique<Sink>();
        Sink& held = *sink;
        m_sink = std::move(sink);
        return held;
    }
    void PeerWrite(const std::vector<uint8_t>& bytes);
    void PeerWrite(const uint8_t* data, size_t size);
    // Bytes that wait unread in the link's socket.
    int PendingInLink() const;
    size_t CountOf(uint32_t msg) const;
    std::vector<std::vector<uint8_t>> Frames() const;
    // Lets a held frame go.
    void Release();

    int m_listener = -1;
    int m_port = 0;
    int m_peer = -1;
    bool m_hold = false;  // do not signal the frame event while set
    zelvo::ManualResetEvent* m_held = nullptr;
    std::vector<Posted> m_posted;
    std::unique_ptr<zelvo::MessageWindow> m_window;
    std::unique_ptr<CBlockSink> m_sink;  // outlives m_link
    std::unique_ptr<CDvrLink> m_link;
};

}  // namespace zelvo::ostrel::test
