/*
 * Puts one EndCause into three forms: a line for people, a JSON object for programs and an exit
 * status. CauseLine picks the sentence by kind and fills it through the small helpers above it.
 * CauseJson copies the fields that are set and adds CauseLine's text as "message", so a rewording
 * there changes the JSON too. ExitStatusOf looks at the kind and at whether a transfer had
 * started, not at the texts.
 */
#include "cause_text.h"

#include <cstring>

#include "exit_status.h"

namespace zelvo::ostrel::cli {
namespace {

// An empty host is spelled out, so port 6802 without a host or link reads "(no address):6802".
std::string Where(const EndCause& cause) {
    std::string where = (cause.host.empty() ? std::string("(no address)") : cause.host) + ":" +
                        std::to_string(cause.port);
    if (cause.link != Link::None) where += std::string(" (") + LinkName(cause.link) + " link)";
    return where;
}

// strerror may return a buffer that a later call overwrites, so the text is copied into a string
// at once.
std::string ErrorText(int error) {
    return std::strerror(error);
}

// "(block N of PATH)" of a block fault.
std::string BlockWhere(const EndCause& cause) {
    return " (block " + std::to_string(cause.block) + " of " + cause.path + ")";
}

}  // namespace

// What cause.detail holds depends on the kind: a user name, a noun or the rest of a sentence. Code
// that fills an EndCause must fit its detail to the wording of its case here.
std::string CauseLine(const EndCause& cause) {
    switch (cause.kind) {
        case EndKind::None:
            return "done";
        case EndKind::ConnectRefused:
        case EndKind::NoRoute:
        case EndKind::ConnectFailed:
            return "cannot connect to " + Where(cause) + ": " + ErrorText(cause.error);
        case EndKind::ConnectTimedOut:
            return "cannot connect to " + Where(cause) + ": no answer (" +
                   (cause.detail.empty() ? ErrorText(cause.error) : cause.detail) + ")";
        case EndKind::UnknownHost:
            return "cannot connect to " + Where(cause) + ": unknown host";
        case EndKind::LinkLost:
            // Error 0 stands for a close without a system error; strerror(0) would describe
            // success instead.
            return "the link to " + Where(cause) + " was lost: " +
                   (cause.error == 0 ? "the DVR closed it" : ErrorText(cause.error));
        case EndKind::NotADvr:
            return Where(cause) + " is not a DVR: the peer speaks another protocol";
        case EndKind::LoginRefused:
            return Where(cause) + " did not accept the login of user \"" + cause.detail +
                   "\" (no reply within 10 seconds)";
        case EndKind::ListRefused:
            return "the DVR at " + Where(cause) + " sent a broken " + cause.detail;
        case EndKind::NoSuchFile:
            return "the DVR at " + Where(cause) + " has no such file";
        case EndKind::BlocksWrongLength:
            return "the DVR at " + Where(cause) + " kept sending blocks of the wrong length" +
                   BlockWhere(cause);
        case EndKind::BlocksEmpty:
            return "the DVR at " + Where(cause) + " kept sending empty blocks" + BlockWhere(cause);
        case EndKind::BlocksWrongNumber:
            return "the DVR at " + Where(cause) + " kept sending blocks with the wrong number" +
                   BlockWhere(cause);
        case EndKind::DvrSilent:
            // A detail here is the predicate of the sentence and replaces the block text, so the
            // block number is then not in the line.
            if (!cause.detail.empty()) return "the DVR at " + Where(cause) + " " + cause.detail;
            return "the DVR at " + Where(cause) + " sent no block" + BlockWhere(cause);
        case EndKind::WriteFailed:
            return "cannot write " + cause.path + ": " + ErrorText(cause.error);
        case EndKind::BadFileInfo:
            return "the DVR at " + Where(cause) + " gave the file no valid start time (" +
                   cause.detail + "); it is not saved";
        case EndKind::NameTaken:
            return "a different file of that name exists: " + cause.path;
        case EndKind::FolderOfAnotherRecord:
            return "the folder " + cause.path + " " + cause.detail;
        case EndKind::Existed:
            return "exists already: " + cause.path;
        case EndKind::Declined: {
            // An empty detail with path a.avi gives "declined: a.avi"; with both empty the line is
            // just "declined".
            const std::string what = cause.detail.empty() ? "declined" : cause.detail;
            return cause.path.empty() ? what : what + ": " + cause.path;
        }
        case EndKind::StoppedByUser:
            return cause.detail.empty() ? "stopped" : cause.detail;
    }
    return "done";
}

// Empty or zero fields are left out instead of being written as "" or 0, so a reader must accept
// missing keys. "kind" and "message" are there for every cause.
QJsonObject CauseJson(const EndCause& cause) {
    QJsonObject object{{"kind", EndKindName(cause.kind)}};
    if (cause.link != Link::None) object.insert("link", LinkName(cause.link));
    if (!cause.host.empty()) object.insert("host", QString::fromStdString(cause.host));
    if (cause.port != 0) object.insert("port", cause.port);
    if (cause.error != 0) {
        object.insert("errno", cause.error);
        object.insert("error", QString::fromStdString(ErrorText(cause.error)));
    }
    if (!cause.path.empty()) object.insert("path", QString::fromStdString(cause.path));
    // The cast selects QJsonValue's double constructor, as some integer types, such as unsigned
    // int, match several constructors equally well. A double holds whole numbers exactly up to
    // 2^53.
    if (cause.block != 0) object.insert("block", static_cast<double>(cause.block));
    if (!cause.detail.empty()) object.insert("detail", QString::fromStdString(cause.detail));
    object.insert("message", QString::fromStdString(CauseLine(cause)));
    return object;
}

int ExitStatusOf(const EndCause& cause, bool transferStarted) {
    switch (cause.kind) {
        case EndKind::None:
        // A file that is there already counts as success, so repeating a finished backup does not
        // end in a failure status.
        case EndKind::Existed:
            return EXIT_ALL_DONE;
        case EndKind::ConnectRefused:
        case EndKind::ConnectTimedOut:
        case EndKind::NoRoute:
        case EndKind::UnknownHost:
        case EndKind::ConnectFailed:
            return EXIT_NO_DVR;
        case EndKind::LinkLost:
        case EndKind::DvrSilent:
            return transferStarted ? EXIT_NOT_ALL_DONE : EXIT_NO_DVR;
        case EndKind::NotADvr:
            return EXIT_NOT_A_DVR;
        case EndKind::LoginRefused:
            return EXIT_LOGIN_REFUSED;
        // A kind without a case of its own ends here, among them the block faults, WriteFailed and
        // StoppedByUser. A new EndKind gets this status until it is given a case.
        default:
            return EXIT_NOT_ALL_DONE;
    }
}

}  // namespace zelvo::ostrel::cli
