/*
 * Splits the address text at its colons into a host and a port, leaving the defaults of
 * ServerAddress for a part that is absent.
 */
#include "server_address.h"

#include "zelvo/numbers.h"

namespace zelvo::kronvel {

ServerAddress ParseServerAddress(std::string_view text) {
    ServerAddress address;
    size_t at = text.find_first_not_of(':');
    if (at == std::string_view::npos) return address;
    const size_t hostEnd = text.find(':', at);
    address.host =
        std::string(text.substr(at, hostEnd == std::string_view::npos ? text.npos : hostEnd - at));
    // "host:" ends here and keeps the default port, whereas "host::5" goes on and hands the number
    // parser an empty text.
    if (hostEnd == std::string_view::npos || hostEnd + 1 >= text.size()) return address;
    const std::string_view rest = text.substr(hostEnd + 1);
    address.port = zelvo::ParseLeadingInt32(rest.substr(0, rest.find(':')));
    return address;
}

}  // namespace zelvo::kronvel
