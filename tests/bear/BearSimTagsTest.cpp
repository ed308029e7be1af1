/*
 * Checks that the simulated Bear keeps a note's tag links in step with its text. A plain function
 * turns text into titles, and creating, editing, appending and overwriting a note all lead to
 * links that match it. The command line can also set or rename tag rows while the text stays as it
 * is. The tests compare what the simulator reports with the database rows and with commands run in
 * this process on the same home folder.
 */
#include "SimCommands.h"
#include "SimTags.h"
#include "SimulatedBear.h"

using namespace quillby;
using namespace quillby::test;

namespace {

using Titles = std::vector<std::optional<QString>>;

Titles titles(std::initializer_list<const char*> names) {
    Titles result;
    for (const char* name : names)
        result.emplace_back(QString::fromUtf8(name));
    return result;
}

struct TagRow {
    int64_t entity;
    QString title;
};

// A NULL title comes back as the text (null), so it stays apart from an empty one, and ordering by
// primary key makes the result repeatable.
std::vector<TagRow> tagRows(BearSim& sim) {
    return sim.db().rows(
        QStringLiteral("SELECT Z_ENT, COALESCE(ZTITLE, '(null)') FROM ZSFNOTETAG ORDER BY Z_PK"), {},
        [](const SQLiteRow& row) {
            return TagRow{row.integer(0).value_or(0), row.textOrEmpty(1)};
        });
}

int runSim(const QString& home, QStringList arguments, QString* out = nullptr) {
    QString text;
    QString err;
    QTextStream outStream(&text);
    QTextStream errStream(&err);
    const int status =
        runBearSim(QStringList{QStringLiteral("--home"), home} + arguments, outStream, errStream);
    // The stream may still hold back text, so it is flushed before the string is copied out.
    outStream.flush();
    if (out)
        *out = text;
    return status;
}

} // namespace

TEST(SimTags, AreReadFromTheTextAsBearWritesThem) {
    // In "#open words\nnext#" the second mark is on another line and closes nothing, so the tag
    // ends at the blank and is "open". "#x\n#x #X" gives two titles: repeats are dropped, but case
    // counts.
    const std::vector<std::pair<const char*, QStringList>> cases = {
        {"#tag", {"tag"}},
        {"Plan #work and #home", {"work", "home"}},
        {"#two words# and more", {"two words"}},
        {"#a/b/c", {"a/b/c"}},
        {"# Heading\n## Second #real", {"real"}},
        {"#Heading without blank", {"Heading"}},
        {"mail@#host a#b", {}},
        {"#a #b#", {"a", "b"}},
        {"#x\n#x #X", {"x", "X"}},
        {"#open words\nnext#", {"open"}},
        {"# ", {}},
        {"#", {}},
        {"#Grüße #日本", {"Grüße", "日本"}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(tagsInText(QString::fromUtf8(text)), expected) << text;
}

TEST_F(SimulatedBear, EveryWriteOfANoteLinksTheTagsItsTextMentions) {
    const QString id = sim.createNote(QStringLiteral("# Plan\n#work #two words#"));
    EXPECT_EQ(sim.tags(id), titles({"work", "two words"}));
    sim.editNote(id, QStringLiteral("# Plan\n#home/garden"));
    EXPECT_EQ(sim.tags(id), titles({"home/garden"}));

    // Through Bear's tool: a create, an append and an overwrite each read the text again.
    BearTool tool(5.0);
    const QString other = tool.create(QStringLiteral("# Trip\n#work"));
    EXPECT_EQ(sim.tags(other), titles({"work"}));
    tool.append(other, QStringLiteral("#travel"));
    EXPECT_EQ(sim.tags(other), titles({"work", "travel"}));
    tool.overwrite(other, tool.read(other).hash, QStringLiteral("# Trip\nno tags now"));
    EXPECT_TRUE(sim.tags(other).empty());

    // One row per title, shared by the notes that carry it, each of Bear's tag entity.
    const auto rows = tagRows(sim);
    // The four are work, two words, home/garden and travel. The second note shares the row of
    // work, and titles that no note mentions any longer keep their rows.
    ASSERT_EQ(rows.size(), 4u);
    for (const TagRow& row : rows)
        EXPECT_EQ(row.entity, tagEntity);
}

TEST_F(SimulatedBear, TagRowsCanBeSetDirectlyWithOtherCasesAndANullTitle) {
    const QString id = sim.createNote(QStringLiteral("# Plan\n#work"));
    // The titles given here take the place of the link to work, and --null adds a tag row without
    // a title.
    ASSERT_EQ(runSim(home.path(), {QStringLiteral("tag"), id, QStringLiteral("Work"),
                                   QStringLiteral("WORK/plans"), QStringLiteral("--null")}),
              0);
    EXPECT_EQ(sim.noteText(id), QStringLiteral("# Plan\n#work"));
    QString listed;
    ASSERT_EQ(runSim(home.path(), {QStringLiteral("tags"), id}, &listed), 0);
    EXPECT_EQ(listed, QStringLiteral("Work\nWORK/plans\n(null)\n"));

    ASSERT_EQ(
        runSim(home.path(), {QStringLiteral("rename-tag"), QStringLiteral("Work"), QStringLiteral("Job")}),
        0);
    EXPECT_EQ(sim.tags(id), (Titles{QStringLiteral("Job"), QStringLiteral("WORK/plans"), std::nullopt}));
}

TEST_F(SimulatedBear, SeedingTagsTheNotesRoundAndRound) {
    ASSERT_EQ(runSim(home.path(),
                     {QStringLiteral("seed"), QStringLiteral("3"), QStringLiteral("--text-bytes"),
                      QStringLiteral("50"), QStringLiteral("--tags"), QStringLiteral("work,two words")}),
              0);
    const auto notes = sim.notes();
    ASSERT_EQ(notes.size(), 3u);
    // Three notes over two tags wrap around: indexes 0, 1 and 2 get work, two words and work
    // again.
    EXPECT_EQ(sim.tags(notes[0].id), titles({"work"}));
    EXPECT_EQ(sim.tags(notes[1].id), titles({"two words"}));
    EXPECT_EQ(sim.tags(notes[2].id), titles({"work"}));
    EXPECT_TRUE(sim.noteText(notes[1].id).endsWith(QStringLiteral("\n#two words#")));
}
