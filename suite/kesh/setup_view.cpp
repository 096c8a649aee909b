#include "setup_view.h"

#include <cstdio>

#include "dvr_protocol.h"

namespace zelvo::kesh {

std::string SetupConnectingText(const std::string& address, int port) {
    return "Connecting to " + address + ":" + std::to_string(port) + " ...";
}

std::string SetupDvrText(const DvrIdentity& identity) {
    return "Kind: " + DvrKindText(identity.replyType) +
           "\nVersion: " + VersionText(identity.version) +
           "\nChannels: " + std::to_string(identity.channels);
}

std::string SetupFailedText(const std::string& what, const std::string& reason) {
    return what + ": " + (reason.empty() ? "no reason was given" : reason) + ".";
}

std::string SetupEndedText() {
    return "The set-up has ended.";
}

std::string DvrKindText(uint16_t replyType) {
    return replyType == dvr::DVR_LOGIN_REPLY_DVR ? "DVR (login reply 105)" : "VADA (login reply 2)";
}

std::string VersionText(uint32_t version) {
    char text[48];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u (0x%08X)", version >> 24, (version >> 16) & 255,
                  (version >> 8) & 255, version & 255, version);
    return text;
}

}  // namespace zelvo::kesh
