#pragma once

#include <QString>
#include <memory>
#include <optional>

class QSettings;

namespace quillby {

// The user's settings of this program: organisation and application are the bundle identifier.
std::unique_ptr<QSettings> userDefaults();

// A stored Bool; absent when the key is missing or holds anything else. The settings file keeps a Bool
// as its text, so "true" and "false" read back as Bools too.
std::optional<bool> boolDefault(const QString& key);

void setBoolDefault(const QString& key, bool value);

} // namespace quillby
