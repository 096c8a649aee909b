// The main window's texts of the engine's events and questions, whole, with the
// built-in texts of an absent language file.

#include "window_texts.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "transfer_queue.h"
#include "zelvo/message_box_codes.h"

namespace zelvo::ostrel {
namespace {

// Each row gives the engine's progress figures and the two texts they must yield. With 16384-byte
// blocks, position 2 of a 200000-byte file is 2 of 12 whole blocks, or 16.67 %, and 2 * 16 = 32 KB
// of 200000 / 1024 = 195 KB. Outside a reset the file in progress is counted too, so 0 completed
// files read as (1/1).
TEST(WindowTextsTest, ProgressLineOfFilesOfAnySize) {
    struct Case {
        int64_t fileSize;
        int64_t position;  // the next block
        bool reset;
        int completed;
        const char* percent;
        const char* counter;
    };
    const Case cases[] = {
        // 3 GiB: 196608 blocks, beyond 16 bits.
        {int64_t{3} << 30, 150000, false, 0, "76.29 %", "2400000/3145728 KB - (1/1)"},
        {200000, 2, false, 0, "16.67 %", "32/195 KB - (1/1)"},
        {200000, 12, false, 0, "100.00 %", "192/195 KB - (1/1)"},
        // The short last block is next: the counter never passes the file's size.
        {200000, 13, false, 0, "100.00 %", "195/195 KB - (1/1)"},
        {16384, 1, false, 0, "100.00 %", "16/16 KB - (1/1)"},
        // Smaller than a block: the whole file at once.
        {1000, 1, false, 0, "100.00 %", "0/0 KB - (1/1)"},
        // A reset counts the files done without the one that ended.
        {0, 0, true, 1, "", "0/0 KB - (1/1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter);
        // The range is the number of whole blocks, rounded down: 200000 / 16384 gives 12, so
        // position 13 lies past it and the percentage has to stop at 100. For 1000 bytes the range
        // is 0, which must not end in a division by zero.
        Progress p{.reset = c.reset,
                   .position = c.position,
                   .range = c.fileSize / 16384,
                   .blockSize = 16384,
                   .fileSize = c.fileSize,
                   .filesCompleted = c.completed,
                   .jobFiles = 1};
        EXPECT_EQ(PercentText(p), c.percent);
        EXPECT_EQ(CounterText(p), c.counter);
    }
    // Month and day are padded to two digits, so that 2026, 1, 5 becomes 2026_01_05.
    EXPECT_EQ(FileText({.day = {2026, 1, 5}, .name = "09_00_00"}),
              "File - 2026_01_05-09_00_00.avi");
}

TEST(WindowTextsTest, EveryQuestionHasItsBox) {
    // No file lies at this path, so the expected strings below are the built-in ones.
    const CLangTexts none("/nonexistent/RBresource.ini");
    struct Case {
        Question question;
        const char* text;
        const char* caption;
        int flags;
    };
    // Each question sets just the fields its text needs. A path goes into the text unchanged, and
    // ENOSPC must appear as the system's wording for that error.
    const Case cases[] = {
        {{.kind = QuestionKind::ResumePartial, .path = "/b/x.avi.tmp"},
         "Uncompleted file exist. Continue this?",
         "",
         zelvo::MB_YESNOCANCEL},
        {{.kind = QuestionKind::KeepPartialOnStop},
         "File transport is not completed. Continue this later?",
         "",
         zelvo::MB_YESNOCANCEL},
        {{.kind = QuestionKind::NoSelection}, "A selection file does not exist.", "", zelvo::MB_OK},
        {{.kind = QuestionKind::ConnectionFailed},
         "Connection failed! - No response",
         "",
         zelvo::MB_OK},
        {{.kind = QuestionKind::NetworkDisconnected}, "Network is disconnected", "", zelvo::MB_OK},
        {{.kind = QuestionKind::NoRecordInMode},
         "A record information does not exist in current Search_Mode.",
         "",
         zelvo::MB_OK},
        {{.kind = QuestionKind::ControlConnectionError},
         "Control Connection error!, retry Connection",
         "Ostrel",
         zelvo::MB_OK},
        {{.kind = QuestionKind::NoRecordedInfo},
         "There is no recorded Info.",
         "Ostrel",
         zelvo::MB_OK},
        {{.kind = QuestionKind::NoServerInfo, .serverId = 9},
         "don't Get pServerInfo",
         "Ostrel",
         zelvo::MB_OK},
        {{.kind = QuestionKind::DifferentFileExists, .path = "/b/x.avi"},
         "A different file of that name exists.\n/b/x.avi",
         "",
         zelvo::MB_OK},
        {{.kind = QuestionKind::WriteFailed,
          .path = "/b/x.avi.tmp",
          .cause = {.kind = EndKind::WriteFailed, .error = ENOSPC, .path = "/b/x.avi.tmp"}},
         "Cannot write /b/x.avi.tmp: No space left on device. The transfer has stopped.",
         "Ostrel",
         zelvo::MB_OK | zelvo::MB_ICONERROR},
    };
    for (const Case& c : cases) {
        // The expected text names the failing row, since the expectations do not stop the loop.
        SCOPED_TRACE(c.text);
        const BoxText box = BoxOf(c.question, none);
        EXPECT_TRUE(box.shown);
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.caption, c.caption);
        EXPECT_EQ(box.flags, c.flags);
    }
    // The window takes every file the DVR offers without asking.
    EXPECT_FALSE(BoxOf({.kind = QuestionKind::TakeFile, .size = 5}, none).shown);
    // The index is the state's number; states 3 and 4 share one text.
    const char* states[] = {"Waiting", "Transmitting", "Completed", "Canceled", "Canceled"};
    for (int state = 0; state < 5; ++state) EXPECT_EQ(StateText(state, none), states[state]);
}

}  // namespace
}  // namespace zelvo::ostrel
