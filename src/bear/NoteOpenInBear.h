#pragma once

#include <QString>
#include <chrono>
#include <optional>

namespace quillby {

// The note Bear shows.
struct OpenNote {
    // Never empty.
    QString id;
    // As Bear reports it; empty when it came from Bear's preferences.
    QString title;
    bool operator==(const OpenNote&) const = default;
};

// The menu asks while it is being built, so Bear gets little time.
inline constexpr std::chrono::milliseconds selectionPatience{1000};

// The note open in Bear while Bear runs: Bear's tool is asked first, then Bear's preferences file. Never
// fails; blocks for at most about a second.
std::optional<OpenNote> noteOpenInBear();
// The same with Bear's tool given `patience` to answer.
std::optional<OpenNote> noteOpenInBearWithin(std::chrono::milliseconds patience);

// Asks Bear's tool in the bundle for its selection, giving it `patience`. Never fails; a launch failure is
// logged.
std::optional<OpenNote> askBearForSelection(const QString& bundle,
                                            std::chrono::milliseconds patience = selectionPatience);

// Bear's preferences file under the home folder.
QString bearPreferencesURL();

// The id of the current note that Bear's preferences file names, XML or binary.
std::optional<QString> selectionFromPreferences(const QString& path);

} // namespace quillby
