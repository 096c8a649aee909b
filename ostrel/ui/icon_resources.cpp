#include "icon_resources.h"

#include <QSize>
#include <QString>

// Q_INIT_RESOURCE declares the registration function in the enclosing namespace, so it
// is called from the global one.
static void RegisterOstrelResources() {
    Q_INIT_RESOURCE(ostrel_ui);
}

namespace ostrel {
namespace {

// The program icon is drawn at 32 x 32, the item images at 16 x 16.
constexpr int kMainIconId = 128;

}  // namespace

void InitIconResources() {
    static const bool registered = [] {
        RegisterOstrelResources();
        return true;
    }();
    (void)registered;
}

QIcon LoadIcon(int id) {
    InitIconResources();
    // Named with their sizes, the pictures are read only when first drawn, and only the
    // one that the screen's scale needs.
    const int size = id == kMainIconId ? 32 : 16;
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/%1.png").arg(id), QSize(size, size));
    icon.addFile(QStringLiteral(":/icons/%1@2x.png").arg(id), QSize(2 * size, 2 * size));
    return icon;
}

}  // namespace ostrel
