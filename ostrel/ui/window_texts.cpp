/*
 * Builds the texts that the window shows for files, progress, transfer states and questions. The
 * functions keep no state and depend only on their arguments, so the same input gives the same
 * text. State names and part of the messages come from the language file through CLangTexts; the
 * progress line and the remaining messages have fixed wording. BoxOf also picks the buttons and
 * icon, and decides whether a box appears at all.
 */
#include "window_texts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "transfer_queue.h"
#include "zelvo/message_box_codes.h"

namespace zelvo::ostrel {

// The extension is added here, so file.name has to come without it.
std::string FileText(const FileRequested& file) {
    return "File - " + DateText(file.day, '_') + "-" + file.name + ".avi";
}

// A reset gives an empty text. A range of 0 counts as 100 %, which also avoids dividing by zero.
// Position 1 of 3 gives "33.33 %", and 5 of 4 is cut from 125 to "100.00 %".
std::string PercentText(const Progress& progress) {
    if (progress.reset) return {};
    double percent = progress.range > 0 ? static_cast<double>(progress.position) /
                                              static_cast<double>(progress.range) * 100.0
                                        : 100.0;
    percent = std::min(percent, 100.0);
    char text[32];
    std::snprintf(text, sizeof text, "%3.2f %%", percent);
    return text;
}

std::string CounterText(const Progress& progress) {
    // The figure counts whole blocks up to the next one; the last block is shorter, and
    // the counter never claims more than the file has.
    const int64_t shown =
        std::min<int64_t>(int64_t{progress.blockSize} * progress.position, progress.fileSize);
    // With blocks of 65536 bytes, position 3 and a file of 150000 bytes, the product 196608 is cut
    // to 150000 and both figures show 146 KB. Division drops the remainder, so a file below 1024
    // bytes shows 0/0 KB. The file number is the completed files plus the one under way; a reset
    // does not add that one.
    char text[128];
    std::snprintf(text, sizeof text, "%lld/%lld KB - (%d/%d)", static_cast<long long>(shown / 1024),
                  static_cast<long long>(progress.fileSize / 1024),
                  progress.filesCompleted + (progress.reset ? 0 : 1), progress.jobFiles);
    return text;
}

std::string StateText(int state, const CLangTexts& texts) {
    // The state serves as an index into kTransferStateTexts, so that table must follow the order
    // of the state numbers. Values outside the range show the canceled text instead of reading
    // past the table.
    const int index = state >= FTP_WAITING && state <= FTP_COMPLETED ? state : FTP_CANCELED;
    return texts.Text(kSectionListbox, kTransferStateTexts[index]);
}

// The two helpers separate the sources: message() looks up the language file and leaves the
// caption empty, plain() takes finished text under the application's caption.
BoxText BoxOf(const Question& question, const CLangTexts& texts) {
    const auto message = [&texts](const LangText& text, int flags) {
        return BoxText{texts.Text(kSectionMessage, text), std::string(), flags};
    };
    const auto plain = [](std::string text, int flags) {
        return BoxText{std::move(text), kApplicationCaption, flags};
    };
    switch (question.kind) {
        case QuestionKind::ResumePartial:
            return message(kMsgUncompletedFile, zelvo::MB_YESNOCANCEL);
        case QuestionKind::KeepPartialOnStop:
            return message(kMsgTransferNotCompleted, zelvo::MB_YESNOCANCEL);
        case QuestionKind::TakeFile:
            // No box for this kind; CWindowAdapter::Ask turns that into Yes.
            return {.shown = false};
        case QuestionKind::NoSelection:
            return message(kMsgNoSelection, zelvo::MB_OK);
        case QuestionKind::ConnectionFailed:
            return message(kMsgConnectionFailed, zelvo::MB_OK);
        case QuestionKind::NetworkDisconnected:
            return message(kMsgNetworkDisconnected, zelvo::MB_OK);
        case QuestionKind::ControlConnectionError:
            return plain(kControlConnectionErrorText, zelvo::MB_OK);
        case QuestionKind::NoRecordedInfo:
            return plain(kNoRecordedInfoText, zelvo::MB_OK);
        case QuestionKind::NoRecordInMode:
            return message(kMsgNoRecordInMode, zelvo::MB_OK);
        case QuestionKind::DifferentFileExists: {
            BoxText box = message(kMsgDifferentFileExists, zelvo::MB_OK);
            // The path follows the translated sentence on a line of its own, so translations need
            // no placeholder for it.
            box.text += "\n" + question.path;
            return box;
        }
        case QuestionKind::FolderOfAnotherRecord:
            // The detail is set directly behind the path and has to read as the rest of the
            // sentence.
            return plain("The folder " + question.path + " " + question.cause.detail,
                         zelvo::MB_OK | zelvo::MB_ICONERROR);
        case QuestionKind::WriteFailed:
            // cause.error must be an errno value, since strerror words the reason. Its buffer may
            // be reused by later calls, but the concatenation copies the text at once.
            return plain("Cannot write " + question.path + ": " +
                             std::strerror(question.cause.error) + ". The transfer has stopped.",
                         zelvo::MB_OK | zelvo::MB_ICONERROR);
        case QuestionKind::NoServerInfo:
            return plain(kNoServerInfoText, zelvo::MB_OK);
        case QuestionKind::BadSetting:
            return plain(question.detail, zelvo::MB_OK | (question.fatal ? zelvo::MB_ICONERROR
                                                                         : zelvo::MB_ICONWARNING));
    }
    // Reached only by a kind without a case above. Leaving out a default label lets compilers warn
    // when a new kind is not handled.
    return {.shown = false};
}

}  // namespace zelvo::ostrel
