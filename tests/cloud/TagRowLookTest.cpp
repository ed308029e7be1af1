/*
 * Checks what a tag row shows and what its controls do, without any widgets. tagRowLook derives
 * the look from the row, the user's sync and exclude lists, the open set, the search state and the
 * segment shown; the two tables vary these inputs one at a time. The rest covers the mark that
 * follows a tap, and the text form in which the set of open tags is written and read back.
 */
#include "cloud/TagRowLook.h"

#include <gtest/gtest.h>

using namespace quillby;

namespace {

// The defaults stand for a closed tree with no search in the segment of all tags, so a case names
// only what it changes.
TagRowLook lookFor(const TagRow& row, const CloudChoice& choice, const QSet<QString>& open = {},
                   bool searching = false, TagView showing = TagView::all) {
    return tagRowLook(row, choice, open, searching, showing);
}

} // namespace

TEST(TagRowLook, InheritedMarksShowAsTextsAndDimTheName) {
    // The sync list comes first, then the exclude list. "Work" must mark the row "work", so
    // entries are compared without regard to case.
    const CloudChoice choice{{"Work", "work/plans"}, {"old"}};
    struct Case {
        const char* why;
        TagRow row;
        std::optional<QString> syncText;
        bool syncOn, syncEnabled;
        double syncOpacity;
        std::optional<QString> excludeText;
        bool excludeOn, dimmed, bold;
    };
    // The row "old/x" has no entry of its own but lies under "old": its exclude button is not on
    // and reads "Excluded", while sync is disabled at opacity 0.4 and the name is dimmed.
    // "work/plans" has its own entry, which wins over the inherited "Synced" text.
    const std::vector<Case> cases = {
        {"a sync tag", {"work", 0, true}, {}, true, true, 1.0, {}, false, false, true},
        {"under a sync tag", {"work/a", 1, false}, "Synced", false, true, 1.0, {}, false, false, false},
        {"a sync tag under a sync tag",
         {"work/plans", 1, false},
         {},
         true,
         true,
         1.0,
         {},
         false,
         false,
         true},
        {"an excluded tag", {"old", 0, true}, {}, false, true, 1.0, {}, true, true, false},
        {"under an excluded tag", {"old/x", 1, false}, {}, false, false, 0.4, "Excluded", false, true, false},
        {"no mark", {"home", 0, false}, {}, false, true, 1.0, {}, false, false, false},
    };
    for (const Case& c : cases) {
        const TagRowLook look = lookFor(c.row, choice);
        EXPECT_EQ(look.sync.text, c.syncText) << c.why;
        EXPECT_EQ(look.sync.on, c.syncOn) << c.why;
        EXPECT_EQ(look.sync.enabled, c.syncEnabled) << c.why;
        // Compared exactly, so the look must give these very values.
        EXPECT_EQ(look.sync.opacity, c.syncOpacity) << c.why;
        EXPECT_EQ(look.exclude.text, c.excludeText) << c.why;
        EXPECT_EQ(look.exclude.on, c.excludeOn) << c.why;
        // The exclude button stays enabled in each case, even under an excluded tag, so the table
        // has no column for it.
        EXPECT_TRUE(look.exclude.enabled) << c.why;
        EXPECT_EQ(look.dimmed, c.dimmed) << c.why;
        EXPECT_EQ(look.nameBold, c.bold) << c.why;
    }
    EXPECT_EQ(lookFor({"work/plans", 1, false}, choice).sync.accessibleName, "Sync #work/plans");
    EXPECT_EQ(lookFor({"home", 0, false}, choice).exclude.accessibleName, "Exclude #home");
}

TEST(TagRowLook, ChevronAndCountFollowOpenSearchAndSegment) {
    // Two sync tags lie inside "proj" while "proj" itself has no mark, which is the situation that
    // shows a count.
    const CloudChoice choice{{"proj/a", "proj/b"}, {}};
    const TagRow row{"proj", 0, true};
    struct Case {
        const char* why;
        QSet<QString> open;
        bool searching;
        TagView showing;
        bool chevronShown, chevronEnabled, chevronDown;
        QString chevronName;
        std::optional<QString> count;
    };
    // While searching, the chevron points down but is disabled, and its name still follows the
    // open set, which is empty here. The count appears only in the closed case.
    const std::vector<Case> cases = {
        {"closed", {}, false, TagView::all, true, true, false, "Open #proj", "2 tags inside sync"},
        {"open", {"proj"}, false, TagView::all, true, true, true, "Close #proj", {}},
        {"searching", {}, true, TagView::all, true, false, true, "Open #proj", {}},
        {"flat", {}, false, TagView::sync, false, true, false, "Open #proj", {}},
    };
    for (const Case& c : cases) {
        const TagRowLook look = lookFor(row, choice, c.open, c.searching, c.showing);
        EXPECT_EQ(look.chevronShown, c.chevronShown) << c.why;
        EXPECT_EQ(look.chevronEnabled, c.chevronEnabled) << c.why;
        EXPECT_EQ(look.chevronDown, c.chevronDown) << c.why;
        EXPECT_EQ(look.chevronName, c.chevronName) << c.why;
        EXPECT_EQ(look.count, c.count) << c.why;
    }
    // The verb changes with the number: one tag "syncs", two tags "sync".
    EXPECT_EQ(lookFor(row, CloudChoice{{"proj/a"}, {}}).count, "1 tag inside syncs");
    EXPECT_FALSE(lookFor(row, CloudChoice{{"proj", "proj/a"}, {}}).count) << "a sync tag tells no count";
    const TagRowLook leaf = lookFor({"proj/a", 1, false}, choice);
    EXPECT_FALSE(leaf.chevronVisible);
    EXPECT_FALSE(leaf.chevronEnabled);
}

TEST(TagRowLook, ATapSetsTheButtonsKindOrNoneWhenItWasOn) {
    // By the row's own mark: none, sync, exclude; a click on Sync, then on Exclude.
    EXPECT_EQ(markAfterTap(false, CloudMark::sync), CloudMark::sync);
    EXPECT_EQ(markAfterTap(false, CloudMark::exclude), CloudMark::exclude);
    // The first argument tells whether the tapped button was on; if so, the mark is taken away and
    // not switched to the other kind.
    EXPECT_EQ(markAfterTap(true, CloudMark::sync), std::nullopt);
    EXPECT_EQ(markAfterTap(true, CloudMark::exclude), std::nullopt);
}

TEST(OpenTags, SortedLinesWithoutATrailingFeedAndEmptyPiecesDropped) {
    const QString emoji = QStringLiteral("\U0001F600");
    // A set has no order of its own, so sorting keeps the text stable. The order is by code point:
    // the emoji, U+1F600, comes after U+FF5E, although its first UTF-16 unit, 0xD83D, is smaller.
    EXPECT_EQ(openTagsText({"b", "a/b", "a", emoji, QStringLiteral("\uFF5E")}),
              QStringLiteral("a\na/b\nb\n\uFF5E\n") + emoji);
    EXPECT_EQ(openTagsText({}), "");
    // The leading, doubled and trailing line feeds each leave an empty piece, and none of them may
    // become a tag.
    EXPECT_EQ(openTagsSet("\n\na\n\nb/c\n"), (QSet<QString>{"a", "b/c"}));
    EXPECT_TRUE(openTagsSet("").isEmpty());
}
