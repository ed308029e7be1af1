#include "CloudApplying.h"

#include "bear/Saver.h"

namespace quillby {

namespace {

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
    if (find.isEmpty())
        return std::nullopt;
    const qsizetype first = text.indexOf(find);
    if (first < 0 || text.indexOf(find, first + find.size()) >= 0)
        return std::nullopt;
    return text.left(first) + replacement + text.mid(first + find.size());
}

bool leavesNoteForADuplicate(const BearRefusal& refusal) {
    return refusal.kind == BearRefusal::Kind::noteGone || refusal.kind == BearRefusal::Kind::noteLocked;
}

} // namespace

QString NotSavedFirst::description() const {
    return QStringLiteral("Quillby's history is not saving.");
}

CloudApplying::Landed CloudApplying::apply(const CloudChange& change, const std::set<QString>& sent,
                                           bool mayHaveLanded) const {
    if (!saveFirst())
        throw NotSavedFirst();
    const QString by = writerName(change);
    if (change.kind == createKind) {
        const QString id = bear.create(addMissingTags(change));
        expect(id, by);
        return Landed::newNote;
    }
    if (change.noteID && sent.contains(*change.noteID)) {
        if (mayHaveLanded && alreadyHolds(change, *change.noteID))
            return Landed::inPlace;
        return applyToSentNote(change, *change.noteID, by);
    }
    return duplicate(change);
}

CloudApplying::Landed CloudApplying::applyToSentNote(const CloudChange& change, const QString& noteID,
                                                     const QString& by) const {
    expect(noteID, by);
    // Only a write into the note that ran out of time may have landed; every other failure leaves the
    // note as it was, and the credit would go to the person's own next edit.
    bool writing = false;
    try {
        try {
            if (change.kind == addKind) {
                writing = true;
                bear.append(noteID, change.text.value_or(QString()));
                return Landed::inPlace;
            }
            if (change.kind == replaceKind) {
                const BearText current = bear.read(noteID);
                const auto replaced = replacedOnce(current.content, change.find.value_or(QString()),
                                                   change.replace.value_or(QString()));
                if (replaced) {
                    writing = true;
                    bear.overwrite(noteID, current.hash, *replaced);
                    return Landed::inPlace;
                }
            }
            return duplicate(change);
        } catch (const BearRefusal& refusal) {
            if (!leavesNoteForADuplicate(refusal))
                throw;
        }
        writing = false;
        return duplicate(change);
    } catch (const BearRefusal& refusal) {
        if (!(writing && refusal.kind == BearRefusal::Kind::noAnswer))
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
    if (change.kind == addKind)
        return text.endsWith(change.text.value_or(QString()));
    const QString find = change.find.value_or(QString());
    const QString replacement = change.replace.value_or(QString());
    if (find.isEmpty())
        return false;
    if (!replacement.contains(find))
        return !text.contains(find) && (replacement.isEmpty() || text.contains(replacement));
    // The find text stays in the note after the write, inside the replacement: the write landed when one
    // occurrence of the replacement, put back as the find text, gives a note the change applies to.
    for (qsizetype at = text.indexOf(replacement); at >= 0; at = text.indexOf(replacement, at + 1)) {
        const QString before = text.left(at) + find + text.mid(at + replacement.size());
        if (replacedOnce(before, find, replacement) == text)
            return true;
    }
    return false;
}

CloudApplying::Landed CloudApplying::duplicate(const CloudChange& change) const {
    const QString text = change.result.value_or(change.text.value_or(QString())) + duplicateTagLine;
    const QString id = bear.create(text);
    expect(id, writerName(change));
    return Landed::duplicate;
}

QString CloudApplying::addMissingTags(const CloudChange& change) {
    const QString text = change.text.value_or(QString());
    QStringList missing;
    for (const QString& tag : change.tags.value_or(QStringList())) {
        if (text.contains(QLatin1Char('#') + tag))
            continue;
        missing.append(tag.contains(QLatin1Char(' ')) ? QLatin1Char('#') + tag + QLatin1Char('#')
                                                      : QLatin1Char('#') + tag);
    }
    if (missing.isEmpty())
        return text;
    return text + QStringLiteral("\n\n") + missing.join(QLatin1Char(' '));
}

CloudApplying applyingWith(BearWriting& bear, const std::shared_ptr<Saver>& saver) {
    return CloudApplying{
        bear,
        [saver] { return saveNowAndWait(*saver); },
        [saver](const QString& noteID, const QString& name) {
            saver->store()->expectAIChange(noteID, name, saver->clock());
        },
        [saver](const QString& noteID) { saver->store()->withdrawAIChange(noteID); },
    };
}

} // namespace quillby
