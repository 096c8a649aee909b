#pragma once
// The set-up view that the library shows inside the caller's window: what the DVR
// reported at login (kind, version, channel count), how the connection went (with the
// reason of a failure), and a button that ends the set-up. The session decides what the
// view says; how it is drawn lives apart (setup_view_widget.cpp), so that the session
// and its texts need no widgets.

#include <cstdint>
#include <functional>
#include <string>

namespace zelvo::kesh {

// What the DVR said about itself at login.
struct DvrIdentity {
    uint16_t replyType = 0;
    uint16_t channels = 0;
    uint32_t version = 0;
};

class SetupView {
  public:
    // Shows `text`; from any thread (it is queued to the window's thread).
    virtual void Show(const std::string& text) = 0;
    // Removes the view from its window: at once on the window's thread, else as soon as
    // that thread runs.
    virtual void Release() = 0;

  protected:
    ~SetupView() = default;
};

// Makes a view inside `window` (the caller's QWidget*, on its thread); `onEnd` runs on
// the window's thread when the user ends the set-up. Null when `window` is no widget.
using SetupViewFactory = SetupView* (*)(void* window, std::function<void()> onEnd);
// The views this build of the library can make; null when it has none (no widgets).
SetupViewFactory WindowSetupViews();

// The texts of the view.
std::string SetupConnectingText(const std::string& address, int port);
std::string SetupDvrText(const DvrIdentity& identity);
std::string SetupFailedText(const std::string& what, const std::string& reason);
std::string SetupEndedText();

// "DVR (login reply 105)" or "VADA (login reply 2)".
std::string DvrKindText(uint16_t replyType);
// "3.1.0.1 (0x03010001)".
std::string VersionText(uint32_t version);

}  // namespace zelvo::kesh
