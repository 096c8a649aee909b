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

namespace ostrel {

#define OSTREL_PROBE(member)         \
    template <class T>               \
    static auto& member(T& object) { \
        return object.member;        \
    }

class EngineProbe final {
  public:
    // CSessionParams.
    OSTREL_PROBE(m_timeStart)
    OSTREL_PROBE(m_timeEnd)
    OSTREL_PROBE(m_nDvrKind)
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

    // CCalendarModel.
    OSTREL_PROBE(m_dwDayMask)
    OSTREL_PROBE(m_rcHover)
};

#undef OSTREL_PROBE

}  // namespace ostrel
