/*
 * Checks how the note open in Bear is found: Bear's tool is asked first, and when its answer is
 * unusable, late or missing, the id in Bear's preferences file decides, without a title. The
 * fixture makes two notes and preferences naming the first, and faults() makes the simulated tool
 * misbehave. startApp() has to come before the question, because with Bear not running the result
 * is std::nullopt whatever the preferences say.
 */
#include "bear/NoteOpenInBear.h"

#include "SimulatedBear.h"
#include "platform/BearPaths.h"
#include "support/LogCapture.h"

#include <QElapsedTimer>
#include <future>

using namespace quillby;
using namespace quillby::test;

namespace {

// For the tests in which Bear's tool answers: in time even from a slow build on a busy machine.
std::optional<OpenNote> answeredInTime() {
    // The cast drops a fraction: a factor of 2.5 doubles the wait.
    return noteOpenInBearWithin(selectionPatience * int(toolWaitFactor));
}

struct NoteOpenInBearTest : SimulatedBear {
    QString open = sim.createNote(QStringLiteral("# Trip to Lisbon\nflights"));
    QString other = sim.createNote(QStringLiteral("# Other"));

    // The preferences hold an id only, so an answer with an empty title shows that they decided.
    NoteOpenInBearTest() { writeOpenNote(home.path(), open); }
};

} // namespace

TEST_F(NoteOpenInBearTest, BearNotRunningGivesNoAnswerWithoutAskingTheToolOrThePreferences) {
    // A tool that hangs would hold the call for a second if it were asked.
    faults({QStringLiteral("hang")});
    QElapsedTimer elapsed;
    elapsed.start();
    // The preferences name a note here, so an empty result also shows that they were not
    // consulted.
    EXPECT_EQ(noteOpenInBear(), std::nullopt);
    EXPECT_LT(elapsed.elapsed(), 900);
    EXPECT_FALSE(bearProcessRunning());
}

TEST_F(NoteOpenInBearTest, BearNotInstalledGivesNoAnswer) {
    QDir(bundle()).removeRecursively();
    EXPECT_EQ(noteOpenInBear(), std::nullopt);
}

TEST_F(NoteOpenInBearTest, BearsToolAnswersWithIdAndTitle) {
    startApp();
    // The title comes from the note's first line without its heading mark; the preferences alone
    // would have left it empty.
    EXPECT_EQ(answeredInTime(), (OpenNote{open, QStringLiteral("Trip to Lisbon")}));
}

TEST_F(NoteOpenInBearTest, TheToolsAnswerIsReadByTheRules) {
    startApp();
    // The preferences name another note, so that their answer shows.
    writeOpenNote(home.path(), other);
    const OpenNote fromPreferences{other, QString()};
    // The answer must be an object whose id is a non-empty string. A title that is absent or not a
    // string becomes empty, and further keys are ignored; anything else falls back to the
    // preferences.
    const std::vector<std::pair<QString, OpenNote>> cases = {
        {QStringLiteral("reply:app={\"id\":\"A\"}"), {QStringLiteral("A"), QString()}},
        {QStringLiteral("reply:app={\"id\":\"A\",\"title\":7}"), {QStringLiteral("A"), QString()}},
        {QStringLiteral("reply:app={\"id\":\"A\",\"title\":\"T\",\"more\":1}"), {QStringLiteral("A"), "T"}},
        {QStringLiteral("reply:app={\"id\":\"\",\"title\":\"T\"}"), fromPreferences},
        {QStringLiteral("reply:app={\"id\":5}"), fromPreferences},
        {QStringLiteral("reply:app=[{\"id\":\"A\"}]"), fromPreferences},
        {QStringLiteral("garbage:app"), fromPreferences},
        {QStringLiteral("error:app=busy"), fromPreferences},
        {QStringLiteral("refuse:app=Error: no window"), fromPreferences},
    };
    for (const auto& [fault, expected] : cases) {
        faults({fault});
        EXPECT_EQ(answeredInTime(), expected) << fault.toStdString();
    }
}

