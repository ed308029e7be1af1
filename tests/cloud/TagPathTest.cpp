/*
 * Checks how tags are brought to a comparable form and how a list of entries is matched against a
 * note's tags. tagPath turns a tag into lowercased, canonically composed components, and
 * tagMatches holds when the components of some entry begin those of some tag. One table covers the
 * matching, and direct checks cover the components.
 */
#include "cloud/TagPath.h"

#include <gtest/gtest.h>

using namespace quillby;

namespace {

struct MatchCase {
    // Printed when the case fails, since the loop gives no other hint of which row it was.
    const char* why;
    QStringList list;
    QStringList tags;
    bool matches;
};

} // namespace

TEST(TagMatches, ComparesLowercasedTagPathsWholeComponentsAtATime) {
    // An e followed by a combining accent, and below it the single composed character: different
    // strings that must count as the same tag.
    const QString nfd = QStringLiteral("cafe\u0301");
    const QString nfc = QStringLiteral("caf\u00e9");
    // "a//b" becomes the components a and b, so the entry "a/b" matches it. The entry "/" has no
    // components and must match nothing, although an empty list begins every path.
    const std::vector<MatchCase> cases = {
        {"equal in another case", {"Work"}, {"work"}, true},
        {"under the entry", {"Work"}, {"WORK/plans"}, true},
        {"deeper entry", {"work/PLANS"}, {"Work/Plans/2024"}, true},
        {"a longer word is another tag", {"Work"}, {"workshop"}, false},
        {"a component cut short", {"Work/Pla"}, {"Work/Plans"}, false},
        {"the entry deeper than the tag", {"work/plans"}, {"work"}, false},
        {"a later component", {"Plans"}, {"Work/Plans"}, false},
        {"a later component named alike", {"work"}, {"team/work"}, false},
        {"any pair", {"home", "work"}, {"garden", "work/x"}, true},
        {"an empty list", {}, {"work"}, false},
        {"no tags", {"work"}, {}, false},
        {"full lowercase mapping", {"\u0130stanbul"}, {"i\u0307stanbul"}, true},
        {"beyond the basic plane", {"\U0001D400"}, {"\U0001D400/x"}, true},
        {"canonically equal", {nfd}, {nfc}, true},
        {"canonically equal, the other way", {nfc + "/x"}, {nfd + "/X/y"}, true},
        {"empty components in the tag", {"a/b"}, {"a//b"}, true},
        {"a leading slash in the tag", {"a"}, {"/a"}, true},
        {"a trailing slash in the entry", {"a/"}, {"a/b"}, true},
        {"an empty entry names nothing", {""}, {"a"}, false},
        {"a slash names nothing", {"/"}, {"/a", "a"}, false},
        {"an empty tag is no tag", {"a"}, {"", "/"}, false},
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(tagMatches(c.list, c.tags), c.matches) << c.why;
}

TEST(TagPath, IsLowercasedCanonicalAndDropsEmptyComponents) {
    EXPECT_EQ(tagPath(QStringLiteral("/Work//PLANS/")), (QStringList{"work", "plans"}));
    EXPECT_EQ(tagPath(QStringLiteral("Cafe\u0301")), QStringList{QStringLiteral("caf\u00e9")});
    // Neither the hash nor the blank is stripped here; both stay part of the component.
    EXPECT_EQ(tagPath(QStringLiteral("# work")), QStringList{QStringLiteral("# work")});
    EXPECT_TRUE(tagPath(QStringLiteral("//")).isEmpty());
}
