#pragma once
// Whether the networking library is there to synchronise with: a client without it (or
// without an entry it calls) runs, hidden, and never sets the clock, so the reason is
// said at once, in words a user can act on.

#include <string>

#include "vantel_binding.h"

namespace zelvo::kronvel {

// Empty when the library loaded and every entry the client calls is there; else one
// line naming the library and the loader's reason, or the missing entries.
std::string NetworkingProblem(bool loaded, const std::string& loadError,
                              const vantel::binding::VantelApi& api);

}  // namespace zelvo::kronvel
