#pragma once
// The program's icons, named by their resource numbers. They are drawn as SVG
// (resources/icons/<id>.svg) and kept as PNG at 1x and 2x (<id>.png, <id>@2x.png), so
// that no SVG renderer is loaded at start-up and both 100% and 200% scaling stay sharp.

#include <QIcon>

namespace zelvo::ostrel {

// Registers the resource file. It lives in a static library, whose registration the
// linker would drop unless it is referenced; LoadIcon calls it.
void InitIconResources();

// Icon resource `id` with its 1x and 2x pictures.
QIcon LoadIcon(int id);

}  // namespace zelvo::ostrel
