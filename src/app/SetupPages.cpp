/*
 * Chooses the one page the setup window shows and writes its words. setupPage asks chooseSetupPage
 * for the kind, then fills a fresh page, with helpers for the sentences that carry counts, paths
 * or system messages. No state is kept here: the page follows entirely from the arguments and the
 * locale, so callers can build it again on each change and compare. inlineMarkdownHtml stands
 * apart and turns the texts not marked plain into HTML.
 */
#include "app/SetupPages.h"

#include "app/StatusText.h"

#include <QLocale>
#include <QRegularExpression>

namespace quillby {

namespace {

const QString carriesOn = QStringLiteral("Quillby keeps trying, and this window will carry on by itself.");

// Grouped as the default locale does it: 1234 reads "1,234" in US English.
QString count(int64_t n) {
    return QLocale().toString(qint64(n));
}

QString quoted(const QString& path) {
    return u'“' + path + u'”';
}

// This system has no settings pane for reading Bear's files: what stands in the way is a folder or file
// the user may not read, so the steps name it and what to change.
QStringList accessSteps(const SetupPlaces& places) {
    // With no known culprit the steps name the database itself, and the folder flag, false by
    // default, picks the sentence about a file.
    const QString part = places.unreadablePart.isEmpty() ? places.bearDatabase : places.unreadablePart;
    const QString first =
        places.unreadablePartIsFolder
            ? QStringLiteral("1. The folder %1 cannot be opened. Make it yours (its owner), or let yourself "
                             "read and open it (its mode, for instance chmod u+rx).")
            : QStringLiteral("1. The file %1 cannot be read. Make it yours (its owner), or let yourself read "
                             "it (its mode, for instance chmod u+r).");
    return {first.arg(quoted(part)),
            QStringLiteral("2. Leave this window open: it carries on by itself once the notes can be read.")};
}

// A message from the system or SQLite, to go inside a sentence: without a full stop of its own.
QString withoutFullStop(QString message) {
    // Takes off a single full stop, because the sentences around the message bring their own:
    // "disk I/O error." goes in as "disk I/O error".
    if (message.endsWith(u'.'))
        message.chop(1);
    return message;
}

// Each text ends in a space because carriesOn follows it. It is appended after the placeholders
// are filled.
QString stoppedText(const SavingStop& stop, const SetupPlaces& places) {
    switch (stop.kind) {
    case SavingStop::Kind::historyUnwritable:
        // Both values go into one arg call, which replaces them in a single pass; with two chained
        // calls, a "%2" inside the folder's path would be taken for a placeholder.
        return QStringLiteral("Quillby keeps your history in %1, and it could not be written: %2. Make sure "
                              "that folder can be made there, that it is yours and that you may write to it "
                              "(its owner and mode). Your notes in Bear are untouched. ")
                   .arg(quoted(places.historyFolder), withoutFullStop(stop.message)) +
               carriesOn;
    case SavingStop::Kind::bearUnreadable:
        return QStringLiteral("Bear's database answered: %1. Your history is kept. ")
                   .arg(withoutFullStop(stop.message)) +
               carriesOn;
    case SavingStop::Kind::diskFull:
        return QStringLiteral("The disk that holds your history, in %1, has less than 200 MB free. Make "
                              "some room on it. ")
                   .arg(quoted(places.historyFolder)) +
               carriesOn;
    }
    return {};
}

} // namespace

// Access is judged first, and the saving state counts only when Bear can be read. Without
// permission, hasReadBear outranks welcomeWasSeen: a user who has had access sees permissionLost
// even if the welcome page was never seen. With both flags false the page is welcome, and with
// only welcomeWasSeen it is permission.
SetupPageKind chooseSetupPage(const BearAccess& access, bool hasReadBear, bool welcomeWasSeen,
                              const SavingState& state) {
    switch (access.kind) {
    case BearAccess::Kind::ready:
        return state.is(SavingState::Kind::stopped) ? SetupPageKind::savingStopped : SetupPageKind::found;
    case BearAccess::Kind::unreadable:
        return SetupPageKind::unreadable;
    case BearAccess::Kind::bearMissing:
        return SetupPageKind::bearMissing;
    case BearAccess::Kind::noPermission:
        if (hasReadBear)
            return SetupPageKind::permissionLost;
        return welcomeWasSeen ? SetupPageKind::permission : SetupPageKind::welcome;
    case BearAccess::Kind::noNotesYet:
        // The same missing library means two things: gone if notes were read before, otherwise not
        // yet created by a first opening of Bear.
        return hasReadBear ? SetupPageKind::libraryMissing : SetupPageKind::notOpenedYet;
    }
    return SetupPageKind::welcome;
}

QString foundLine(int64_t notes, const SavingState& state) {
    // "Every one is saved" of no notes at all says nothing true.
    if (notes == 0)
        return QStringLiteral("Bear holds no notes yet.");
    // For 1200 notes with 300 saved in a first save, US English gives "Found 1,200 notes in Bear.
    // Saving them for the first time: 300 of 1,200." In states other than firstSave and saving the
    // line ends after the number found, so it claims nothing about saving.
    QString line = notes == 1 ? QStringLiteral("Found 1 note in Bear.")
                              : QStringLiteral("Found ") + count(notes) + QStringLiteral(" notes in Bear.");
    if (state.is(SavingState::Kind::firstSave))
        line += QStringLiteral(" Saving them for the first time: ") + count(state.saved) +
                QStringLiteral(" of ") + count(state.of) + u'.';
    else if (state.is(SavingState::Kind::saving))
        line += notes == 1 ? QStringLiteral(" It is saved.") : QStringLiteral(" Every one is saved.");
    return line;
}

SetupPage setupPage(const BearAccess& access, bool hasReadBear, bool welcomeWasSeen, const SavingState& state,
                    const SetupPlaces& places) {
    // The cases set only what their page shows. Fields left alone keep their defaults, and an
    // empty button means none is drawn, so a new case must set its button and plain flags itself.
    SetupPage page;
    page.kind = chooseSetupPage(access, hasReadBear, welcomeWasSeen, state);
    switch (page.kind) {
    case SetupPageKind::found:
        page.title = foundLine(access.notes, state);
        page.text = QStringLiteral("From now on, each change you make is kept as a version. Quillby stays in "
                                   "the tray at the top of your screen, and opens when you log in.");
        page.button = QStringLiteral("Show me how it works");
        break;
    case SetupPageKind::savingStopped:
        page.title = statusText(state).value_or(QString()) + u'.';
        // chooseSetupPage gives this kind only for a stopped state, and the dereference relies on
        // such a state carrying its stop.
        page.text = stoppedText(*state.stop, places);
        // Paths and system messages may hold double asterisks, which would vanish into bold type
        // if the text were read as Markdown.
        page.textIsPlain = true;
        break;
    case SetupPageKind::unreadable:
        page.title = QStringLiteral("Quillby could not read your Bear notes.");
        page.text =
            QStringLiteral("Your computer answered: ") + access.message + QStringLiteral(". ") + carriesOn;
        page.textIsPlain = true;
        break;
    case SetupPageKind::bearMissing:
        page.title = QStringLiteral("Bear is not on this computer.");
        page.text =
            QStringLiteral("Quillby keeps a history of your Bear notes, so it needs Bear. Install Bear and "
                           "open it once. This window will carry on by itself.");
        page.button = QStringLiteral("Get Bear");
        break;
    case SetupPageKind::permissionLost:
        page.title = QStringLiteral("Quillby can no longer read your Bear notes.");
        page.text =
            QStringLiteral("Bear's files stopped being readable for you. Until they are again, Quillby "
                           "cannot see your notes; your history is kept.");
        page.list = accessSteps(places);
        // Only the list carries a path here, so only the list is marked plain; the text above it
        // is fixed wording.
        page.listIsPlain = true;
        break;
    case SetupPageKind::permission:
        page.title = QStringLiteral("Quillby needs to read Bear's notes.");
        page.text = QStringLiteral("Quillby only reads Bear's notes, and only changes one when you press "
                                   "Restore. Your history stays on this computer.");
        page.list = accessSteps(places);
        page.listIsPlain = true;
        break;
    case SetupPageKind::welcome:
        page.title =
            QStringLiteral("Quillby saves every change to your Bear notes, so you can always go back.");
        page.list = QStringList{
            QStringLiteral("See any note as it was, and what changed."),
            QStringLiteral("Put an old version back in one press."),
            QStringLiteral("Get back a note you trashed."),
        };
        page.secondary =
            QStringLiteral("Your history stays on this computer. Nothing is sent anywhere, unless you sign "
                           "in to Cloud sync and choose the notes it sends.");
        page.button = QStringLiteral("Get started");
        break;
    case SetupPageKind::notOpenedYet:
        page.title = QStringLiteral("Bear has not been opened on this computer yet.");
        page.text = QStringLiteral("Open Bear once. This window will carry on by itself.");
        break;
    case SetupPageKind::libraryMissing:
        page.title = QStringLiteral("Bear's library is missing or was moved.");
        page.text =
            QStringLiteral("Quillby read your notes before, but Bear's database is no longer at %1. "
                           "Your history is kept. Open Bear, or put its library back, and this window "
                           "will carry on by itself.")
                .arg(quoted(places.bearDatabase));
        // The text names the database's path, which must appear character for character.
        page.textIsPlain = true;
        break;
    }
    return page;
}

QString inlineMarkdownHtml(const QString& text) {
    // Escaped first, so that only the asterisks make markup; a lone pair of asterisks stays as typed.
    static const QRegularExpression bold(QStringLiteral(R"(\*\*(.+?)\*\*)"));
    // Escaping afterwards would turn the inserted tags into visible text. "a **b<c** d" becomes "a
    // <b>b&lt;c</b> d". The match is lazy, so "**a** and **b**" gives two bold runs instead of one
    // long one, and it needs at least one character between the pairs, so "****" stays as it is.
    // The dot doesn't match a line break, so bold can't span lines.
    return text.toHtmlEscaped().replace(bold, QStringLiteral("<b>\\1</b>"));
}

} // namespace quillby
