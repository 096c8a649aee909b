/*
 * Writes and reads share one mutex, so a test may look at the log while another thread is still
 * writing. At and All filter or join the copy that Lines hands out, and take no lock themselves.
 */
#pragma once
// A SyncLog that keeps every line, for tests that check what the client logs.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "sync_log.h"

namespace zelvo::kronvel::testing {

class RecordingLog final : public SyncLog {
  public:
    using Line = std::pair<int, std::string>;  // level, text

    void Write(int level, const std::string& text) override {
        std::lock_guard lock(m_mutex);
        m_lines.emplace_back(level, text);
    }
    std::vector<Line> Lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    // The lines at `level`.
    std::vector<std::string> At(int level) const {
        std::vector<std::string> texts;
        // The copy returned by Lines lives until the loop ends.
        for (const auto& [at, text] : Lines()) {
            if (at == level) texts.push_back(text);
        }
        return texts;
    }
    std::string All() const {
        std::string all;
        for (const auto& [level, text] : Lines()) {
            all += std::to_string(level) + " " + text + "\n";
        }
        return all;
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }

  private:
    // Not recursive: code that holds it must not call Lines, At or All.
    mutable std::mutex m_mutex;
    std::vector<Line> m_lines;
};

}  // namespace zelvo::kronvel::testing