TEST_F(NoteOpenInBearTest, AToolThatDoesNotEndInASecondIsTerminatedAndThePreferencesDecide) {
    startApp();
    faults({QStringLiteral("hang:app")});
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(noteOpenInBear(), (OpenNote{open, QString()}));
    // The lower bound shows that the tool got its full second; the upper one leaves two more for
    // ending it and reading the preferences.
    EXPECT_GE(elapsed.elapsed(), 1000);
    EXPECT_LT(elapsed.elapsed(), 3000);
    EXPECT_EQ(processesRunningFrom(bundle()).size(), 1u); // Bear itself
}

TEST_F(NoteOpenInBearTest, TheQuestionIsEndedWhenTheProgramEndsItsChildrenAndThePreferencesDecide) {
    startApp();
    faults({QStringLiteral("hang:app")});
    // The call blocks, so it needs a thread of its own. A deferred future would not start the tool
    // before get(), and childRuns() would wait for nothing.
    auto asking = std::async(std::launch::async, noteOpenInBear);
    // Ending the children before the tool has started would leave it untouched.
    ASSERT_TRUE(childRuns());
    stopRunningChildren();
    EXPECT_EQ(asking.get(), (OpenNote{open, QString()}));
    EXPECT_EQ(processesRunningFrom(bundle()).size(), 1u); // Bear itself
}

TEST_F(NoteOpenInBearTest, AToolThatPrintsWithoutEndIsStoppedAndThePreferencesDecide) {
    startApp();
    faults({QStringLiteral("flood:app")});
    EXPECT_EQ(noteOpenInBear(), (OpenNote{open, QString()}));
    EXPECT_EQ(processesRunningFrom(bundle()).size(), 1u);
}

TEST_F(NoteOpenInBearTest, AMissingToolIsLoggedAndThePreferencesDecide) {
    startApp();
    // Only the tool goes; Bear keeps running, so the question gets past the check for a running
    // Bear.
    QFile::remove(bearToolPath(bundle()));
    LogCapture log;
    EXPECT_EQ(noteOpenInBear(), (OpenNote{open, QString()}));
    // An assertion, because front() on an empty list is undefined.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(
        log.lines().front().startsWith(QStringLiteral("Quillby could not ask Bear which note is open: ")))
        << log.lines().front().toStdString();
}

TEST_F(NoteOpenInBearTest, WithoutAnAnswerFromEitherThereIsNone) {
    startApp();
    faults({QStringLiteral("error:app=busy")});
    writeOpenNote(home.path(), std::nullopt);
    EXPECT_EQ(noteOpenInBear(), std::nullopt);
}

TEST_F(NoteOpenInBearTest, ThePreferencesFileIsReadInEitherFormat) {
    const QString path = bearPreferencesURL();
    // Both must name the same file, or the lines below would write one file and read another.
    EXPECT_EQ(path, bearPreferencesPath(home.path()));
    for (const PlistFormat format : {PlistFormat::binary, PlistFormat::xml}) {
        writeOpenNote(home.path(), open, format);
        EXPECT_EQ(selectionFromPreferences(path), open);
    }
    // Only a non-empty string counts: the number 12 is not turned into the id "12".
    const std::vector<std::pair<const char*, QVariantMap>> noAnswer = {
        {"no key", {{QStringLiteral("SFEditorFontSize"), 15}}},
        {"empty", {{QStringLiteral("SFGCCurrentNoteIdentifier"), QString()}}},
        {"a number", {{QStringLiteral("SFGCCurrentNoteIdentifier"), 12}}},
    };
    for (const auto& [name, values] : noAnswer) {
        writePlist(path, values, PlistFormat::binary);
        EXPECT_EQ(selectionFromPreferences(path), std::nullopt) << name;
    }
    // Unparsable content and an absent file both end as no answer, not as an exception.
    writeFile(path, "not a property list");
    EXPECT_EQ(selectionFromPreferences(path), std::nullopt);
    QFile::remove(path);
    EXPECT_EQ(selectionFromPreferences(path), std::nullopt);
}
