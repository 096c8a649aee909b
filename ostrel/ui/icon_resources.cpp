#include "icon_resources.h"

#include <QString>

// Q_INIT_RESOURCE declares the registration function in the enclosing namespace, so it
// is called from the global one.
static void RegisterOstrelResources() {
    Q_INIT_RESOURCE(ostrel_ui);
}

namespace ostrel {

void InitIconResources() {
    static const bool registered = [] {
        RegisterOstrelResources();
        return true;
    }();
    (void)registered;
}

QIcon LoadIcon(int id) {
    InitIconResources();
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/%1.png").arg(id));
    icon.addFile(QStringLiteral(":/icons/%1@2x.png").arg(id));
    return icon;
}

}  // namespace ostrel
