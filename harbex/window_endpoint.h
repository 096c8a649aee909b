#pragma once
// Every Harbex dialog can be found by a second start of the program: it registers a
// message endpoint under the program's name, and comes to the front when asked.

#include <cstdint>
#include <functional>
#include <memory>

#include "zelvo/message_endpoint.h"

class QWidget;

namespace zelvo::harbex {

inline constexpr const char* kProgramName = "Harbex";
inline constexpr const char* kDialogClass = "#32770";

// The messages that other programs may post or send to a dialog; the rest (such as the
// library's notifications that a dialog forwards to itself) are dropped.
using OutsideMessages = std::function<bool(uint32_t msg)>;

// Registers `dialog` (whose messages go to `window`) under the title "Harbex". Null
// when the endpoint could not be registered; the dialog then works without it.
std::unique_ptr<zelvo::MessageEndpoint> RegisterProgramWindow(QWidget* dialog,
                                                              zelvo::MessageWindow* window,
                                                              OutsideMessages accept);

}  // namespace zelvo::harbex
