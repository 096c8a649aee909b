/*
 * Turns the outcome of loading the library into one line of text, looking at the entry pointers
 * only after a successful load, so an empty result means that both checks passed.
 */
#include "networking_check.h"

#include <utility>

namespace zelvo::kronvel {

std::string NetworkingProblem(bool loaded, const std::string& loadError,
                              const vantel::binding::VantelApi& api) {
    if (!loaded) {
        return "libVantel.so cannot be loaded (" +
               (loadError.empty() ? std::string("no reason given") : loadError) +
               "): no synchronisation";
    }
    // The entries this client calls; the others of the 16 it only binds.
    const std::pair<const char*, bool> used[] = {
        {"VantelInit", api.VantelInit != nullptr},
        {"VantelTerm", api.VantelTerm != nullptr},
        {"VantelClientInit", api.VantelClientInit != nullptr},
        {"VantelClientTerm", api.VantelClientTerm != nullptr},
        {"VantelConnectionStatus", api.VantelConnectionStatus != nullptr},
        {"VantelClientConnectW", api.VantelClientConnectW != nullptr},
        {"VantelSend", api.VantelSend != nullptr},
        {"VantelDisconnect", api.VantelDisconnect != nullptr},
    };
    std::string missing;
    for (const auto& [name, present] : used) {
        // Names are joined in the order of the table, with a comma before all but the first: when
        // VantelInit and VantelSend are null, the list reads "VantelInit, VantelSend".
        if (!present) missing += (missing.empty() ? "" : ", ") + std::string(name);
    }
    if (missing.empty()) return std::string();
    return "libVantel.so lacks " + missing + ", which the client calls";
}

}  // namespace zelvo::kronvel
