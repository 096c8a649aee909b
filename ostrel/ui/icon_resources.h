#pragma once
// The icons live in a resource file inside a static library, whose registration the
// linker would drop unless it is referenced: every user of an icon calls this first.

namespace ostrel {

void InitIconResources();

}  // namespace ostrel
