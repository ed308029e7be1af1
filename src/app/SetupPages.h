#pragma once

#include "bear/BearAccess.h"
#include "bear/SavingState.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace quillby {

// The pages of the setup window, one at a time.
enum class SetupPageKind {
    found,
    unreadable,
    bearMissing,
    permissionLost,
    permission,
    welcome,
    notOpenedYet,
    // Bear's database is gone after its notes were read.
    libraryMissing,
    // Bear can be read, but saving has stopped.
    savingStopped
};

// What one page shows, top to bottom. Texts other than the title are inline Markdown, unless `textIsPlain`.
struct SetupPage {
    SetupPageKind kind = SetupPageKind::welcome;
    QString title;
    QString text;
    // The text holds a message from the system, shown exactly as it came.
    bool textIsPlain = false;
    QStringList list;
    // The list names paths, shown exactly as they are.
    bool listIsPlain = false;
    // The welcome page's quieter line.
    QString secondary;
    // Empty when the page has no button.
    QString button;

    bool operator==(const SetupPage&) const = default;
};

// Where the pages point the user: the history folder, Bear's database, and the first part of the way to it
// that cannot be read (a folder or the database itself; empty when none is known).
struct SetupPlaces {
    QString historyFolder;
    QString bearDatabase;
    QString unreadablePart;
    bool unreadablePartIsFolder = false;
};

// Which page shows for an access and the saving state, given the two flags of the user defaults.
SetupPageKind chooseSetupPage(const BearAccess& access, bool hasReadBear, bool welcomeWasSeen,
                              const SavingState& state = SavingState::checking());

// The found page's title: the notes found, then how far saving has come.
QString foundLine(int64_t notes, const SavingState& state);

// The whole page for an access, the two flags and the saving state.
SetupPage setupPage(const BearAccess& access, bool hasReadBear, bool welcomeWasSeen, const SavingState& state,
                    const SetupPlaces& places = {});

// The inline Markdown of the pages as HTML: the text escaped, and text between double asterisks bold.
QString inlineMarkdownHtml(const QString& text);

} // namespace quillby
