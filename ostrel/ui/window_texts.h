#pragma once
// The main window's texts of the engine's events and questions: the progress line, the
// transfer list's states and every message box, in the words of the language file (or
// their built-in defaults).

#include <string>

#include "engine_events.h"
#include "engine_questions.h"
#include "lang_texts.h"

namespace zelvo::ostrel {

// Caption of the plain message boxes (the boxes of the language file have none).
inline constexpr char kApplicationCaption[] = "Ostrel";
inline constexpr char kNoServerInfoText[] = "don't Get pServerInfo";
inline constexpr char kControlConnectionErrorText[] = "Control Connection error!, retry Connection";
inline constexpr char kNoRecordedInfoText[] = "There is no recorded Info.";

// Text 1017 of a requested file: "File - <day %Y_%m_%d>-<HH_MM_SS>.avi".
std::string FileText(const FileRequested& file);
// Text 1013: "%3.2f %%" of the position in the file's whole blocks ("" on a reset).
std::string PercentText(const Progress& progress);
// Text 1031: "<KB>/<KB> KB - (<files done>/<job files>)"; the running file counts as done.
std::string CounterText(const Progress& progress);
// The state column's text of a row state (any state beyond 0..2 is "Canceled").
std::string StateText(int state, const CLangTexts& texts);

// A message box: its text, caption and MB_* flags.
struct BoxText {
    std::string text;
    std::string caption;
    int flags = 0;
    bool shown = true;  // false: the window answers without a box
};
BoxText BoxOf(const Question& question, const CLangTexts& texts);

}  // namespace zelvo::ostrel
