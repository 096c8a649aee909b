#pragma once
// The set-up view that the library shows inside the caller's window: what the DVR
// reported at login (kind, version, channel count) and a button that ends the set-up.
// Created and destroyed on the window's thread; the Show functions may be called from
// any thread (they are queued to the window's thread).

#include <cstdint>
#include <functional>
#include <string>

namespace kesh {

struct DvrIdentity;
class SetupViewHost;

// `window` is the caller's QWidget*; `onEnd` runs (on the window's thread) when the user
// ends the set-up. Null when `window` is not a widget.
SetupViewHost* CreateSetupViewHost(void* window, std::function<void()> onEnd);
void DestroySetupViewHost(SetupViewHost* host);

void ShowSetupConnecting(SetupViewHost* host, const std::string& address, int port);
void ShowSetupDvr(SetupViewHost* host, const DvrIdentity& identity);
void ShowSetupEnded(SetupViewHost* host);

// "DVR (login reply 105)" or "VADA (login reply 2)".
std::string DvrKindText(uint16_t replyType);
// "3.1.0.1 (0x03010001)".
std::string VersionText(uint32_t version);

}  // namespace kesh
