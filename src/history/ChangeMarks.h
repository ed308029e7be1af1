#pragma once

#include "history/Palette.h"

#include <QTextFormat>
#include <array>

class QTextDocument;

namespace quillby {

// The "com.quorvath.quillkit.changed" text attribute: true on every added or removed range.
inline constexpr int changedAttributeKey = QTextFormat::UserProperty + 1;

inline constexpr std::array<char16_t, 4> changeMarkCharacters{u'\uE000', u'\uE001', u'\uE002', u'\uE003'};

// Colours the ranges between paired change marks in a rendered note and deletes every mark.
void applyChangeMarks(QTextDocument& document, Appearance appearance = currentAppearance());

} // namespace quillby
