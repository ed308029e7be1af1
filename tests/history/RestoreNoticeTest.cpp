/*
 * Pins the exact English wording a person reads after a restore or a put back, and when two such
 * notices count as equal. One table pairs a failure with the sentence that follows a prefix, the
 * other a notice with its whole text. A notice about a failure contains that failure's own
 * message, so changing one sentence can break rows in both tables. Plain tests cover the
 * unprefixed failure, number formatting by locale, and equality.
 */
#include "history/RestoreNotice.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <ostream>

namespace quillby {
namespace {

using Kind = RestoreFailure::Kind;

struct FailureCase {
    const char* name;
    RestoreFailure failure;
    // Begins with a space, since the test joins it straight onto the prefix.
    QString sentence; // after "Not restored."
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's namespace.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class FailureMessageTest : public testing::TestWithParam<FailureCase> {};

TEST_P(FailureMessageTest, PrefixThenTheCasesSentence) {
    const FailureCase& c = GetParam();
    EXPECT_EQ(message(c.failure, QStringLiteral("Not restored.")), "Not restored." + c.sentence);
    EXPECT_EQ(message(c.failure, QStringLiteral("Not put back.")), "Not put back." + c.sentence);
}

// Failures that carry a detail, bearSaid and historyUnreadable, put it after a colon; the others
// are made from their kind alone. Each row's name ends the test's name, as in
// Failures/FailureMessageTest.PrefixThenTheCasesSentence/noAnswer, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailureMessageTest,
    testing::Values(
        FailureCase{"bearSaid", RestoreFailure::bearSaid(QStringLiteral("No such note.")),
                    " Bear said: No such note."},
        FailureCase{"historyUnreadable",
                    RestoreFailure::historyUnreadable(QStringLiteral("It could not be opened.")),
                    " The history could not be read: It could not be opened."},
        FailureCase{"bearMissing", RestoreFailure::of(Kind::bearMissing), " Bear is not on this computer."},
        FailureCase{"noAnswer", RestoreFailure::of(Kind::noAnswer), " Bear did not answer."},
        FailureCase{"noteGone", RestoreFailure::of(Kind::noteGone), " This note is no longer in Bear."},
        FailureCase{"noteLocked", RestoreFailure::of(Kind::noteLocked),
                    " This note is locked in Bear now, and a locked note cannot be written over."},
        FailureCase{"changing", RestoreFailure::of(Kind::changing),
                    " The note is being changed in Bear right now. Try again in a moment."},
        FailureCase{"notSaved", RestoreFailure::of(Kind::notSaved),
                    " The note as it is now could not be saved first, so nothing was changed."},
        FailureCase{"lockedCopyNotSeen", RestoreFailure::of(Kind::lockedCopyNotSeen),
                    " Bear did not add the locked copy."},
        FailureCase{"lockedCopyEmpty", RestoreFailure::of(Kind::lockedCopyEmpty),
                    " This locked version holds none of the note’s encrypted content, so Bear was given "
                    "nothing."}),
    [](const auto& info) { return std::string(info.param.name); });

// Kept out of the table because the table's test expects the prefix before each sentence. Here
// Bear has taken the change, so opening with "Not restored." would be untrue, whichever prefix is
// passed.
TEST(FailureMessageTest, NotConfirmedHasNoPrefix) {
    const QString sentence = "Bear took the change, but the note could not be read back. Look at it in Bear.";
    EXPECT_EQ(message(RestoreFailure::of(Kind::notConfirmed), QStringLiteral("Not restored.")), sentence);
    EXPECT_EQ(message(RestoreFailure::of(Kind::notConfirmed), QStringLiteral("Not put back.")), sentence);
}

// Lets the caller set just the fields its case is about; the rest keep their defaults. Where two
// calls of this name are nested below, the unqualified one is this helper and the qualified one
// makes the notice.
PutBack putBack(auto change) {
    PutBack record;
    record.noteID = QStringLiteral("n");
    change(record);
    return record;
}

struct NoticeCase {
    const char* name;
    RestoreNotice notice;
    QString text;
};

void PrintTo(const NoticeCase& c, std::ostream* out) {
    *out << c.name;
}

class NoticeMessageTest : public testing::TestWithParam<NoticeCase> {};

TEST_P(NoticeMessageTest, ReadsAsTheNoticeBarShowsIt) {
    EXPECT_EQ(GetParam().notice.message(), GetParam().text);
}

// Handed over ready made, so the notice must carry it unchanged, including the narrow no-break
// space (U+202F) before AM.
const QString moment = QStringLiteral("yesterday at 9:00\u202FAM");

// One missing attachment is spelled out as "One attachment", three become "3 attachments", and the
// names follow, joined by commas. Rows with several fields set fix which one decides the wording:
// a new note first, then a version problem, then a locked copy.
INSTANTIATE_TEST_SUITE_P(
    Notices, NoticeMessageTest,
    testing::Values(
        NoticeCase{"restored", RestoreNotice::restored(moment, 4, {}), "Restored to " + moment + "."},
        NoticeCase{"restoredOneAttachmentNotBack",
                   RestoreNotice::restored(moment, 4, {QStringLiteral("a.png")}),
                   "Restored to " + moment + ". One attachment could not be put back: a.png."},
        NoticeCase{"restoredThreeAttachmentsNotBack",
                   RestoreNotice::restored(
                       moment, 4, {QStringLiteral("a.png"), QStringLiteral("b.pdf"), QStringLiteral("c")}),
                   "Restored to " + moment + ". 3 attachments could not be put back: a.png, b.pdf, c."},
        NoticeCase{"putBackAsNewNote",
                   RestoreNotice::putBack(putBack([](PutBack& p) { p.asNewNote = true; }), moment),
                   "Put back in Bear as a new note, as it was " + moment +
                       ". Its saved versions stay with it."},
        NoticeCase{"putBackAsNewLockedNoteBeforeAVersionProblem",
                   RestoreNotice::putBack(putBack([](PutBack& p) {
                                              p.asNewNote = true;
                                              p.locked = true;
                                              // Set to show that it loses to asNewNote: the
                                              // expected text says nothing of Bear not answering.
                                              p.versionProblem = RestoreFailure::of(Kind::noAnswer);
                                          }),
                                          moment),
                   "Put back in Bear as a new locked note, as it was " + moment +
                       ". Its saved versions stay with it."},
        NoticeCase{
            "putBackWithAVersionProblem",
            RestoreNotice::putBack(putBack([](PutBack& p) {
                                       p.versionProblem = RestoreFailure::of(Kind::changing);
                                       // Loses to the version problem, so the expected text does
                                       // not mention a locked copy.
                                       p.lockedCopyBeside = true;
                                   }),
                                   moment),
            "Put back in Bear as it was when trashed. This version did not go in: Not restored. The note "
            "is being changed in Bear right now. Try again in a moment."},
        NoticeCase{
            "putBackVersionNotConfirmed",
            RestoreNotice::putBack(putBack([](PutBack& p) {
                                       // This kind takes no prefix, so "Not restored." is absent
                                       // after the colon, unlike in the case above.
                                       p.versionProblem = RestoreFailure::of(Kind::notConfirmed);
                                   }),
                                   moment),
            "Put back in Bear as it was when trashed. This version did not go in: Bear took the change, "
            "but the note could not be read back. Look at it in Bear."},
        NoticeCase{
            "putBackLockedCopyBeside",
            RestoreNotice::putBack(putBack([](PutBack& p) {
                                       p.lockedCopyBeside = true;
                                       p.notBack = {QStringLiteral("x.jpg")};
                                   }),
                                   moment),
            "Put back in Bear, out of the trash. A locked copy of this version was added next to it. One "
            "attachment could not be put back: x.jpg."},
        NoticeCase{"putBack", RestoreNotice::putBack(putBack([](PutBack&) {}), moment),
                   "Put back in Bear, as it was " + moment + "."},
        NoticeCase{"failed",
                   RestoreNotice::failed(RestoreFailure::of(Kind::noAnswer), RestoreNotice::Action::restore),
                   "Not restored. Bear did not answer."},
        NoticeCase{"undone", RestoreNotice::undone(), "Undone. The note is as it was before the restore."},
        NoticeCase{"alreadySo", RestoreNotice::alreadySo(), "Bear already has this version."},
        NoticeCase{"lockedCopyAdded", RestoreNotice::lockedCopyAdded(),
                   "A locked copy of this version was added to Bear, next to the note."},
        NoticeCase{"alreadyInBear", RestoreNotice::alreadyInBear(),
                   "This note is already back among your Bear notes."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AttachmentTailTest, CountsInTheUsersLocale) {
    // The default locale belongs to the whole process, so it is kept here and put back below. The
    // checks between are EXPECT, because a failed ASSERT would return early and leave later tests
    // with the wrong locale.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // 1234 names are enough to need a thousands separator, a comma in the US and a full stop in
    // Germany; the wording stays English in both.
    QStringList names;
    for (int i = 0; i < 1234; ++i)
        names.push_back(QStringLiteral("f"));
    EXPECT_TRUE(
        attachmentTail(names).startsWith(QStringLiteral(" 1,234 attachments could not be put back: f, f")));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_TRUE(attachmentTail(names).startsWith(QStringLiteral(" 1.234 attachments")));
    QLocale::setDefault(before);
    EXPECT_EQ(attachmentTail({}), QString());
}

TEST(RestoreNoticeTest, EqualWhenCaseAndDataAreEqual) {
    const auto withProblem = [](Kind kind) {
        return RestoreNotice::putBack(
            putBack([&](PutBack& p) { p.versionProblem = RestoreFailure::of(kind); }), moment);
    };
    EXPECT_EQ(withProblem(Kind::noAnswer), withProblem(Kind::noAnswer));
    EXPECT_NE(withProblem(Kind::noAnswer), withProblem(Kind::changing));
    // The number counts for equality, although the restored texts in the table above, which also
    // pass 4, do not show it.
    EXPECT_NE(RestoreNotice::restored(moment, 4, {}), RestoreNotice::restored(moment, 5, {}));
    EXPECT_NE(RestoreNotice::undone(), RestoreNotice::alreadySo());
}

} // namespace
} // namespace quillby
