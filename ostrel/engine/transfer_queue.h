#pragma once
// The transfer job's queue of files and the record that the queue and the transfer
// list share.

#include <cstddef>
#include <deque>
#include <stdexcept>

namespace zelvo::ostrel {

enum FtpState : int {
    FTP_WAITING = 0,
    FTP_TRANSMITTING = 1,
    FTP_COMPLETED = 2,
    FTP_CANCELED = 3,
};

// One file of a transfer job, as queued and as shown in the transfer list.
struct _tagFtp_Param {
    char szServerName[256];  // DVR name
    char szFileName[64];     // start time of the file, "%H_%M_%S"
    int nChannel;            // 1-based channel number
    int nFileIndex;          // position in the DVR's file list of its channel and day
    int nState;              // FtpState
};

// First-in first-out queue of whole values. Popping an empty queue is a programming
// error of the caller and throws ReadEmptyQueue (the one exception of the program).
template <typename T>
class Queue final {
  public:
    class ReadEmptyQueue final : public std::exception {
      public:
        const char* what() const noexcept override { return "read empty queue"; }
    };

    void push(const T& value) { m_items.push_back(value); }
    T pop() {
        if (m_items.empty()) throw ReadEmptyQueue();
        T value = m_items.front();
        m_items.pop_front();
        return value;
    }
    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    void clear() { m_items.clear(); }

  private:
    std::deque<T> m_items;
};

}  // namespace zelvo::ostrel
