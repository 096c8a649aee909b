#pragma once
// Every Harbex dialog can be found by a second start of the program: it registers a
// message endpoint under the program's name, and comes to the front when asked.

#include <memory>

#include "zelvo/message_endpoint.h"

class QWidget;

namespace harbex {

inline constexpr const char* kProgramName = "Harbex";
inline constexpr const char* kDialogClass = "#32770";

// Registers `dialog` (whose messages go to `window`) under the title "Harbex". Null
// when the endpoint could not be registered; the dialog then works without it.
std::unique_ptr<zelvo::MessageEndpoint> RegisterProgramWindow(QWidget* dialog,
                                                              zelvo::MessageWindow* window);

}  // namespace harbex
