#pragma once
// What the engine tells its front ends, as it happens: one small struct per event, all
// sent on the engine's (user-interface) thread in the order the engine acts. A window
// draws its controls from them, ostrel-backup prints its lines; every end carries one
// EndCause.

#include <cstdint>
#include <ctime>
#include <string>
#include <variant>
#include <vector>

#include "civil_date.h"
#include "end_cause.h"

namespace zelvo::ostrel {

// One control's usability in an engine state.
enum class Usable { Off, On, Unchanged };

// A row of the state table: what each control may do.
struct ControlStates {
    int state = 0;  // the engine state 100..106 in force
    Usable serverTree = Usable::Unchanged;
    Usable calendarWindow = Usable::Unchanged;
    Usable channelTree = Usable::Unchanged;
    Usable transfer = Usable::Unchanged;
    Usable stop = Usable::Unchanged;
    Usable option = Usable::Unchanged;
    Usable searchModeList = Usable::Unchanged;
};

// The engine entered `usable.state` (100..106) and applies that row of the state table.
struct StateChanged {
    ControlStates usable;
};
// A few controls changed within the state in force (a day was picked, the calendar was
// unlocked after the login).
struct ControlsChanged {
    ControlStates usable;
};

// The DVR answered the login: the session stands.
struct SessionStarted {
    std::string dvrName;
    std::string host;
    int port = 0;  // the control port; the data port is port + 2
    int channelCount = 0;
    int dvrKind = 0;
};
// The session ended: closed on request (StoppedByUser) or by what failed.
struct SessionEnded {
    EndCause cause;
};

// The channels of a day are being searched.
struct SearchStarted {
    CivilDate day;
};
// The search of a day ended. `days`: days of the day list with recordings of the search
// mode; `filesFound`: file items in the channel tree; `filesTicked`: those ticked (the
// span of the command line on its day and channel).
struct SearchEnded {
    EndCause cause;
    CivilDate day;
    int days = 0;
    int filesFound = 0;
    int filesTicked = 0;
};

// One file of a transfer job. The DVR names a file's size only when it is asked for it.
struct JobFile {
    int row = 0;                     // its row of the transfer list
    int channel = 0;                 // numbered from 1
    int fileIndex = 0;               // its place in the DVR's file list of the channel and day
    std::string name;                // "HH_MM_SS" of its start
    std::string fileName;            // "<day>-<HH_MM_SS>-<CC>.avi" of its target
    std::time_t recordingStart = 0;  // 0 when the file list of its channel is not held
    uint32_t duration = 0;           // seconds
};
struct JobStarted {
    std::vector<JobFile> files;
};
// Every file of the job has ended (files that never started end with the job's cause).
struct JobEnded {
    EndCause cause;
    int completed = 0;
    int existed = 0;
    int canceled = 0;
    int64_t bytes = 0;  // of the files completed or found existing
};

// The DVR is asked for the job's file in `row`.
struct FileRequested {
    int row = 0;
    std::string dvrName;
    int channel = 0;
    CivilDate day;
    std::string name;  // "HH_MM_SS" of its start
};
// The DVR named the file's size and its blocks go into `targetPath` + ".tmp", after the
// `resumedBytes` kept there by an earlier transfer.
struct FileStarted {
    int row = 0;
    std::string dvrName;
    int channel = 0;
    std::string targetPath;
    int64_t size = 0;
    int64_t resumedBytes = 0;
};
// Progress of the running file. `position` is the number of the block expected next and
// `range` the file's whole blocks (a progress bar's figures; 0 and the last range on a
// reset). The bytes are those on disk.
struct Progress {
    bool reset = false;
    int64_t position = 0;
    int64_t range = 0;
    uint16_t blockSize = 0;
    int64_t fileBytes = 0;
    int64_t fileSize = 0;
    int64_t jobBytes = 0;  // of the job's files that ended, and of this one
    int filesCompleted = 0;
    int jobFiles = 0;  // files in the job; a cancel lowers it
};

enum class FileOutcome {
    Completed,  // the ".avi" was written
    Existed,    // the ".avi" was there already; nothing was transferred
    Canceled,   // declined, failed, stopped or cancelled: see the cause
};
struct FileEnded {
    int row = 0;
    FileOutcome outcome = FileOutcome::Canceled;
    EndCause cause;
    std::string targetPath;  // the ".avi" (empty when the file never got one)
    std::string fileName;    // "<day>-<HH_MM_SS>-<CC>.avi"
    int64_t size = 0;        // bytes of the ".avi" (completed or existed)
    std::string sha256;      // of a completed file, when digests are on and it could be made
};

using EngineEvent = std::variant<StateChanged, ControlsChanged, SessionStarted, SessionEnded,
                                 SearchStarted, SearchEnded, JobStarted, JobEnded, FileRequested,
                                 FileStarted, Progress, FileEnded>;

}  // namespace zelvo::ostrel
