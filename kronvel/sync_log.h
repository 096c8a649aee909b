#pragma once
// Where Kronvel.Client's lines about its synchronisations go, and the limit on lines
// that repeat: a peer that floods the client (a stream of empty messages, say) must not
// wash the rotated log out. Each distinct line is written at most kBurst times a minute;
// the others are counted, and the count is written with the next one let through or
// when the log is flushed.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace zelvo {
class ScriboLibrary;
}

namespace zelvo::kronvel {

class SyncLog {
  public:
    virtual ~SyncLog() = default;
    // One line at a suite level (zelvo::kLogNotice, kLogFailure, kLogTrace); any thread.
    virtual void Write(int level, const std::string& text) = 0;
};

// The logging library, module "Kronvel.Client"; nothing is written without one.
class ScriboSyncLog final : public SyncLog {
  public:
    explicit ScriboSyncLog(zelvo::ScriboLibrary* library) : m_library(library) {}
    void Write(int level, const std::string& text) override;

  private:
    zelvo::ScriboLibrary* m_library;
};

class ThrottledLog final : public SyncLog {
  public:
    using SteadyClock = std::chrono::steady_clock;
    static constexpr int kBurst = 3;
    static constexpr std::chrono::seconds kWindow{60};

    explicit ThrottledLog(SyncLog& out, std::function<SteadyClock::time_point()> now = {});
    // Flushes what is held back.
    ~ThrottledLog() override;
    ThrottledLog(const ThrottledLog&) = delete;
    ThrottledLog& operator=(const ThrottledLog&) = delete;

    void Write(int level, const std::string& text) override;
    // Writes one line for each line held back: how many times it was not written.
    void Flush();

  private:
    struct Seen {
        SteadyClock::time_point windowStart;
        int written = 0;
        long long held = 0;
    };
    using Key = std::pair<int, std::string>;
    void DropQuietLines(SteadyClock::time_point now);

    SyncLog& m_out;
    std::function<SteadyClock::time_point()> m_now;
    std::mutex m_mutex;
    std::map<Key, Seen> m_seen;
};

// The line that stands for `count` lines of `text` that were not written.
std::string HeldBackText(const std::string& text, long long count);

}  // namespace zelvo::kronvel
