#include "sync_log.h"

#include <vector>

#include "zelvo/scribo_library.h"
#include "zelvo/text_convert.h"

namespace zelvo::kronvel {
namespace {

const wchar_t* const kModule = L"Kronvel.Client";

// Past this many distinct lines, those whose minute is over and that hold nothing back
// are forgotten: outcome lines carry numbers, so over months they would pile up.
constexpr size_t kRememberedLines = 64;

}  // namespace

void ScriboSyncLog::Write(int level, const std::string& text) {
    if (m_library) m_library->LogEx(kModule, level, L"%ls", zelvo::Utf8ToWide(text).c_str());
}

std::string HeldBackText(const std::string& text, long long count) {
    return text + " [" + std::to_string(count) + " more like this not logged]";
}

ThrottledLog::ThrottledLog(SyncLog& out, std::function<SteadyClock::time_point()> now)
    : m_out(out), m_now(now ? std::move(now) : [] { return SteadyClock::now(); }) {}

ThrottledLog::~ThrottledLog() {
    Flush();
}

void ThrottledLog::Write(int level, const std::string& text) {
    std::string line;
    {
        std::lock_guard lock(m_mutex);
        const SteadyClock::time_point now = m_now();
        if (m_seen.size() > kRememberedLines) DropQuietLines(now);
        const auto [it, added] = m_seen.try_emplace(Key(level, text), Seen{now});
        Seen& seen = it->second;
        long long heldBefore = 0;
        if (!added && now - seen.windowStart >= kWindow) {
            heldBefore = seen.held;
            seen = Seen{now};
        }
        if (seen.written >= kBurst) {
            ++seen.held;
            return;
        }
        ++seen.written;
        line = heldBefore > 0 ? HeldBackText(text, heldBefore) : text;
    }
    // Outside the lock: the library may take its time, and other threads log too.
    m_out.Write(level, line);
}

void ThrottledLog::Flush() {
    std::vector<std::pair<int, std::string>> lines;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [key, seen] : m_seen) {
            if (seen.held == 0) continue;
            lines.emplace_back(key.first, HeldBackText(key.second, seen.held));
            seen.held = 0;
        }
    }
    for (const auto& [level, line] : lines) m_out.Write(level, line);
}

void ThrottledLog::DropQuietLines(SteadyClock::time_point now) {
    for (auto it = m_seen.begin(); it != m_seen.end();) {
        const bool over = now - it->second.windowStart >= kWindow;
        it = over && it->second.held == 0 ? m_seen.erase(it) : std::next(it);
    }
}

}  // namespace zelvo::kronvel
