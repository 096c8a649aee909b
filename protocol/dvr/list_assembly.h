#pragma once
// Putting a list reply together from its parts, as a DVR sends them: part 0 starts the
// list, each next part carries the next index and the same last index, the part whose
// index is the last one completes it. A DVR that breaks this order (a part out of
// sequence, a changing last index, a list that starts again and again without ever
// ending) is refused, so that a hostile or broken peer can neither grow the list
// without bound nor keep the receiver waiting for an end that never comes.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ostrel {

// How many times in a row a list may start again at part 0 before it is completed. A
// well-behaved DVR starts a list once per request.
inline constexpr int kListRestartLimit = 8;

enum class ListPartResult {
    InProgress,  // the part was added; more parts follow
    Complete,    // the part completed the list
    Refused,     // the list is refused (see Reason()) and emptied
    Ignored,     // no list is awaited: the list was completed or refused since the last
                 // request (Reset), so the part is dropped
};

class ListAssembly final {
  public:
    // Adds one part to `list`. A refused part empties `list`.
    template <typename T>
    ListPartResult Add(std::vector<T>& list, uint8_t partIndex, uint8_t lastPart,
                       const std::vector<T>& entries) {
        const ListPartResult result = Check(partIndex, lastPart);
        if (result == ListPartResult::Ignored) return result;
        if (result == ListPartResult::Refused) {
            list.clear();
            list.shrink_to_fit();
            return result;
        }
        if (partIndex == 0) list.clear();
        list.insert(list.end(), entries.begin(), entries.end());
        return result;
    }

    // Why the last refused part was refused.
    const std::string& Reason() const { return m_reason; }

    // A new request is about to be sent: its list is awaited from part 0.
    void Reset() {
        m_state = State::Awaiting;
        m_restarts = 0;
    }

  private:
    enum class State { Awaiting, InList, Closed };
    ListPartResult Check(uint8_t partIndex, uint8_t lastPart);
    ListPartResult Refuse(std::string reason) {
        m_reason = std::move(reason);
        m_state = State::Closed;
        return ListPartResult::Refused;
    }

    State m_state = State::Awaiting;
    int m_nextPart = 0;  // index of the part due next while in a list
    uint8_t m_lastPart = 0;
    int m_restarts = 0;  // part-0 starts of the list awaited
    std::string m_reason;
};

inline ListPartResult ListAssembly::Check(uint8_t partIndex, uint8_t lastPart) {
    if (m_state == State::Closed) return ListPartResult::Ignored;
    if (partIndex == 0) {
        if (m_state == State::InList && ++m_restarts > kListRestartLimit) {
            return Refuse("the list starts again and again without an end");
        }
    } else if (m_state != State::InList) {
        return Refuse("a list part without the start of its list");
    } else if (lastPart != m_lastPart) {
        return Refuse("the last part index changed within the list");
    } else if (partIndex != m_nextPart) {
        return Refuse("part " + std::to_string(partIndex) + " came where part " +
                      std::to_string(m_nextPart) + " was due");
    }
    if (partIndex > lastPart) {
        return Refuse("part " + std::to_string(partIndex) + " lies beyond the last part " +
                      std::to_string(lastPart));
    }
    if (partIndex == lastPart) {
        m_state = State::Closed;
        return ListPartResult::Complete;
    }
    m_state = State::InList;
    m_lastPart = lastPart;
    m_nextPart = partIndex + 1;
    return ListPartResult::InProgress;
}

}  // namespace ostrel
