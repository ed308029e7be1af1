#pragma once

#include "history/NoteChanges.h"
#include "ui/Palette.h"

#include <QTextFormat>
#include <algorithm>
#include <array>

class QTextDocument;

namespace quillby {

// The "com.quorvath.quillkit.changed" text attribute: true on every added or removed range.
inline constexpr int changedAttributeKey = QTextFormat::UserProperty + 1;

// The four marks of NoteChanges.h, in code-point order.
inline constexpr std::array<char16_t, 4> changeMarkCharacters{addedOpen.unicode(), addedClose.unicode(),
                                                              removedOpen.unicode(), removedClose.unicode()};

inline bool isChangeMark(QChar c) {
    return std::find(changeMarkCharacters.begin(), changeMarkCharacters.end(), c.unicode()) !=
           changeMarkCharacters.end();
}

// Colours the ranges between paired change marks in a rendered note and deletes every mark.
void applyChangeMarks(QTextDocument& document, Appearance appearance = currentAppearance());

} // namespace quillby
