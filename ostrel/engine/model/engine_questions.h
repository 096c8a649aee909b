#pragma once
// What the engine asks its front ends and waits for: a typed question with a typed
// answer. A window shows its message box for each (notices have the one answer Ok); a
// headless front end answers from its options.

#include <cstdint>
#include <string>

#include "end_cause.h"

namespace zelvo::ostrel {

enum class Answer { Ok, Yes, No, Cancel };

enum class QuestionKind {
    // Yes: resume the kept ".tmp" file (`path`), No: start it again, Cancel: skip the file.
    ResumePartial,
    // The user stops the running file. Yes: keep its ".tmp" for later, No: delete it,
    // Cancel: the transfer goes on.
    KeepPartialOnStop,
    // The DVR named the `size` of the file for `path`. Yes takes it, No declines it
    // (nothing is written). A window takes every file without asking.
    TakeFile,
    // Notices, answered Ok.
    NoSelection,             // TRANSFER with nothing ticked
    ConnectionFailed,        // the data link did not connect (cause)
    NetworkDisconnected,     // a link closed (cause)
    ControlConnectionError,  // no login within the wait (cause)
    NoRecordedInfo,          // the day list is empty
    NoRecordInMode,          // the day list has no day of the search mode
    DifferentFileExists,     // another file has the target's name (`path`)
    FolderOfAnotherRecord,   // the DVR's folder (`path`) holds another record's files (cause)
    WriteFailed,             // a block could not be written; the job stops (cause)
    NoServerInfo,            // the store has no DVR of the command line's `serverId`
    // A value of the settings file cannot be used (`detail` names the file, section, key
    // and value); `fatal`: the session cannot start with it, else a default is used.
    BadSetting,
};

struct Question {
    QuestionKind kind = QuestionKind::NoSelection;
    std::string path;
    int64_t size = 0;
    int serverId = 0;
    std::string detail;
    bool fatal = false;
    EndCause cause;
};

}  // namespace zelvo::ostrel
