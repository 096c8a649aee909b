#pragma once
// The tests' one way inside the engine: COstrelEngine, CSessionParams and CCalendarModel
// name EngineProbe their friend, and each function here hands a test the member of the
// same name, so that a test can set up a state that no operation reaches directly (a
// session half-way through a transfer, marks of a calendar) and read what the engine
// keeps to itself; the frames fuzzer starts from a logged-in session the same way.
// Programs reach the engine through its operations and accessors only.
//
// The functions are templates so that this header needs none of the engine's headers:
// the parameters' tests include it without the engine layer.

#include <utility>

namespace zelvo::ostrel {

// A macro's parameter names the member here, so it cannot be put in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define OSTREL_PROBE(member)         \
    template <class T>               \
    static auto& member(T& object) { \
        return object.member;        \
    }
#define OSTREL_PROBE_CALL(method)                          \
    template <class T, class... Args>                      \
    static auto method(T& object, Args&&... args) {        \
        return object.method(std::forward<Args>(args)...); \
    }
// NOLINTEND(bugprone-macro-parentheses)

class EngineProbe final {
  public:
    // CSessionParams.
    OSTREL_PROBE(m_timeStart)
    OSTREL_PROBE(m_timeEnd)
    OSTREL_PROBE(m_strServerName)

    // COstrelEngine.
    OSTREL_PROBE(m_bConnected)
    OSTREL_PROBE(m_bLoggedIn)
    OSTREL_PROBE(m_nChannelCount)
    OSTREL_PROBE(m_bWideMasks)
    OSTREL_PROBE(m_bAutoSelect)
    OSTREL_PROBE(m_listDays)
    OSTREL_PROBE(m_listFiles)
    OSTREL_PROBE(m_arrFileKeys)
    OSTREL_PROBE(m_nJobTotal)
    OSTREL_PROBE(m_nFileSize)
    OSTREL_PROBE(m_bScanRunning)
    OSTREL_PROBE(m_bRescanWanted)

    OSTREL_PROBE(m_nProgressPos)
    OSTREL_PROBE(m_dateSearchDay)
    OSTREL_PROBE(m_hChannelRoot)
    OSTREL_PROBE(m_arrFileChecked)
    OSTREL_PROBE(m_treeChannel)
    OSTREL_PROBE(m_calendar)

    // Operations of COstrelEngine that no front end calls.
    OSTREL_PROBE_CALL(BuildQueueFromSelection)
    OSTREL_PROBE_CALL(CancelSelectedRows)
    OSTREL_PROBE_CALL(FindChannelItem)
    OSTREL_PROBE_CALL(ShowProgress)

    // CCalendarModel.
    OSTREL_PROBE(m_dwDayMask)
    OSTREL_PROBE(m_rcHover)
};

#undef OSTREL_PROBE
#undef OSTREL_PROBE_CALL

}  // namespace zelvo::ostrel
