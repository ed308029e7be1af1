#include "app/AppIcon.h"

#include <QGuiApplication>

// Resources of a static library are registered by hand, outside any namespace.
static void registerAppResources() {
    Q_INIT_RESOURCE(app);
}

namespace quillby {

QIcon appIcon() {
    static const bool registered = (registerAppResources(), true);
    Q_UNUSED(registered);
    const QIcon given = QGuiApplication::windowIcon();
    return given.isNull() ? QIcon(QStringLiteral(":/app/quillby.svg")) : given;
}

} // namespace quillby
