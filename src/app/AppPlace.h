#pragma once

#include <QString>
#include <array>
#include <optional>

namespace quillby {

// The places of the main window.
enum class AppPlace { activity, allNotes, trashedNotes, cloudSync, howItWorks };

// Every place, in the sidebar's order.
inline constexpr std::array<AppPlace, 5> allAppPlaces{AppPlace::activity, AppPlace::allNotes,
                                                      AppPlace::trashedNotes, AppPlace::cloudSync,
                                                      AppPlace::howItWorks};

// The case's name, "allNotes"; also the place's identity in lists.
QString rawValue(AppPlace place);

// What the sidebar and the back button show: "All notes".
QString title(AppPlace place);

// The place whose raw value is exactly the text; none for any other text, "Activity" included.
std::optional<AppPlace> appPlaceFromRawValue(const QString& rawValue);

} // namespace quillby
