/*
 * Ties each place of the window to its raw name and its title through one constant table. Both
 * lookups by place go through namesOf(), and the way back from text searches the same rows.
 */
#include "AppPlace.h"

#include <algorithm>

namespace quillby {

namespace {

struct PlaceNames {
    AppPlace place;
    const char* rawValue;
    const char* title;
};

constexpr std::array<PlaceNames, allAppPlaces.size()> names{{
    {AppPlace::activity, "activity", "Activity"},
    {AppPlace::allNotes, "allNotes", "All notes"},
    {AppPlace::trashedNotes, "trashedNotes", "Trashed notes"},
    {AppPlace::cloudSync, "cloudSync", "Cloud sync"},
    {AppPlace::howItWorks, "howItWorks", "How it works"},
}};

const PlaceNames& namesOf(AppPlace place) {
    // The result is dereferenced unchecked, so every AppPlace needs a row in the table.
    return *std::find_if(names.begin(), names.end(),
                         [&](const PlaceNames& entry) { return entry.place == place; });
}

} // namespace

QString rawValue(AppPlace place) {
    return QString::fromLatin1(namesOf(place).rawValue);
}

QString title(AppPlace place) {
    return QString::fromLatin1(namesOf(place).title);
}

// The comparison is exact and case-sensitive: "allNotes" gives a place, "All notes" gives none.
std::optional<AppPlace> appPlaceFromRawValue(const QString& text) {
    for (const PlaceNames& entry : names)
        if (text == QLatin1String(entry.rawValue))
            return entry.place;
    return std::nullopt;
}

} // namespace quillby
