#pragma once
// Putting a list reply together from its parts, as a DVR sends them: part 0 starts the
// list, every part's entries are appended in order, and the part whose index equals its
// own last-part index completes the list. The parts between need not count up one by
// one. What can never end is refused, so that a hostile or broken peer can neither grow
// the list without bound nor keep the receiver waiting for an end that never comes: more
// parts than one list can have, or a list that starts again and again without ending. A
// part that comes before any part 0 belongs to no list and is refused as well.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zelvo::dvr {

// How many times in a row a list may start again at part 0 before it is completed. A
// well-behaved DVR starts a list once per request.
inline constexpr int kListRestartLimit = 8;
// Parts of one list at most: its part indexes are one byte.
inline constexpr int kListPartLimit = 256;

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
    int m_parts = 0;     // parts of the list so far, while in a list
    int m_restarts = 0;  // part-0 starts of the list awaited
    std::string m_reason;
};

inline ListPartResult ListAssembly::Check(uint8_t partIndex, uint8_t lastPart) {
    if (m_state == State::Closed) return ListPartResult::Ignored;
    if (partIndex == 0) {
        if (m_state == State::InList && ++m_restarts > kListRestartLimit) {
            return Refuse("the list starts again and again without an end");
        }
        m_parts = 0;
    } else if (m_state != State::InList) {
        return Refuse("part " + std::to_string(partIndex) + " came before the start of its list");
    }
    if (++m_parts > kListPartLimit) {
        return Refuse("more than " + std::to_string(kListPartLimit) +
                      " parts without the last one");
    }
    if (partIndex == lastPart) {
        m_state = State::Closed;
        return ListPartResult::Complete;
    }
    m_state = State::InList;
    return ListPartResult::InProgress;
}

}  // namespace zelvo::dvr
