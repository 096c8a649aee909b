#include "icon_resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares the registration function in the enclosing namespace, so it
// is called from the global one.
static void RegisterOstrelResources() { Q_INIT_RESOURCE(ostrel_ui); }

namespace ostrel {

void InitIconResources() {
    static const bool registered = [] {
        RegisterOstrelResources();
        return true;
    }();
    (void)registered;
}

}  // namespace ostrel
