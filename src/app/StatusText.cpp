/*
 * Turns a saving state into a sentence: statusText() chooses by kind, stoppedText() words the
 * reason for a stop, and count() writes the numbers.
 */
#include "StatusText.h"

#include <QLocale>

namespace quillby {

namespace {

// Groups digits as the locale does: 12345 reads "12,345" in US English.
QString count(int64_t number) {
    return QLocale().toString(qint64(number));
}

QString stoppedText(const SavingStop& stop) {
    // The stop's own message is for the log, not for this line.
    switch (stop.kind) {
    case SavingStop::Kind::historyUnwritable:
        return QStringLiteral("Saving has stopped: the history can't be written");
    case SavingStop::Kind::bearUnreadable:
        return QStringLiteral("Saving has stopped: Bear's notes can't be read");
    case SavingStop::Kind::diskFull:
        return QStringLiteral("Saving has stopped: this computer's disk is full");
    }
    // Reached only by a value outside the kinds above; it gives a null string.
    return {};
}

} // namespace

std::optional<QString> statusText(const SavingState& state) {
    switch (state.kind) {
    case SavingState::Kind::cannotReadBear:
    case SavingState::Kind::checking:
        return std::nullopt;
    case SavingState::Kind::firstSave:
        return QStringLiteral("Saving your notes for the first time: %1 of %2")
            .arg(count(state.saved), count(state.of));
    case SavingState::Kind::saving:
        // Three wordings, so that 0 held back mentions no exception, 1 reads "1 note" and 3 reads
        // "3 notes".
        if (state.heldBack == 0)
            return QStringLiteral("Saving every change");
        if (state.heldBack == 1)
            return QStringLiteral("Saving every change, except 1 note that was locked in Bear");
        return QStringLiteral("Saving every change, except %1 notes that were locked in Bear")
            .arg(count(state.heldBack));
    case SavingState::Kind::stopped:
        // A stopped state that carries no reason gives no sentence, rather than an empty one.
        return state.stop ? std::optional(stoppedText(*state.stop)) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace quillby
