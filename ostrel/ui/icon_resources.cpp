#include "icon_resources.h"

#include <QImage>
#include <QPixmap>
#include <QString>

// Q_INIT_RESOURCE declares the registration function in the enclosing namespace, so it
// is called from the global one.
static void RegisterOstrelResources() {
    Q_INIT_RESOURCE(ostrel_ui);
}

namespace zelvo::ostrel {

void InitIconResources() {
    static const bool registered = [] {
        RegisterOstrelResources();
        return true;
    }();
    (void)registered;
}

QIcon LoadIcon(int id) {
    InitIconResources();
    // The format is named: a picture of unknown format would make Qt load every image
    // plugin to ask which one reads it, which costs milliseconds at start-up.
    QIcon icon;
    for (const QString& name :
         {QStringLiteral(":/icons/%1.png"), QStringLiteral(":/icons/%1@2x.png")}) {
        const QImage image(name.arg(id), "PNG");
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}  // namespace zelvo::ostrel
