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
    notOpenedYet
};

// What one page shows, top to bottom. Texts other than the title are inline Markdown, unless `textIsPlain`.
struct SetupPage {
    SetupPageKind kind = SetupPageKind::welcome;
    QString title;
    QString text;
    // The text holds a message from the system, shown exactly as it came.
    bool textIsPlain = false;
    QStringList list;
    // The welcome page's quieter line.
    QString secondary;
    // Empty when the page has no button.
    QString button;

    bool operator==(const SetupPage&) const = default;
};

// Which page shows for an access, given the two flags of the user defaults.
SetupPageKind chooseSetupPage(const BearAccess& access, bool hasReadBear, bool welcomeWasSeen);

// The found page's title: the notes found, then how far saving has come.
QString foundLine(int64_t notes, const SavingState& state);

// The whole page for an access, the two flags and the saving state.
SetupPage setupPage(const BearAccess& access, bool hasReadBear, bool welcomeWasSeen,
                    const SavingState& state);

// The inline Markdown of the pages as HTML: the text escaped, and text between double asterisks bold.
QString inlineMarkdownHtml(const QString& text);

} // namespace quillby
