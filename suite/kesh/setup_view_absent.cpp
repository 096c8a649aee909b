// A build of the library without widgets (ZELVO_GUI=OFF) hosts no set-up view:
// kesh_setup_set_wnd is refused with a reason, everything else works.

#include "setup_view.h"

namespace zelvo::kesh {

SetupViewFactory WindowSetupViews() {
    return nullptr;
}

}  // namespace zelvo::kesh
