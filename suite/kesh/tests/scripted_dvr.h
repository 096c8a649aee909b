#pragma once
// Test helper: a DVR on loopback that answers with frames a test writes by hand, so
// that a test can send what no well-behaved DVR (nor the simulator) sends: days that do
// not exist, list counts beyond their limit, a DVR without channels. It serves one
// control and one data connection on P and P+2, from a thread of its own.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dvr_protocol.h"

namespace zelvo::kesh::test {

struct DvrScript {
    dvr::Frame loginReply;
    std::vector<dvr::Frame> dayList;  // the parts answering the day list request
    // The parts answering a file list request of (mode index, channel, day).
    std::function<std::vector<dvr::Frame>(int mode, int channel, const dvr::DvrDate&)> fileList;
    uint32_t fileSize = 20000;  // every file index is answered with a file of this size
};

class ScriptedDvr final {
  public:
    explicit ScriptedDvr(DvrScript script);
    ~ScriptedDvr();
    ScriptedDvr(const ScriptedDvr&) = delete;
    ScriptedDvr& operator=(const ScriptedDvr&) = delete;

    // The control port P (the data port is P+2); 0 when no port pair could be bound.
    int Port() const { return m_port; }
    // The file indexes asked for with DVR_TRANSFER sub 4, in order.
    std::vector<uint32_t> TransferredIndexes() const;
    // The channels whose file lists were asked for, in order.
    std::vector<int> ListedChannels() const;

    // The byte at `offset` of every file this DVR serves.
    static uint8_t FileByte(uint64_t offset) { return static_cast<uint8_t>(offset * 7 + 3); }

  private:
    void Serve();
    void Answer(int fd, const uint8_t* frame);

    DvrScript m_script;
    int m_listen[2] = {-1, -1};
    int m_stopFd = -1;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<uint32_t> m_transferred;
    std::vector<int> m_listed;
    std::thread m_thread;
};

}  // namespace zelvo::kesh::test
