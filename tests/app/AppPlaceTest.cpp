/*
 * Pins the list of places, their order, titles and raw values, and the way back from a raw value
 * to its place.
 */
#include "app/AppPlace.h"

#include <gtest/gtest.h>

namespace quillby {
namespace {

TEST(AppPlaceTest, ListsThePlacesInSidebarOrderWithTheirRawValuesAndTitles) {
    const std::vector<std::pair<QString, QString>> expected{
        {"activity", "Activity"},    {"allNotes", "All notes"},      {"trashedNotes", "Trashed notes"},
        {"cloudSync", "Cloud sync"}, {"howItWorks", "How it works"},
    };
    // Stops the test on a mismatch, since the loop indexes both lists by the same i.
    ASSERT_EQ(allAppPlaces.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rawValue(allAppPlaces[i]), expected[i].first);
        EXPECT_EQ(title(allAppPlaces[i]), expected[i].second);
        EXPECT_EQ(appPlaceFromRawValue(expected[i].first), allAppPlaces[i]);
    }
}

// Near misses in case, spacing and length, a title and an empty text all give no place.
TEST(AppPlaceTest, TakesOnlyAnExactRawValue) {
    for (const char* text : {"Activity", "allnotes", " activity", "activity ", "All notes", "", "cloud"})
        EXPECT_EQ(appPlaceFromRawValue(QString::fromLatin1(text)), std::nullopt) << text;
}

} // namespace
} // namespace quillby
