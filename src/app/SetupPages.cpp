/*
 * Turns the state of Bear's access into the words of one setup page. setupPage asks
 * chooseSetupPage for the kind, then fills a SetupPage with that kind's texts; only the found page
 * also draws on the saving state, through foundLine. Nothing is stored and no widget is touched,
 * so equal arguments in one locale give equal pages, which lets SetupView compare pages before it
 * rebuilds. The view passes texts that are not plain through inlineMarkdownHtml.
 */
#include "app/SetupPages.h"

#include <QLocale>
#include <QRegularExpression>

namespace quillby {

namespace {

// Shared by the two pages that ask for the permission. inlineMarkdownHtml turns the double
// asterisks into bold and escapes the ampersand, so both are written here as typed.
const QStringList accessSteps{
    QStringLiteral("1. Press the button below."),
    QStringLiteral("2. In the list, turn on **Quillby**."),
    QStringLiteral("3. When your Mac asks, press **Quit & Reopen**."),
};
const QString openFullDiskAccess = QStringLiteral("Open Full Disk Access");

// Groups digits by the default locale: 1234 reads 1,234 in US English.
QString count(int64_t n) {
    return QLocale().toString(qint64(n));
}

} // namespace

SetupPageKind chooseSetupPage(const BearAccess& access, bool hasReadBear, bool welcomeWasSeen) {
    switch (access.kind) {
    case BearAccess::Kind::ready:
        return SetupPageKind::found;
    case BearAccess::Kind::unreadable:
        return SetupPageKind::unreadable;
    case BearAccess::Kind::bearMissing:
        return SetupPageKind::bearMissing;
    case BearAccess::Kind::noPermission:
        // Without permission, hasReadBear outranks welcomeWasSeen: once notes have been read, the
        // page is permissionLost even if the welcome was never pressed. With hasReadBear false, an
        // unseen welcome gives welcome and a seen one gives permission.
        if (hasReadBear)
            return SetupPageKind::permissionLost;
        return welcomeWasSeen ? SetupPageKind::permission : SetupPageKind::welcome;
    case BearAccess::Kind::noNotesYet:
        return SetupPageKind::notOpenedYet;
    }
    return SetupPageKind::welcome;
}

QString foundLine(int64_t notes, const SavingState& state) {
    QString line = notes == 1 ? QStringLiteral("Found 1 note in Bear.")
                              : QStringLiteral("Found ") + count(notes) + QStringLiteral(" notes in Bear.");
    // The total is state.of, not notes: 300 saved of 1200 adds “Saving them for the first time:
    // 300 of 1,200.” The kinds not named here add nothing, so the title says nothing of saving
    // while it is checking or stopped.
    if (state.is(SavingState::Kind::firstSave))
        line += QStringLiteral(" Saving them for the first time: ") + count(state.saved) +
                QStringLiteral(" of ") + count(state.of) + u'.';
    else if (state.is(SavingState::Kind::saving))
        line += notes == 1 ? QStringLiteral(" It is saved.") : QStringLiteral(" Every one is saved.");
    return line;
}

SetupPage setupPage(const BearAccess& access, bool hasReadBear, bool welcomeWasSeen,
                    const SavingState& state) {
    // Fields a case leaves alone stay empty, and the view makes no widget for an empty text, list,
    // secondary line or button.
    SetupPage page;
    page.kind = chooseSetupPage(access, hasReadBear, welcomeWasSeen);
    switch (page.kind) {
    case SetupPageKind::found:
        page.title = foundLine(access.notes, state);
        page.text =
            QStringLiteral("From now on, each change you make is kept as a version. Quillby stays in the "
                           "menu bar, at the top of your screen, and opens when your Mac starts.");
        page.button = QStringLiteral("Show me how it works");
        break;
    case SetupPageKind::unreadable:
        page.title = QStringLiteral("Quillby could not read your Bear notes.");
        page.text = QStringLiteral("Your Mac answered: ") + access.message +
                    QStringLiteral(". Quillby keeps trying, and this window will carry on by itself.");
        // Taken as Markdown, a message with text between double asterisks would lose them and turn
        // bold.
        page.textIsPlain = true;
        break;
    case SetupPageKind::bearMissing:
        page.title = QStringLiteral("Bear is not on this Mac.");
        page.text =
            QStringLiteral("Quillby keeps a history of your Bear notes, so it needs Bear. Install Bear and "
                           "open it once. This window will carry on by itself.");
        page.button = QStringLiteral("Get Bear");
        break;
    case SetupPageKind::permissionLost:
        page.title = QStringLiteral("Quillby can no longer read your Bear notes.");
        page.text = QStringLiteral("Its permission was turned off on this Mac. Until it is back on, Quillby "
                                   "cannot see your notes.");
        page.list = accessSteps;
        page.button = openFullDiskAccess;
        break;
    case SetupPageKind::permission:
        page.title = QStringLiteral("One permission, so it can read Bear's notes.");
        page.text =
            QStringLiteral("Your Mac calls it Full Disk Access. Quillby only reads Bear's notes, and only "
                           "changes one when you press Restore. Your history stays on this Mac.");
        page.list = accessSteps;
        page.button = openFullDiskAccess;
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
            QStringLiteral("Your history stays on this Mac. Nothing is sent anywhere, unless you sign "
                           "in to Cloud sync and choose the notes it sends.");
        page.button = QStringLiteral("Get started");
        break;
    case SetupPageKind::notOpenedYet:
        page.title = QStringLiteral("Bear has not been opened on this Mac yet.");
        page.text = QStringLiteral("Open Bear once. This window will carry on by itself.");
        break;
    }
    return page;
}

// The match is lazy, so two bold runs on one line stay two instead of merging into one. The dot
// does not match a line break, so a pair split over two lines is left as typed.
QString inlineMarkdownHtml(const QString& text) {
    // Escaped first, so that only the asterisks make markup; a lone pair of asterisks stays as typed.
    static const QRegularExpression bold(QStringLiteral(R"(\*\*(.+?)\*\*)"));
    return text.toHtmlEscaped().replace(bold, QStringLiteral("<b>\\1</b>"));
}

} // namespace quillby
