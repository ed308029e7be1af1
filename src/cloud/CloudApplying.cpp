/*
 * Carries out one AI change in Bear and reports whether it landed in its note, as a new note or as
 * a duplicate. A save pass comes first; then the change's kind, and whether its note is among
 * those sent, choose the path. What cannot be written in place ends as a duplicate note, and both
 * kinds of new note go through one creation step that first looks for the result of an earlier
 * try. The caller's Try is marked just before each write and cleared once it returns, so a mark
 * left after an exception means the call failed during a write.
 */
#include "CloudApplying.h"

#include "bear/Saver.h"
#include "cloud/BearNoteSource.h"

namespace quillby {

namespace {

// A change of any other kind is never written into a note; it is kept as a duplicate that names
// the kind.
const QString createKind = QStringLiteral("create");
const QString addKind = QStringLiteral("add");
const QString replaceKind = QStringLiteral("replace");
const QString duplicateTagLine = QStringLiteral("\n\n#duplicate");

QString writerName(const CloudChange& change) {
    return change.by.value_or(QStringLiteral("an AI"));
}

// The text with its one occurrence of `find` replaced; absent unless `find` occurs exactly once.
// Occurrences are counted without overlap, as splitting the text at `find` counts them.
std::optional<QString> replacedOnce(const QString& text, const QString& find, const QString& replacement) {
    // An empty text would be found at every position, so it counts as no match.
    if (find.isEmpty())
        return std::nullopt;
    const qsizetype first = text.indexOf(find);
    // The second search starts after the whole first match: "aa" in "aaa" is found at 0, the
    // search resumes at 2 and finds nothing, so it counts as one occurrence.
    if (first < 0 || text.indexOf(find, first + find.size()) >= 0)
        return std::nullopt;
    return text.left(first) + replacement + text.mid(first + find.size());
}

// The refusals that concern the note itself: the change can still be kept elsewhere. Every other
// refusal goes on to the caller.
bool leavesNoteForADuplicate(const BearRefusal& refusal) {
    return refusal.kind == BearRefusal::Kind::noteGone || refusal.kind == BearRefusal::Kind::noteLocked;
}

} // namespace

QString NotSavedFirst::description() const {
    return QStringLiteral("Quillby's history is not saving.");
}

CloudApplying::Landed CloudApplying::apply(const CloudChange& change, const std::set<QString>& sent,
                                           std::optional<Seconds> triedSince, Try* given) const {
    Try unasked;
    Try& attempt = given ? *given : unasked;
    // Cleared before anything can throw, so a Try used for an earlier call cannot carry its mark
    // into this one.
    attempt = Try{};
    // The credit goes to the next saved version of a note, so edits not yet saved would be saved
    // under the AI's name if the pass were skipped.
    if (!saveFirst())
        throw NotSavedFirst();
    const QString by = writerName(change);
    if (change.kind == createKind) {
        // A new note has an id only once it is made, so its credit follows the write. No id means
        // an earlier try made the note, which still counts as a new note.
        if (const std::optional<QString> id = createOnce(addMissingTags(change), triedSince, attempt))
            expect(*id, by);
        return Landed::newNote;
    }
    if (change.noteID && sent.contains(*change.noteID)) {
        // Asked before any credit is recorded: with nothing left to write, the credit would fall
        // on a later edit.
        if (triedSince && alreadyHolds(change, *change.noteID))
            return Landed::inPlace;
        return applyToSentNote(change, *change.noteID, by, triedSince, attempt);
    }
    return duplicate(change, triedSince, &attempt);
}

std::optional<QString> CloudApplying::createOnce(const QString& text, std::optional<Seconds> triedSince,
                                                 Try& attempt) const {
    // The search is for the exact text, so a change must give the same text on every try, or a
    // second note is made.
    if (triedSince && findMade(text, *triedSince))
        return std::nullopt;
    attempt.writing = true;
    const QString id = bear.create(text);
    attempt.writing = false;
    return id;
}

CloudApplying::Landed CloudApplying::applyToSentNote(const CloudChange& change, const QString& noteID,
                                                     const QString& by, std::optional<Seconds> triedSince,
                                                     Try& attempt) const {
    // Recorded ahead of the write, so that it is in place whenever a save first meets the new
    // text.
    expect(noteID, by);
    // Only a write into the note whose outcome is unknown may have landed; every other failure leaves the
    // note as it was, and the credit would go to the person's own next edit.
    bool intoNote = false;
    // The inner try turns a gone or locked note into a duplicate. The outer one sees every refusal
    // that still gets out, also one met while making that duplicate, and settles the credit.
    try {
        try {
            if (change.kind == addKind) {
                intoNote = attempt.writing = true;
                bear.append(noteID, change.text.value_or(QString()));
                attempt.writing = false;
                return Landed::inPlace;
            }
            if (change.kind == replaceKind) {
                const BearText current = bear.read(noteID);
                const auto replaced = replacedOnce(current.content, change.find.value_or(QString()),
                                                   change.replace.value_or(QString()));
                if (replaced) {
                    intoNote = attempt.writing = true;
                    // The new text is built from the content just read, and the hash of that same
                    // read goes with it.
                    bear.overwrite(noteID, current.hash, *replaced);
                    attempt.writing = false;
                    return Landed::inPlace;
                }
            }
            // Reached when the find text is empty, missing or there more than once, or when the
            // kind is neither add nor replace.
            return duplicate(change, triedSince, &attempt);
        } catch (const BearRefusal& refusal) {
            if (!leavesNoteForADuplicate(refusal))
                throw;
        }
        // The refused write is over. With the mark left set, a failure in making the duplicate
        // could pass for a write that may have reached this note.
        intoNote = attempt.writing = false;
        return duplicate(change, triedSince, &attempt);
    } catch (const BearRefusal& refusal) {
        if (!(intoNote && refusal.outcomeUnknown()))
            withdraw(noteID);
        throw;
    }
}

bool CloudApplying::alreadyHolds(const CloudChange& change, const QString& noteID) const {
    if (change.kind != addKind && change.kind != replaceKind)
        return false;
    QString text;
    try {
        text = bear.read(noteID).content;
    } catch (const BearRefusal& refusal) {
        // The write below meets the same and keeps the change as a duplicate.
        if (leavesNoteForADuplicate(refusal))
            return false;
        throw;
    }
    if (change.kind == addKind) {
        // Bear puts an added text on a line of its own, unless the note is empty.
        const QString added = change.text.value_or(QString());
        // With "Milk" added, "List\nMilk" matches but "Oat Milk" does not.
        return text == added || text.endsWith(QLatin1Char('\n') + added);
    }
    const QString find = change.find.value_or(QString());
    const QString replacement = change.replace.value_or(QString());
    // Such a replace is never written in place, so no earlier try can have landed here.
    if (find.isEmpty())
        return false;
    // Turning "tea" into "coffee" has landed when "tea" is gone and "coffee" is there. With an
    // empty replacement, the missing find text is the only sign.
    if (!replacement.contains(find))
        return !text.contains(find) && (replacement.isEmpty() || text.contains(replacement));
    // The find text stays in the note after the write, inside the replacement: the write landed when one
    // occurrence of the replacement, put back as the find text, gives a note the change applies to.
    for (qsizetype at = text.indexOf(replacement); at >= 0; at = text.indexOf(replacement, at + 1)) {
        const QString before = text.left(at) + find + text.mid(at + replacement.size());
        // With "milk" replaced by "milk, eggs", the note "Buy milk, eggs" goes back to "Buy milk",
        // which gives the same note again: landed. "milk and milk, eggs" goes back to a text with
        // "milk" twice, which gives nothing, so it does not match.
        if (replacedOnce(before, find, replacement) == text)
            return true;
    }
    return false;
}

CloudApplying::Landed CloudApplying::duplicate(const CloudChange& change, std::optional<Seconds> triedSince,
                                               Try* given) const {
    Try unasked;
    Try& attempt = given ? *given : unasked;
    if (const std::optional<QString> id = createOnce(duplicateText(change), triedSince, attempt))
        expect(*id, writerName(change));
    return Landed::duplicate;
}

QString CloudApplying::duplicateText(const CloudChange& change) {
    if (change.result)
        return *change.result + duplicateTagLine;
    const QString by = writerName(change);
    // An empty title gives way to the note's id; with neither, the heading names only the writer.
    const QString note =
        change.title && !change.title->isEmpty() ? *change.title : change.noteID.value_or(QString());
    QString text = note.isEmpty() ? QStringLiteral("# A change from ") + by
                                  : QStringLiteral("# A change from ") + by + QStringLiteral(" for \u201c") +
                                        note + QStringLiteral("\u201d");
    text +=
        QStringLiteral("\nQuillby could not write this change into the note in Bear, so it keeps it here.");
    const auto piece = [&](const QString& label, const QString& value) {
        text += QStringLiteral("\n\n") + label + QStringLiteral("\n") + value;
    };
    if (change.kind == replaceKind) {
        piece(QStringLiteral("Replace:"), change.find.value_or(QString()));
        piece(QStringLiteral("With:"), change.replace.value_or(QString()));
    } else if (change.kind == addKind) {
        piece(QStringLiteral("Add at the end:"), change.text.value_or(QString()));
    } else if (change.kind == createKind) {
        piece(QStringLiteral("New note:"), addMissingTags(change));
    } else {
        piece(QStringLiteral("Change (") + change.kind + QStringLiteral("):"),
              change.text.value_or(QString()));
    }
    return text + duplicateTagLine;
}

QString CloudApplying::addMissingTags(const CloudChange& change) {
    const QString text = change.text.value_or(QString());
    QStringList missing;
    for (const QString& tag : change.tags.value_or(QStringList())) {
        if (text.contains(QLatin1Char('#') + tag))
            continue;
        // A tag with a space needs a closing sign to show where it ends: "home" and "big plans"
        // give "#home #big plans#".
        missing.append(tag.contains(QLatin1Char(' ')) ? QLatin1Char('#') + tag + QLatin1Char('#')
                                                      : QLatin1Char('#') + tag);
    }
    if (missing.isEmpty())
        return text;
    return text + QStringLiteral("\n\n") + missing.join(QLatin1Char(' '));
}

// The result refers to `bear` without owning it, so `bear` must outlive it and its copies.
CloudApplying applyingWith(BearWriting& bear, const std::shared_ptr<Saver>& saver) {
    return CloudApplying{
        bear,
        [saver] { return saveNowAndWait(*saver); },
        [saver](const QString& noteID, const QString& name) {
            saver->store()->expectAIChange(noteID, name, saver->clock());
        },
        [saver](const QString& noteID) { saver->store()->withdrawAIChange(noteID); },
        [source = std::make_shared<BearNoteSource>(BearLibrary())](const QString& text, Seconds since) {
            return source->findMade(text, since);
        },
    };
}

} // namespace quillby
