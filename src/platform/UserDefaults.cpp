#include "UserDefaults.h"

#include "platform/Paths.h"

#include <QSettings>

namespace quillby {

std::unique_ptr<QSettings> userDefaults() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, bundleIdentifier,
                                       bundleIdentifier);
}

std::optional<bool> boolDefault(const QString& key) {
    const QVariant value = userDefaults()->value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

void setBoolDefault(const QString& key, bool value) {
    userDefaults()->setValue(key, value);
}

} // namespace quillby
