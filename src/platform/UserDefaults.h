#pragma once

#include "platform/Time.h"

#include <QString>
#include <memory>
#include <optional>

class QSettings;

namespace quillby {

// The user's settings of this program: organisation and application are the bundle identifier.
// Any thread: each call reads or writes through a settings object of its own.
std::unique_ptr<QSettings> userDefaults();

// A stored Bool; absent when the key is missing or holds anything else. The settings file keeps a Bool
// as its text, so "true" and "false" read back as Bools too.
std::optional<bool> boolDefault(const QString& key);

void setBoolDefault(const QString& key, bool value);

// A stored point in time; absent when the key is missing or holds anything else. The settings file keeps a
// date as a typed value, while a text that looks like a date stays a text and so reads as none.
std::optional<Seconds> dateDefault(const QString& key);

// Stores the time to the millisecond.
void setDateDefault(const QString& key, Seconds value);

void removeDefault(const QString& key);

} // namespace quillby
